#pragma once

#include "engine/sections/ControlParamSet.h"
#include "engine/Effect.h"
#include "engine/EffectTail.h"
#include "engine/sections/FlavourParamSet.h"
#include "engine/sections/ThickenParamSet.h"
#include "framework/params/ParameterManager.h"
#include "framework/presets/PresetManager.h"
#include "plugin/QuendrixPluginProcessor.h"
#include "plugin/TailReporter.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace quendrix
{
/** The plug-in's one processor: owns the parameters, presets and the sound engine, and runs the engine on
   every audio block after the pending parameter changes have been applied. */
class QuendrixAudioProcessor : public juce::AudioProcessor,
                               public QuendrixPluginProcessor,
                               private PresetManager::Listener
{
public:
    QuendrixAudioProcessor();
    ~QuendrixAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void setNonRealtime (bool isNonRealtime) noexcept override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    /** How long the current settings go on sounding after the input stops (see EffectTail), as last worked
        out on the message thread: one atomic load, for the host's threads. */
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Framework interface
    UserPresetSaveResult saveUserPreset (juce::String name) override;
    float getMeterLevel (int index) override;
    float getGainReduction (int index) override;

    juce::AudioProcessorParameter* getBypassParameter() const override;

    ParameterManager* getParameterManager() noexcept { return &parameterManager; }
    PresetManager* getPresetManager() noexcept { return presetManager.get(); }
    Effect& getEffect() noexcept { return effect; }
    const TailReporter& getTailReporter() const noexcept { return *tailReporter; }

    /** What the tail depends on, read from the parameters' values and the tempo the audio thread last
        published. Any thread. */
    EffectTail::Settings getTailSettings() const noexcept;

    using ParamData = ParameterManager::ParamData;

    // The core records, read by the editor for their IDs and texts.
    const ParamData& getPowerParam() const noexcept { return powerParam; }
    const ParamData& getHostBypassParam() const noexcept { return hostBypassParam; }
    const ParamData& getInputGainParam() const noexcept { return inputGainParam; }
    const ParamData& getOutputGainParam() const noexcept { return outputGainParam; }
    const ParamData& getMixParam() const noexcept { return mixParam; }
    const ParamData& getSafetyLimiterParam() const noexcept { return safetyLimiterParam; }
    ControlParamSet* getControlParamSet() noexcept { return controlParams.get(); }
    ThickenParamSet* getThickenParamSet() noexcept { return thickenParams.get(); }
    FlavourParamSet* getFlavourParamSet() noexcept { return flavourParams.get(); }

    /** "+3.5dB", "0.0dB", "-24.0dB". */
    static juce::String gainText (float value);

private:
    void initCoreParams (juce::Array<ParamData>& list);
    void initPluginParams (juce::Array<ParamData>& list);
    void updateEnabled();
    void handleControlChange (ControlParamSet::Parameter parameter, float value);
    void handleThickenChange (ThickenParamSet::Parameter parameter, float value);
    void handleFlavourChange (FlavourParamSet::Parameter parameter, float value);
    void routeInputChannels (juce::AudioBuffer<float>& buffer) const;

    // The one program is named after the current preset; hosts are told when it changes.
    void currentPresetChanged (const std::optional<PresetManager::Preset>& preset) override;
    void presetListChanged() override {}
    static void replaceNonFiniteSamples (juce::AudioBuffer<float>& buffer) noexcept;

    ParamData powerParam;
    ParamData hostBypassParam;
    ParamData inputGainParam;
    ParamData outputGainParam;
    ParamData mixParam;
    ParamData safetyLimiterParam;
    std::unique_ptr<ControlParamSet> controlParams;
    std::unique_ptr<ThickenParamSet> thickenParams;
    std::unique_ptr<FlavourParamSet> flavourParams;
    bool powerOn = true;
    bool hostBypass = false;
    ParameterManager parameterManager;
    std::unique_ptr<PresetManager> presetManager;
    Effect effect;
    juce::ErasedScopeGuard presetListening;

    // The tail's settings: the flavour parameters' values (indexed by FlavourParamSet::Parameter) and the
    // synced delay's tempo, which the audio thread stores after each host position.
    std::array<const std::atomic<float>*, FlavourParamSet::numParameters> flavourValues{};
    std::atomic<float> delayTempo{120.0f};
    std::unique_ptr<TailReporter> tailReporter; // last: its timer stops before anything it reads goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuendrixAudioProcessor)
};
} // namespace quendrix
