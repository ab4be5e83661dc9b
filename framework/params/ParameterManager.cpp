#include "framework/params/ParameterManager.h"

#include "framework/platform/Platform.h"

#include <cmath>
#include <vector>

namespace quendrix
{
namespace
{
bool isMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

float finiteOr (float value, float fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

using ParamData = ParameterManager::ParamData;

/** The text-to-value function handed to a float host parameter: a non-finite reading becomes the default, so
   a typed "nan" or "inf" never reaches the parameter. */
std::function<float (const juce::String&)> guardedTextToFloat (const ParamData& record)
{
    return [fn = record.textToFloat, fallback = record.defaultValue] (const juce::String& text)
    { return finiteOr (fn ? fn (text) : text.getFloatValue(), fallback); };
}

std::function<juce::String (float, int)> floatTextOf (const ParamData& record)
{
    return [fn = record.floatToText] (float v, int length)
    { return fn ? fn (v, length) : juce::String (v, 1); };
}

std::function<juce::String (bool, int)> boolTextOf (const ParamData& record)
{
    return [fn = record.boolToText] (bool v, int length)
    { return fn ? fn (v, length) : juce::String (v ? "On" : "Off"); };
}

std::function<bool (const juce::String&)> textToBoolOf (const ParamData& record)
{
    return [fn = record.textToBool] (const juce::String& text)
    { return fn ? fn (text) : text.equalsIgnoreCase ("On") || text.equalsIgnoreCase ("Y"); };
}

std::function<juce::String (int, int)> intTextOf (const ParamData& record)
{
    return [fn = record.intToText] (int v, int length) { return fn ? fn (v, length) : juce::String (v); };
}

std::function<int (const juce::String&)> textToIntOf (const ParamData& record)
{
    return [fn = record.textToInt] (const juce::String& text) { return fn ? fn (text) : text.getIntValue(); };
}

/** A switch that reads as on or off whatever value the host wrote: JUCE's own keeps the host's value (0.867,
    say) and only rounds it when asked for the state, so a host reading the switch back would see something
    that no saved state can hold. */
class SwitchParameter final : public juce::AudioParameterBool
{
public:
    using juce::AudioParameterBool::AudioParameterBool;

private:
    float getValue() const override { return get() ? 1.0f : 0.0f; }
};

/** Builds the host parameter of a record, or nothing when the record cannot make a usable one (a kind outside
   the four, an empty ID, or a range without extent). */
std::unique_ptr<juce::RangedAudioParameter> createHostParameter (const ParamData& record)
{
    if (record.parameterID.isEmpty())
        return {};

    const juce::ParameterID id{record.parameterID, record.versionHint};
    const auto category = static_cast<juce::AudioProcessorParameter::Category> (record.category);

    switch (record.kind)
    {
    case ParamData::boolParam:
        return std::make_unique<SwitchParameter> (id, record.name, record.defaultValue != 0.0f,
                                                  juce::AudioParameterBoolAttributes()
                                                      .withLabel ({})
                                                      .withCategory (category)
                                                      .withMeta (record.meta)
                                                      .withAutomatable (record.automatable)
                                                      .withStringFromValueFunction (boolTextOf (record))
                                                      .withValueFromStringFunction (textToBoolOf (record)));

    case ParamData::intParam:
    {
        const auto minimum = (int)record.range.start;
        const auto maximum = (int)record.range.end;

        if (maximum <= minimum)
            return {};

        return std::make_unique<juce::AudioParameterInt> (
            id, record.name, minimum, maximum, (int)record.defaultValue,
            juce::AudioParameterIntAttributes()
                .withLabel ({})
                .withCategory (category)
                .withMeta (record.meta)
                .withAutomatable (record.automatable)
                .withStringFromValueFunction (intTextOf (record))
                .withValueFromStringFunction (textToIntOf (record)));
    }

    case ParamData::floatParam:
        if (!(record.range.end > record.range.start))
            return {};

        return std::make_unique<juce::AudioProcessorValueTreeState::Parameter> (
            id, record.name, record.range, record.defaultValue,
            juce::AudioProcessorValueTreeStateParameterAttributes()
                .withLabel ({})
                .withCategory (category)
                .withMeta (record.meta)
                .withAutomatable (record.automatable)
                .withStringFromValueFunction (floatTextOf (record))
                .withValueFromStringFunction (guardedTextToFloat (record))
                .withDiscrete (false)
                .withBoolean (false));

    case ParamData::choiceParam:
        if (record.choices.size() < 2)
            return {};

        return std::make_unique<juce::AudioParameterChoice> (
            id, record.name, record.choices, (int)record.defaultValue,
            juce::AudioParameterChoiceAttributes()
                .withLabel ({})
                .withCategory (category)
                .withMeta (record.meta)
                .withAutomatable (record.automatable)
                .withStringFromValueFunction (intTextOf (record))
                .withValueFromStringFunction (textToIntOf (record)));

    default:
        return {};
    }
}
} // namespace

//==================================================================================================================
/** A host may write any value between 0 and 1 to a switch or a choice; the parameter takes the nearest of its
    steps and reads that from then on. A host that keeps its own copy of what it wrote (a VST3 host does) is
    told the step taken, from the message thread, as if the plug-in had moved the control: otherwise it would
    show, and compare saved states against, a value that the parameter does not have. Writes on the audio
    thread are only marked (nothing is posted from there); they are told with the next write from elsewhere.
 */
class ParameterManager::SnappedValueEcho : public juce::AudioProcessorParameter::Listener
{
public:
    SnappedValueEcho (ParameterManager& manager, const juce::Array<juce::RangedAudioParameter*>& discrete)
        : owner (manager), parameters (discrete), pending (new std::atomic<bool>[(size_t)discrete.size()])
    {
        for (int i = 0; i < parameters.size(); ++i)
        {
            pending[(size_t)i] = false;
            const auto index = parameters[i]->getParameterIndex();

            if (index >= (int)slotOfIndex.size())
                slotOfIndex.resize ((size_t)index + 1, -1);

            slotOfIndex[(size_t)index] = i;
            parameters[i]->addListener (this);
        }
    }

