/*
 * Gives each parameter record working conversions between values and text, and keeps them usable
 * when records are copied or destroyed. The default conversions that need a record's fields hold a
 * shared binding instead of the record: the binding reads the live record, and the record's
 * destructor makes it keep the last values. Copying goes through takeConversionsFrom, which
 * rebinds such conversions away from the source and copies custom ones as they are. The last two
 * functions build a logarithmic frequency range and a parser for typed frequencies.
 */
#include "framework/params/ParameterManager.h"

#include <cmath>
#include <optional>

namespace quendrix
{
/** What the default text conversions of a record read. While the record that installed them lives, they read
   its fields at the time of the call; when it goes, its last values are kept here. A copy of a record gets a
   binding of its own that holds the source's values from the start. */
class ParameterManager::DefaultConversionBinding
{
public:
    struct Values
    {
        juce::String label;
        juce::StringArray choices;
        float defaultValue = 0.0f;
        juce::String trueText;
    };

    explicit DefaultConversionBinding (const ParamData* liveOwner) : owner (liveOwner) {}
    explicit DefaultConversionBinding (Values frozenValues)
        : owner (nullptr), frozen (std::move (frozenValues))
    {
    }

    static Values valuesOf (const ParamData& record)
    {
        Values v;
        v.label = record.label;
        v.choices = record.choices;
        v.defaultValue = record.defaultValue;
        v.trueText = record.boolToText ? record.boolToText (true, 1024) : juce::String ("On");
        return v;
    }

    bool isBoundTo (const ParamData* record) const noexcept
    {
        return owner.load (std::memory_order_acquire) == record;
    }

    /** Keeps the owner's values and stops reading the owner; called when the owner goes. */
    void detach()
    {
        // frozen is filled before owner is cleared with release order, so a reader that loads a
        // null owner also sees the finished values. A second call finds no owner and changes
        // nothing.
        if (auto* o = owner.load (std::memory_order_acquire))
        {
            frozen = valuesOf (*o);
            owner.store (nullptr, std::memory_order_release);
        }
    }

    juce::String label() const
    {
        if (auto* o = owner.load (std::memory_order_acquire))
            return o->label;

        return frozen.label;
    }

    juce::StringArray choices() const
    {
        if (auto* o = owner.load (std::memory_order_acquire))
            return o->choices;

        return frozen.choices;
    }

    float defaultValue() const
    {
        if (auto* o = owner.load (std::memory_order_acquire))
            return o->defaultValue;

        return frozen.defaultValue;
    }

    juce::String trueText() const
    {
        if (auto* o = owner.load (std::memory_order_acquire))
            return o->boolToText ? o->boolToText (true, 1024) : juce::String ("On");

        return frozen.trueText;
    }

private:
    std::atomic<const ParamData*> owner;
    Values frozen;
};

namespace
{
using Binding = ParameterManager::DefaultConversionBinding;

// With the label " dB", 3.14159 prints as 3.1 dB: one decimal, and any space must come from the
// label. The length argument is ignored.
struct DefaultFloatToText
{
    std::shared_ptr<Binding> binding;

    juce::String operator() (float value, int) const { return juce::String (value, 1) + binding->label(); }
};

struct DefaultTextToFloat
{
    std::shared_ptr<Binding> binding;

    float operator() (const juce::String& text) const
    {
        const auto value = text.getFloatValue();
        // Text without a number reads as 0; the default value replaces only a NaN or an infinity.
        return std::isfinite (value) ? value : binding->defaultValue();
    }
};

/** The words people type for a switch: on/off, yes/no, true/false, y/n and 1/0, in any case. Anything else
    gives nothing. */
std::optional<bool> switchWord (const juce::String& typed)
{
    // Trimmed, so " ON " counts too. The empty result at the end lets callers tell an unknown word
    // from off and try something else.
    const auto text = typed.trim();

    for (const char* word : {"on", "yes", "true", "y", "1"})
        if (text.equalsIgnoreCase (word))
            return true;

    for (const char* word : {"off", "no", "false", "n", "0"})
        if (text.equalsIgnoreCase (word))
            return false;

    return std::nullopt;
}

// The order matters: DefaultTextToInt returns index 1 for on.
bool isOffOnChoice (const juce::StringArray& choices)
{
    return choices.size() == 2 && choices[0].equalsIgnoreCase ("Off") && choices[1].equalsIgnoreCase ("On");
}

struct DefaultTextToBool
{
    std::shared_ptr<Binding> binding;

