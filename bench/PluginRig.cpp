/*
 * Plays the host to one plug-in processor: it creates it on the message thread, feeds it a looping
 * stereo programme block by block, and moves its parameters as host automation would. prepare has
 * to come before processNextBlock and automateForCurrentBlock, because it picks the programme,
 * sizes the buffer and builds the automation list. The sample position ties the parts together:
 * prepare sets it to zero, processNextBlock advances it, and the play head reports it to the
 * plug-in. Only prepareToPlay and processBlock are timed.
 */
#include "PluginRig.h"

#include "support/AllocationTally.h"
#include "support/ParameterTable.h"
#include "plugin/QuendrixAudioProcessor.h"

#include <cmath>
#include <mutex>

namespace bench
{
const juce::AudioBuffer<float>& programmeFor (double sampleRate)
{
    // Several seconds, so that the loop point is rare. Made once per rate and kept, so that neither the time
    // nor the memory of making it is charged to a prepare.
    static std::mutex lock;
    static std::map<double, std::unique_ptr<juce::AudioBuffer<float>>> made;
    std::lock_guard<std::mutex> guard (lock);
    // Looking up a new rate inserts a null entry, which is filled below while the lock is still
    // held, so two threads cannot both make it. Entries are never removed, so the returned
    // reference stays valid.
    auto& entry = made[sampleRate];
    if (entry == nullptr)
        entry = std::make_unique<juce::AudioBuffer<float>> (makeProgramme (sampleRate, 7.0));
    return *entry;
}

const char* settingName (Setting setting)
{
    return setting == Setting::heavy ? "heavy" : "default";
}

//==============================================================================================================
/** A host transport that plays at 120 bpm in 4/4 from the start of each prepare. */
class PluginRig::RunningPlayHead : public juce::AudioPlayHead
{
public:
    explicit RunningPlayHead (const PluginRig& r) : rig (r) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        const double seconds = rig.getAudioSeconds();
        info.setBpm (120.0);
        info.setTimeSignature (TimeSignature{4, 4});
        info.setTimeInSamples (rig.samplePosition);
        info.setTimeInSeconds (seconds);
        // Quarter notes: 120 bpm is two per second, so 3 s gives 6. The factor has to change
        // together with the tempo above.
        info.setPpqPosition (seconds * 2.0);
        info.setIsPlaying (true);
        return info;
    }

private:
    const PluginRig& rig;
};