    ~SnappedValueEcho() override
    {
        for (auto* parameter : parameters)
            parameter->removeListener (this);
    }

    void parameterValueChanged (int parameterIndex, float written) override
    {
        if (parameterIndex < 0 || parameterIndex >= (int)slotOfIndex.size() ||
            slotOfIndex[(size_t)parameterIndex] < 0)
            return;

        const auto slot = slotOfIndex[(size_t)parameterIndex];

        if (written == parameters[slot]->getValue())
            return;

        pending[(size_t)slot].store (true);

        if (!owner.isAudioThread())
            owner.triggerAsyncUpdate();
    }

    void parameterGestureChanged (int, bool) override {}

    /** Message thread: tells the host every marked parameter's value. */
    void tellHost()
    {
        for (int i = 0; i < parameters.size(); ++i)
        {
            if (!pending[(size_t)i].exchange (false))
                continue;

            auto* parameter = parameters[i];
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (parameter->getValue());
            parameter->endChangeGesture();
        }
    }

private:
    ParameterManager& owner;
    const juce::Array<juce::RangedAudioParameter*> parameters;
    std::unique_ptr<std::atomic<bool>[]> pending;
    std::vector<int> slotOfIndex;
};

void ParameterManager::handleAsyncUpdate()
{
    if (snappedValueEcho != nullptr)
        snappedValueEcho->tellHost();
}

//==================================================================================================================
ParameterManager::ParameterIdQueue::ParameterIdQueue()
{
    slots.resize (numSlots);
}

bool ParameterManager::ParameterIdQueue::push (const juce::String& parameterID)
{
    if (fifo.getFreeSpace() < 1)
        return false;

    const auto scope = fifo.write (1);

    if (scope.blockSize1 > 0)
        slots.getReference (scope.startIndex1) = parameterID;
    else if (scope.blockSize2 > 0)
        slots.getReference (scope.startIndex2) = parameterID;
    else
        return false;

    return true;
}

bool ParameterManager::ParameterIdQueue::pop (juce::String& out)
{
    if (fifo.getNumReady() < 1)
        return false;

    const auto scope = fifo.read (1);

    if (scope.blockSize1 > 0)
        out = slots.getReference (scope.startIndex1);
    else if (scope.blockSize2 > 0)
        out = slots.getReference (scope.startIndex2);
    else
        return false;

    return true;
}

//==================================================================================================================
ParameterManager::ParameterManager() = default;

ParameterManager::~ParameterManager()
{
    cancelPendingUpdate();
    snappedValueEcho.reset();

    if (valueTreeState != nullptr)
    {
        valueTreeState->state.removeListener (this);

        for (const auto& id : registeredIds)
            valueTreeState->removeParameterListener (id, this);
    }
}

void ParameterManager::init (juce::Array<ParamData> records, juce::AudioProcessor& processor,
                             const juce::String& stateType)
{
    jassert (valueTreeState == nullptr); // registration happens once

    if (valueTreeState != nullptr)
        return;

    for (const auto& record : records)
        addParameter (record);

    valueTreeState = std::make_unique<juce::AudioProcessorValueTreeState> (
        processor, nullptr, juce::Identifier (stateType.isNotEmpty() ? stateType : juce::String ("state")),
        std::move (parameterLayout));
    parameterLayout = {};

    for (auto& [id, record] : paramData)
        if (record.hostParameter)
        {
            record.hostParameterObject = valueTreeState->getParameter (id);
            record.hostValue = valueTreeState->getRawParameterValue (id);
        }

    juce::Array<juce::RangedAudioParameter*> discrete;

    for (const auto& id : registeredIds)
    {
        if (auto* parameter = getParameter (id))
        {
            valueTreeState->addParameterListener (id, this);

            if (paramData.at (id).kind != ParamData::floatParam)
                discrete.add (parameter);
        }
    }

    snappedValueEcho = std::make_unique<SnappedValueEcho> (*this, discrete);

    changedEntries.ensureStorageAllocated (juce::jmax (records.size(), registeredIds.size()));
    passedEntries.ensureStorageAllocated (juce::jmax (records.size(), registeredIds.size()));
    deferredNotifications.ensureStorageAllocated (juce::jmax (records.size(), registeredIds.size()));

    for (const auto& [id, value] : hiddenValues)
    {
        juce::ValueTree child ("hidden_param");
        child.setProperty ("param_name", id, nullptr);
        child.setProperty ("param_val", (double)value.load(), nullptr);
        valueTreeState->state.appendChild (child, nullptr);
    }

    lfoAssignments.max_load_factor (1.0f);
    lfoAssignments.rehash (8);

    for (const auto& [id, record] : paramData)
        if (record.lfoAssignable)
            lfoAssignments.try_emplace (id);

    valueTreeState->state.addListener (this);
}

void ParameterManager::addParameter (ParamData record)
{
    // The host parameter and the stored copy carry no unit label; the value texts carry the unit themselves.
    record.label = {};

    if (isLinked (record.parameterID))
        record.meta = true;

    if (record.kind == ParamData::choiceParam && record.choices.size() >= 2)
        record.range = juce::NormalisableRange<float> (0.0f, (float)(record.choices.size() - 1), 1.0f);

    const bool alreadyStored = paramData.count (record.parameterID) != 0;

    if (record.hostParameter)
    {
        // A second host parameter under a stored ID, or a record that makes no usable host parameter, is
        // refused: it would give the host a duplicate or a null parameter.
        if (alreadyStored)
            return;

        auto parameter = createHostParameter (record);

        if (parameter == nullptr)
        {
            jassertfalse; // this record cannot become a host parameter
            return;
        }

        parameterLayout.add (std::move (parameter));
    }
    else
    {
        hiddenValues.try_emplace (record.parameterID, record.defaultValue);
    }

    record.currentValue = record.defaultValue;

    const auto [entry, inserted] = paramData.try_emplace (record.parameterID, record);
    listenerGroups.try_emplace (record.parameterID);

    if (inserted)
        registeredIds.add (entry->first);

    if (!audioThreadQueue.push (entry->first))
        queueOverflowed = true;
}

//==================================================================================================================
ParamData& ParameterManager::getParamData (const juce::String& parameterID)
{
    return paramData.at (parameterID);
}

const ParamData& ParameterManager::getParamData (const juce::String& parameterID) const
{
    return paramData.at (parameterID);
}

juce::RangedAudioParameter* ParameterManager::getParameter (const juce::String& parameterID) const
{
    const auto it = paramData.find (parameterID);
    return it != paramData.end() ? parameterOf (it->second) : nullptr;
}

juce::RangedAudioParameter* ParameterManager::parameterOf (const ParamData& record) const
{
    return record.hostParameter ? record.hostParameterObject : nullptr;
}

juce::AudioProcessorValueTreeState& ParameterManager::getValueTreeState()
{
    jassert (valueTreeState != nullptr); // only after init
    return *valueTreeState;
}

const juce::String* ParameterManager::canonicalId (const juce::String& parameterID) const
{
    const auto it = paramData.find (parameterID);
    return it != paramData.end() ? &it->first : nullptr;
}

//==================================================================================================================
float ParameterManager::getParameterValue (juce::String parameterID) const
{
    return valueOf (parameterID, paramData.at (parameterID));
}

float ParameterManager::valueOf (const juce::String& id, const ParamData& record) const
{
    if (!record.hostParameter)
        return hiddenValues.at (id).load();

    return record.hostValue != nullptr ? record.hostValue->load() : 0.0f;
}

float ParameterManager::getNormalisedValue (juce::String parameterID) const
{
    const auto& record = paramData.at (parameterID);

    if (!record.hostParameter)
        return record.range.convertTo0to1 (hiddenValues.at (parameterID).load());

    if (auto* parameter = parameterOf (record))
    {
        const auto& range = parameter->getNormalisableRange();
        return range.convertTo0to1 (range.snapToLegalValue (valueOf (parameterID, record)));
    }

    return 0.0f;
}

void ParameterManager::setParameterValue (const juce::String& parameterID, float plainValue)
{
    const auto it = paramData.find (parameterID);

    if (it == paramData.end())
        throw std::out_of_range ("unregistered parameter ID");

    const auto& record = it->second;

    if (!record.hostParameter)
    {
        const auto value = finiteOr (plainValue, record.defaultValue);
        hiddenValues.at (it->first).store (value);
        parameterChanged (it->first, value);
        return;
    }

    if (auto* parameter = getParameter (it->first))
    {
        const auto& range = parameter->getNormalisableRange();

        if (!std::isfinite (plainValue))
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
        else
            parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (plainValue)));
    }
}