    bool operator() (const juce::String& text) const
    {
        if (const auto word = switchWord (text))
            return *word;

        // The record's own text for true reads back as true, so what it prints parses back.
        const auto trueText = binding->trueText();
        // Text that matches neither a switch word nor the true text reads as false.
        return trueText.isNotEmpty() && text.equalsIgnoreCase (trueText);
    }
};

struct DefaultIntToText
{
    std::shared_ptr<Binding> binding;

    juce::String operator() (int value, int) const
    {
        // A negative index has no text, and one past the list prints as a number: with the choices
        // Sine and Saw, 1 gives Saw and 5 gives 5.
        if (value < 0)
            return {};

        const auto choices = binding->choices();
        return value < choices.size() ? choices[value] : juce::String (value);
    }
};

struct DefaultTextToInt
{
    std::shared_ptr<Binding> binding;

    int operator() (const juce::String& text) const
    {
        const auto choices = binding->choices();

        // Names are tried before numbers, so a choice called 4 at index 2 reads as 2.
        for (int i = 0; i < choices.size(); ++i)
            if (choices[i].equalsIgnoreCase (text))
                return i;

        // An Off/On choice is a switch: it reads the words a switch reads.
        if (isOffOnChoice (choices))
            if (const auto word = switchWord (text))
                return *word ? 1 : 0;

        // A number is returned without being limited to the list, and text without one gives 0.
        return text.getIntValue();
    }
};

// Reads no record field, so it needs no binding and can be recognised by its address.
juce::String defaultBoolToText (bool value, int)
{
    return value ? "On" : "Off";
}

using BoolToTextFunction = juce::String (*) (bool, int);

bool isPlainDefaultBoolText (const std::function<juce::String (bool, int)>& f)
{
    auto* target = f.target<BoolToTextFunction>();
    return target != nullptr && *target == &defaultBoolToText;
}

// True only for a default conversion that still reads this very record. A custom function, an
// empty one or a default bound to kept values gives false and is copied unchanged.
template <typename Functor, typename Function>
bool isDefaultBoundTo (const Function& f, const ParameterManager::ParamData* record)
{
    auto* functor = f.template target<Functor>();
    return functor != nullptr && functor->binding != nullptr && functor->binding->isBoundTo (record);
}
} // namespace

//==================================================================================================================
ParameterManager::ParamData::ParamData() : ownBinding (std::make_shared<DefaultConversionBinding> (this))
{
    // The bound conversions share one binding that stores only the address of this record, so a
    // label or choices filled in later are still picked up.
    floatToText = DefaultFloatToText{ownBinding};
    textToFloat = DefaultTextToFloat{ownBinding};
    boolToText = defaultBoolToText;
    textToBool = DefaultTextToBool{ownBinding};
    intToText = DefaultIntToText{ownBinding};
    textToInt = DefaultTextToInt{ownBinding};
}

ParameterManager::ParamData::ParamData (const ParamData& other)
    : kind (other.kind), name (other.name), parameterID (other.parameterID), label (other.label),
      choices (other.choices), range (other.range), defaultValue (other.defaultValue),
      restoredOnStateLoad (other.restoredOnStateLoad), hostParameter (other.hostParameter),
      lfoAssignable (other.lfoAssignable), meta (other.meta), automatable (other.automatable),
      versionHint (other.versionHint), category (other.category), onChange (other.onChange),
      currentValue (other.currentValue)
{
    // ownBinding is still null here; it is made only when an unfilled source calls for it.
    takeConversionsFrom (other);
}

ParameterManager::ParamData& ParameterManager::ParamData::operator= (const ParamData& other)
{
    if (this == &other)
        return *this;

    kind = other.kind;
    name = other.name;
    parameterID = other.parameterID;
    label = other.label;
    choices = other.choices;
    range = other.range;
    defaultValue = other.defaultValue;
    restoredOnStateLoad = other.restoredOnStateLoad;
    hostParameter = other.hostParameter;
    lfoAssignable = other.lfoAssignable;
    meta = other.meta;
    automatable = other.automatable;
    versionHint = other.versionHint;
    category = other.category;
    onChange = other.onChange;
    currentValue = other.currentValue;
    takeConversionsFrom (other);
    return *this;
}

ParameterManager::ParamData::~ParamData()
{
    // The body runs while the fields still exist, which detach needs in order to copy them.
    // Conversions copied out of the record share the binding and keep working.
    if (ownBinding != nullptr)
        ownBinding->detach();
}

void ParameterManager::ParamData::takeConversionsFrom (const ParamData& other)
{
    // Conversions that still read the source record get a binding holding the source's values instead, so
    // that this copy never depends on the source staying alive. A source that holds nothing the conversions
    // read yet (a record fresh from the default constructor) leaves nothing to keep: then the copy's
    // conversions read the copy itself, so that a record copied into a list before it is filled still prints
    // its own unit and choices.
    const bool sourceUnfilled = other.label.isEmpty() && other.choices.isEmpty() &&
                                other.defaultValue == 0.0f && isPlainDefaultBoolText (other.boolToText);
    std::shared_ptr<DefaultConversionBinding> frozen;

    // Makes the binding on first need and reuses it, so the rebound conversions share one, and
    // none is made when nothing has to be rebound.
    auto frozenBinding = [&]
    {
        if (frozen != nullptr)
            return frozen;

        if (sourceUnfilled)
        {
            if (ownBinding == nullptr)
                ownBinding = std::make_shared<DefaultConversionBinding> (this);

            frozen = ownBinding;
        }
        else
        {
            // These values follow no record: changing the label of the copy later does not change
            // what its default conversions print.
            frozen = std::make_shared<DefaultConversionBinding> (DefaultConversionBinding::valuesOf (other));
        }

        return frozen;
    };

    // A conversion already bound to kept values is not bound to other, so a copy of a copy shares
    // that binding.
    floatToText = isDefaultBoundTo<DefaultFloatToText> (other.floatToText, &other)
                      ? DefaultFloatToText{frozenBinding()}
                      : other.floatToText;
    textToFloat = isDefaultBoundTo<DefaultTextToFloat> (other.textToFloat, &other)
                      ? DefaultTextToFloat{frozenBinding()}
                      : other.textToFloat;
    boolToText = other.boolToText;
    textToBool = isDefaultBoundTo<DefaultTextToBool> (other.textToBool, &other)
                     ? DefaultTextToBool{frozenBinding()}
                     : other.textToBool;
    intToText = isDefaultBoundTo<DefaultIntToText> (other.intToText, &other)
                    ? DefaultIntToText{frozenBinding()}
                    : other.intToText;
    textToInt = isDefaultBoundTo<DefaultTextToInt> (other.textToInt, &other)
                    ? DefaultTextToInt{frozenBinding()}
                    : other.textToInt;
}

//==================================================================================================================
juce::NormalisableRange<float> ParameterManager::ParamData::generateFrequencyRange (float start, float end,
                                                                                    float lowestPosition,
                                                                                    float highestPosition)
{
    // Needs start above 0 and end above start for the logarithm and the divisions by octaves. 20
    // to 20480 spans 10 octaves, so position 0.5 gives 20 * 2^5 = 640.
    const float octaves = std::log2 (end / start);

    auto fromPosition = [start, octaves] (float, float, float position)
    { return start * std::exp2 (octaves * position); };

    auto toPosition = [start, end, octaves] (float, float, float value)
    { return std::log2 (juce::jlimit (start, end, value) / start) / octaves; };

    // Snapping also holds the value between the two given positions, which the plain conversions
    // do not do: over 20 to 20480, positions 0.1 and 0.9 limit it to 40 and 10240.
    auto snap = [start, end, octaves, lowestPosition, highestPosition] (float, float, float value)
    {
        auto position = std::log2 (juce::jlimit (start, end, value) / start) / octaves;
        position = position < lowestPosition ? lowestPosition : std::min (highestPosition, position);
        return start * std::exp2 (octaves * position);
    };

    return juce::NormalisableRange<float> (start, end, fromPosition, toPosition, snap);
}

std::function<float (const juce::String&)> ParameterManager::ParamData::frequencyTextToFloat (float fallback)
{
    return [fallback] (const juce::String& text)
    {
        auto p = text.getCharPointer();
        p.incrementToEndOfWhitespace();
        const auto start = p;

        auto value = (float)juce::CharacterFunctions::readDoubleValue (p);

        // An unmoved cursor means no number was read, which gives 0; the fallback is for a number
        // that is NaN or infinite.
        if (p == start || !std::isfinite (value))
            return p == start ? 0.0f : fallback;

        p.incrementToEndOfWhitespace();

        // 1.5k and 1.5 kHz both give 1500, and whatever follows the k is ignored.
        if (*p == 'k' || *p == 'K')
            value *= 1000.0f;

        // The multiplication can overflow: 1e38k exceeds the float range and gives the fallback.
        return std::isfinite (value) ? value : fallback;
    };
}
} // namespace quendrix
