/*
 * Fills the flavour section's parameter records once, at construction: each gets its kind, name,
 * ID, range and default from a shared helper, and then the choice texts or text conversions its
 * kind needs. Change callbacks are bound separately afterwards, one record at a time. The choice
 * order matters, because the index is the parameter's value.
 */
#include "engine/sections/FlavourParamSet.h"

#include <cmath>
#include <limits>

namespace
{
using ParamData = quendrix::ParameterManager::ParamData;

/** "+2.5db", "0.0db", "-3.0db": one decimal, a plus sign above 0, the unit label appended. */
std::function<juce::String (float, int)> signedOneDecimalText (const juce::String& label)
{
    return [label] (float value, int)
    { return (value > 0.0f ? "+" : "") + juce::String (value, 1, false) + label; };
}

/** "35%": the nearest whole number (halves away from zero), the unit label appended. */
std::function<juce::String (float, int)> wholeNumberText (const juce::String& label)
{
    return [label] (float value, int) { return juce::String ((long long)std::llround (value)) + label; };
}

// Sets only the fields every record shares; choices, text conversions and the callback stay as
// they were, for the caller to add.
void fill (ParamData& r, ParamData::Kind kind, const char* name, const char* id, const char* label,
           juce::NormalisableRange<float> range, float defaultValue)
{
    r.kind = kind;
    r.name = juce::String ("Flavour ") + name;
    r.parameterID = juce::String ("flavour_") + id;
    r.label = label;
    r.range = range;
    r.defaultValue = defaultValue;
}

void fillFloat (ParamData& r, const char* name, const char* id, float start, float end, float defaultValue)
{
    fill (r, ParamData::floatParam, name, id, "%", {start, end, 1.0f, 1.0f}, defaultValue);
    // Must follow fill, which sets the label that the text function copies.
    r.floatToText = wholeNumberText (r.label);
}
} // namespace

int FlavourParamSet::reverbTailTextToIndex (const juce::String& text)
{
    // Inverts the choice list, where entry i reads (i + 1) x 0.5 s: "2.5s" gives 2.5 x 2 - 1 = 4.
    // In-between values round down, so 2.7 gives 4.4 and then 4. Text without a leading number
    // reads as 0, gives -1 and ends up at index 0.
    const float index = (float)text.getDoubleValue() * 2.0f - 1.0f;
    if (!(index > 0.0f)) // negative, or not a number
        return 0;
    // A huge number is left to the host parameter's range; only keep it within an int here.
    return index >= 2147483520.0f ? std::numeric_limits<int>::max() : (int)index;
}

FlavourParamSet::FlavourParamSet()
{
    auto& powerRecord = records[power];
    fill (powerRecord, ParamData::choiceParam, "Power", "power", "", {0.0f, 1.0f, 0.0f, 1.0f}, 1.0f);
    powerRecord.choices = {"Off", "On"};

    auto& gainRecord = records[gain];
    fill (gainRecord, ParamData::floatParam, "Gain", "gain", "db", {-24.0f, 24.0f, 0.1f, 1.0f}, 0.0f);
    gainRecord.floatToText = signedOneDecimalText (gainRecord.label);

    auto& tailRecord = records[reverbTail];
    // The default is an index, not seconds: 4 selects "2.5s".
    fill (tailRecord, ParamData::choiceParam, "Reverb Tail", "reverb_tail", "s", {0.0f, 9.0f, 1.0f, 1.0f},
          4.0f);
    tailRecord.choices = {"0.5s", "1.0s", "1.5s", "2.0s", "2.5s", "3.0s", "3.5s", "4.0s", "4.5s", "5.0s"};
    tailRecord.textToInt = [] (const juce::String& text) { return reverbTailTextToIndex (text); };

    fillFloat (records[detune], "Detune", "detune", 0.0f, 100.0f, 35.0f);
    fillFloat (records[delayRepeats], "Delay Repeats", "delay_repeats", 0.0f, 100.0f, 25.0f);

    auto& typeRecord = records[delayRepeatsType];
    fill (typeRecord, ParamData::choiceParam, "Delay Repeats Type", "delay_repeats_type", "",
          {0.0f, 2.0f, 0.0f, 1.0f}, 1.0f);
    typeRecord.choices = {"Mode1", "Mode2", "Mode3"};

    fillFloat (records[delayBlend], "Delay Blend", "delay_blend", 0.0f, 100.0f, 35.0f);
    fillFloat (records[tilt], "Tilt", "tilt", -100.0f, 100.0f, 0.0f);
    fillFloat (records[duck], "Duck", "duck", 0.0f, 100.0f, 25.0f);
}

void FlavourParamSet::setChangeCallback (Parameter p, std::function<void (float)> callback)
{
    // Replaces the callback set before; p is used as the index unchecked, so it must name a
    // record.
    records[(size_t)p].onChange = std::move (callback);
}