void ParameterManager::setNormalisedValue (const juce::String& parameterID, float normalisedValue)
{
    const auto it = paramData.find (parameterID);

    if (it == paramData.end())
        throw std::out_of_range ("unregistered parameter ID");

    const auto& record = it->second;

    if (!record.hostParameter)
    {
        const auto value = std::isfinite (normalisedValue)
                               ? record.range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalisedValue))
                               : record.defaultValue;
        hiddenValues.at (it->first).store (value);
        parameterChanged (it->first, value);
        return;
    }

    if (auto* parameter = getParameter (it->first))
        parameter->setValueNotifyingHost (std::isfinite (normalisedValue)
                                              ? juce::jlimit (0.0f, 1.0f, normalisedValue)
                                              : parameter->getDefaultValue());
}

void ParameterManager::beginChangeGesture (const juce::String& parameterID)
{
    if (paramData.at (parameterID).hostParameter)
        if (auto* parameter = getParameter (parameterID))
            parameter->beginChangeGesture();
}

void ParameterManager::endChangeGesture (const juce::String& parameterID)
{
    if (paramData.at (parameterID).hostParameter)
        if (auto* parameter = getParameter (parameterID))
            parameter->endChangeGesture();
}

void ParameterManager::addListener (const juce::String& parameterID, Listener* listener)
{
    auto& group = listenerGroups.at (parameterID);

    if (listener == nullptr)
        return;

    const juce::ScopedLock sl (group.lock);
    group.listeners.add (listener);
}

