#pragma once

#include "BenchSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <memory>
#include <vector>

namespace bench
{
/** The two settings of the throughput tables. */
enum class Setting
{
    defaultPreset, // as constructed: the embedded default preset
    heavy,         // every section on, reverb tail 5.0 s, drive 100, delay blend 100, repeats 90
};

const char* settingName (Setting setting);

/** The test programme at a rate (see makeProgramme), made on first use and kept for the whole run. */
const juce::AudioBuffer<float>& programmeFor (double sampleRate);

/** One instance of the plug-in, driven the way a host drives it: built, prepared and destroyed on the message
    thread; parameters set through its host parameters (setValueNotifyingHost); blocks processed on the
   calling (audio) thread with a play head running at 120 bpm. */
class PluginRig
{
public:
    PluginRig();
    ~PluginRig();

    juce::AudioProcessor& getProcessor() noexcept { return *processor; }

    /** The 31 parameter IDs that the finished plug-in has. */
    static const juce::StringArray& expectedParameterIds();

    /** The expected IDs that this build does not have. */
    juce::StringArray missingParameterIds() const;
    int numHostParameters() const noexcept { return (int)parameters.size(); }

    /** Sets a parameter by ID to a plain value as a host would. Returns false (and remembers the ID as
       missing) when the plug-in has no such parameter. */
    bool setPlain (const juce::String& id, float plainValue);

    /** Applies a setting; returns the IDs it needed that this build does not have. */
    juce::StringArray applySetting (Setting setting);

    /** setRateAndBufferSizeDetails and prepareToPlay on the message thread; returns the wall time of
        prepareToPlay in seconds. A prepared rig is first released as hosts do. */
    double prepare (double sampleRate, int blockSize);

    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }

    /** Copies the next block of the test programme into the host buffer and runs processBlock on it, counted
        as the plug-in's allocations. Audio thread only. Returns the block's wall time in seconds. */
    double processNextBlock();

    /** Moves every host parameter as continuous automation does at the current block's time: continuous
        parameters every block, stepped ones when their value changes; the section switches flip off (or on,
       for solo) for a quarter of a second now and then. Counted as the host's allocations. Audio thread. */
    void automateForCurrentBlock();

    /** What automateForCurrentBlock moves, e.g. "31 parameters: 22 swept, 3 stepped, 6 switches". */
    juce::String describeAutomation() const;

    /** Seconds of audio processed since the last prepare. */
    double getAudioSeconds() const noexcept { return (double)samplePosition / sampleRate; }

private:
    class RunningPlayHead;

    struct Automation
    {
        juce::RangedAudioParameter* parameter = nullptr;
        enum Kind
        {
            continuous,
            stepped,
            sectionSwitch
        } kind = continuous;
        int steps = 2;
        float restingValue = 0.0f; // normalised, for switches
        double period = 1.0;
        double phase = 0.0;
        float lastSent = -1.0f;
    };

    void buildAutomation();

    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<RunningPlayHead> playHead;
    std::map<juce::String, juce::RangedAudioParameter*> parameters;
    std::vector<Automation> automation;
    const juce::AudioBuffer<float>* programme = nullptr;
    juce::AudioBuffer<float> hostBuffer;
    juce::MidiBuffer midi;
    double sampleRate = 0.0;
    int blockSize = 0;
    std::int64_t samplePosition = 0;
    int programmePosition = 0;
    bool prepared = false;
};
} // namespace bench