//==============================================================================================================
PluginRig::PluginRig()
{
    onMessageThread ([this] { processor = std::make_unique<quendrix::QuendrixAudioProcessor>(); });

    playHead = std::make_unique<RunningPlayHead> (*this);
    processor->setPlayHead (playHead.get());

    // The processor owns the parameters; these pointers are good only as long as it lives.
    for (auto* p : processor->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            parameters[ranged->getParameterID()] = ranged;
}

PluginRig::~PluginRig()
{
    onMessageThread (
        [this]
        {
            if (prepared)
                processor->releaseResources();
            // The processor holds a plain pointer to the play head, so it is detached before
            // either of them goes.
            processor->setPlayHead (nullptr);
            processor.reset();
        });
}

const juce::StringArray& PluginRig::expectedParameterIds()
{
    static const juce::StringArray ids = []
    {
        juce::StringArray list;
        for (const auto& entry : parameter_table::parameters)
            list.add (entry.id);
        return list;
    }();
    return ids;
}

juce::StringArray PluginRig::missingParameterIds() const
{
    juce::StringArray missing;
    for (const auto& id : expectedParameterIds())
        if (parameters.count (id) == 0)
            missing.add (id);
    return missing;
}

// Takes the value in the parameter's own units and converts it to the 0 to 1 range that the
// notifying call expects. Returns false, changing nothing, if the plug-in has no such parameter.
bool PluginRig::setPlain (const juce::String& id, float plainValue)
{
    const auto found = parameters.find (id);
    if (found == parameters.end())
        return false;
    auto* parameter = found->second;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    return true;
}

// Returns the ids that have a heavy value in the table but are absent from the plug-in. Any other
// setting leaves the parameters as they are; it does not undo an earlier heavy one.
juce::StringArray PluginRig::applySetting (Setting setting)
{
    juce::StringArray missing;
    if (setting != Setting::heavy)
        return missing;

    // Hosts restore a session's values from the message thread.
    onMessageThread (
        [&]
        {
            for (const auto& entry : parameter_table::parameters)
                if (parameter_table::hasHeavyValue (entry) && !setPlain (entry.id, entry.heavy))
                    missing.add (entry.id);
        });
    return missing;
}

double PluginRig::prepare (double newSampleRate, int newBlockSize)
{
    sampleRate = newSampleRate;
    blockSize = newBlockSize;
    samplePosition = 0;
    programmePosition = 0;

    programme = &programmeFor (sampleRate);
    hostBuffer.setSize (2, blockSize);
    midi.ensureSize (256);

    double seconds = 0.0;
    onMessageThread (
        [&]
        {
            if (prepared)
                processor->releaseResources();
            processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
            // The clock starts on the message thread after the release, so neither the hand-over
            // to that thread nor the release is counted.
            const auto start = SteadyClock::now();
            processor->prepareToPlay (sampleRate, blockSize);
            seconds = secondsSince (start);
        });
    prepared = true;
    // Switches take their present value as their resting position, so a setting applied after this
    // point is not picked up by the automation.
    buildAutomation();
    return seconds;
}

double PluginRig::processNextBlock()
{
    const int n = blockSize;
    const int total = programme->getNumSamples();
    for (int done = 0; done < n;)
    {
        // A block that reaches the programme's end is filled in pieces. With 336000 samples, a
        // block of 512 and position 335872, the first piece is 128 samples and the second 384 from
        // the start.
        const int chunk = std::min (n - done, total - programmePosition);
        for (int c = 0; c < 2; ++c)
            hostBuffer.copyFrom (c, done, *programme, c, programmePosition, chunk);
        done += chunk;
        programmePosition = (programmePosition + chunk) % total;
    }

    // Started after the copy, so that filling the buffer is not charged to the plug-in.
    const auto start = SteadyClock::now();
    {
        allocation_tally::ScopedWatch watch (allocation_tally::Scope::plugin);
        processor->processBlock (hostBuffer, midi);
    }
    const double seconds = secondsSince (start);
    // Advanced only after the block, so that during processBlock the play head gives the position
    // of the block's first sample.
    samplePosition += n;
    return seconds;
}

//==============================================================================================================
void PluginRig::buildAutomation()
{
    automation.clear();
    // An id that is not in the table counts as continuous.
    auto roleOf = [] (const juce::String& id)
    {
        for (const auto& entry : parameter_table::parameters)
            if (id == entry.id)
                return entry.role;
        return parameter_table::Role::continuous;
    };
    // Counts ranged parameters only; it gives each its own period and phase, so that they do not
    // all move together.
    int index = 0;
    for (auto* p : processor->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;

        Automation a;
        a.parameter = ranged;
        const int steps = ranged->getNumSteps();
        const auto role = roleOf (ranged->getParameterID());
        if (role == parameter_table::Role::switchParameter)
        {
            a.kind = Automation::sectionSwitch;
            a.restingValue = ranged->getValue() >= 0.5f ? 1.0f : 0.0f;
            a.period = 5.0 + 0.6 * index; // one quarter-second flip per period
            a.phase = 0.7 * index;
        }
        else if (role == parameter_table::Role::choice)
        {
            a.kind = Automation::stepped;
            // The lower limit keeps the division by steps - 1 valid; the upper one bounds
            // parameters that report a huge number of steps.
            a.steps = juce::jlimit (2, 64, steps);
            a.period = 1.0 + 0.19 * index; // seconds per step
            a.phase = index;
        }
        else
        {
            a.kind = Automation::continuous;
            a.period = 2.0 + 0.37 * index;
            a.phase = 0.13 * index;
        }
        automation.push_back (a);
        ++index;
    }
}

juce::String PluginRig::describeAutomation() const
{
    // Indexed by the kind itself, so the kinds must keep the values 0 to 2.
    int counts[3] = {0, 0, 0};
    for (const auto& a : automation)
        ++counts[a.kind];
    return juce::String ((int)automation.size()) +
           " parameters: " + juce::String (counts[Automation::continuous]) + " swept, " +
           juce::String (counts[Automation::stepped]) + " stepped through their values, " +
           juce::String (counts[Automation::sectionSwitch]) + " switches flipped for 0.25 s now and then";
}

void PluginRig::automateForCurrentBlock()
{
    // Allocations made while parameters are being set are tallied under the host, apart from those
    // of processBlock.
    allocation_tally::ScopedWatch watch (allocation_tally::Scope::host);
    const double t = getAudioSeconds();

    for (auto& a : automation)
    {
        float value = 0.0f;
        switch (a.kind)
        {
        case Automation::continuous:
            // Here the phase is in cycles; for stepped parameters it is in steps, and for switches
            // in seconds.
            value = (float)(0.5 + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi *
                                                  (t / a.period + a.phase)));
            break;
        case Automation::stepped:
        {
            // With period 1.19, phase 1 and 4 steps, t = 3 gives floor (3.52) = 3, and so the
            // value 3 / 3 = 1.
            const auto step = (long long)std::floor (t / a.period + a.phase) % a.steps;
            value = (float)step / (float)(a.steps - 1);
            break;
        }
        case Automation::sectionSwitch:
        {
            // The flip fills the last quarter second of each period: with period 5 and phase 0,
            // from 4.75 s to 5 s.
            const double within = std::fmod (t + a.phase, a.period);
            const bool flipped = within >= a.period - 0.25;
            value = flipped ? 1.0f - a.restingValue : a.restingValue;
            break;
        }
        }

        // Steps and switches are sent only when they change, while a sweep is sent on every call.
        if (a.kind != Automation::continuous && value == a.lastSent)
            continue;
        a.lastSent = value;
        a.parameter->setValueNotifyingHost (value);
    }
}
} // namespace bench