void ParameterManager::removeListener (const juce::String& parameterID, Listener* listener)
{
    auto& group = listenerGroups.at (parameterID);

    if (listener == nullptr)
        return;

    const juce::ScopedLock sl (group.lock);
    group.listeners.remove (listener);
}

//==================================================================================================================
void ParameterManager::setLfoAssignment (const juce::String& parameterID, int lfoIndex, float depth)
{
    const auto it = lfoAssignments.find (parameterID);

    if (it == lfoAssignments.end())
        return;

    const auto& id = *canonicalId (it->first);
    depth = finiteOr (depth, 0.0f);

    const auto oldIndex = it->second.lfoIndex.load();
    it->second.depth.store (depth);
    it->second.lfoIndex.store (lfoIndex);

    const auto group = listenerGroups.find (id);

    if (group != listenerGroups.end())
    {
        const juce::ScopedLock sl (group->second.lock);
        group->second.listeners.call ([&] (Listener& l) { l.lfoAssignmentChanged (id, lfoIndex, depth); });
    }

    // A removed assignment hands the parameter back to its plain value, so its handler runs again.
    if (lfoIndex < 0 && oldIndex >= 0)
        queueFromAnyThread (id);
}

std::optional<std::pair<int, float>>
ParameterManager::getLfoAssignment (const juce::String& parameterID) const
{
    const auto it = lfoAssignments.find (parameterID);

    if (it == lfoAssignments.end())
        return std::nullopt;

    return std::make_pair (it->second.lfoIndex.load(), it->second.depth.load());
}

