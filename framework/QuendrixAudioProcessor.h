/*
 * Connects the JUCE host interface to the engine held in effect. The host calls prepareToPlay
 * first and then processBlock or processBlockBypassed for each block, while meter levels and gain
 * reduction are read from the same effect through the framework interface.
 */
#pragma once

#include "engine/Effect.h"
#include "framework/QuendrixPluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace quendrix
{
/** The plug-in's one processor: owns the parameters, presets and the sound engine, and runs the engine on
   every audio block after the pending parameter changes have been applied. */
class QuendrixAudioProcessor : public juce::AudioProcessor, public QuendrixPluginProcessor
{
public:
    QuendrixAudioProcessor();
    ~QuendrixAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    // Does not run the effect, so the engine processes nothing while the host bypasses through
    // this call.
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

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
    void saveUserPreset (juce::String name) override;
    // Indices 0 to 7 cover four levels of two channels each, with channel 0 at the even index.
    float getMeterLevel (int index) override;
    float getGainReduction (int index) override;

    // The reference is valid as long as this processor lives.
    Effect& getEffect() noexcept { return effect; }

private:
    static void replaceNonFiniteSamples (juce::AudioBuffer<float>& buffer) noexcept;

    bool powerOn = true;
    bool hostBypass = false;
    // Built with a pointer to this processor and destroyed before its bases.
    Effect effect;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuendrixAudioProcessor)
};
} // namespace quendrix