//==================================================================================================================
bool ParameterManager::isAudioThread() const noexcept
{
    const auto id = audioThreadId.load (std::memory_order_relaxed);
    return id != 0 && id == platform::currentThreadId();
}

void ParameterManager::queueFromAnyThread (const juce::String& canonical)
{
    if (isAudioThread())
    {
        if (!audioThreadQueue.push (canonical))
            queueOverflowed = true;

        return;
    }

    const juce::ScopedLock sl (otherThreadWriteLock);

    if (!otherThreadQueue.push (canonical))
        queueOverflowed = true;
}

void ParameterManager::parameterChanged (const juce::String& parameterID, float newValue)
{
    const auto it = paramData.find (parameterID);

    if (it == paramData.end())
        return;

    // Queued and compared IDs are always the stored keys: their text lives as long as the manager, so a slot
    // that is overwritten on the audio thread never releases the last reference to a string.
    const auto& id = it->first;
    auto& record = it->second;

    if (restoringState.load (std::memory_order_relaxed) && !record.restoredOnStateLoad && isMessageThread())
        return;

    newValue = finiteOr (newValue, record.defaultValue);

    if (isAudioThread())
    {
        tellListenersFromAudioThread (id, newValue);
        applyOnAudioThread (id, record, newValue);
        return;
    }

    {
        auto& group = listenerGroups.at (id);
        const juce::ScopedLock sl (group.lock);
        group.listeners.call ([&] (Listener& l) { l.parameterValueChanged (id, newValue); });
    }

    const juce::ScopedLock sl (otherThreadWriteLock);

    if (!otherThreadQueue.push (id))
        queueOverflowed = true;
}

void ParameterManager::tellListenersFromAudioThread (const juce::String& id, float value)
{
    // The message thread holds an ID's lock while it tells that ID's listeners (widgets update then), so the
    // audio thread only tries it; a listener it cannot reach now hears the value at a later block.
    auto& group = listenerGroups.at (id);
    const juce::ScopedTryLock sl (group.lock);

    if (!sl.isLocked())
    {
        deferredNotifications.addIfNotAlreadyThere (id);
        return;
    }

    deferredNotifications.removeString (id);
    group.listeners.call ([&] (Listener& l) { l.parameterValueChanged (id, value); });
}

void ParameterManager::tellDeferredListeners()
{
    for (int i = deferredNotifications.size(); --i >= 0;)
    {
        const auto& id = deferredNotifications.getReference (i);
        auto& group = listenerGroups.at (id);
        const juce::ScopedTryLock sl (group.lock);

        if (!sl.isLocked())
            continue;

        const auto value = finiteOr (getParameterValue (id), paramData.at (id).defaultValue);
        const auto told = id; // the slot goes before the call, so a listener cannot see it twice
        deferredNotifications.remove (i);
        group.listeners.call ([&] (Listener& l) { l.parameterValueChanged (told, value); });
    }
}

bool ParameterManager::linkedUpdatesSuppressed() const noexcept
{
    // A state replacement that started has not yet had every one of its changes drained by a block.
    return replacementsStarted.load (std::memory_order_acquire) != replacementsDrained;
}

void ParameterManager::applyOnAudioThread (const juce::String& id, ParamData& record, float value)
{
    if (!replacingState.load (std::memory_order_relaxed) && !linkedUpdatesSuppressed())
        updateLinkedParameters (id);

    if (!restoringState.load (std::memory_order_relaxed))
        record.currentValue = value;

    if (!audioThreadQueue.push (id))
        queueOverflowed = true;
}

void ParameterManager::processPendingChanges()
{
    audioThreadId.store (platform::currentThreadId(), std::memory_order_relaxed);

    // Replacements finished before the drain below: their changes are all in the queue now.
    const auto replacementsFinishedBefore = replacementsFinished.load (std::memory_order_acquire);

    tellDeferredListeners();

    juce::String id;

    // Only what is waiting now: writers that keep pushing cannot hold this block up. An ID that waits several
    // times passes once. Its listeners were told on the thread that changed it, so they are not told again.
    for (auto waiting = otherThreadQueue.numReady(); waiting > 0 && otherThreadQueue.pop (id); --waiting)
    {
        const auto entry = paramData.find (id);

        if (entry == paramData.end() || passedEntries.contains (&*entry))
            continue;

        passedEntries.add (&*entry);
        applyOnAudioThread (entry->first, entry->second,
                            finiteOr (valueOf (entry->first, entry->second), entry->second.defaultValue));
    }

    passedEntries.clearQuick();

    while (audioThreadQueue.pop (id))
    {
        const auto entry = paramData.find (id);
        if (entry != paramData.end())
            changedEntries.addIfNotAlreadyThere (&*entry);
    }

    auto runHandler = [this] (const Entry& entry)
    {
        const auto& record = entry.second;

        if (record.onChange)
            record.onChange (finiteOr (valueOf (entry.first, record), record.defaultValue));
    };

    if (queueOverflowed.exchange (false))
    {
        // Some change was dropped from a full queue: bring every parameter up to date once.
        const bool restoring = restoringState.load (std::memory_order_relaxed);

        for (const auto& parameterID : registeredIds)
        {
            auto& entry = *paramData.find (parameterID);
            if (!restoring)
                entry.second.currentValue =
                    finiteOr (valueOf (entry.first, entry.second), entry.second.defaultValue);

            runHandler (entry);
        }
    }
    else
    {
        for (const auto* entry : changedEntries)
            runHandler (*entry);
    }

    // The linked groups act again once every replacement has been drained; one that finished while this block
    // ran has its changes still waiting, and keeps them suppressed for the next block.
    replacementsDrained = replacementsFinishedBefore;

    changedEntries.clearQuick();
}
} // namespace quendrix
