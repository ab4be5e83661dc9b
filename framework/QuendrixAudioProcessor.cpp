/*
 * Feeds host audio to the effect in place and answers the host's questions about buses, tail and
 * programs. Each block is prepared before the engine sees it: outputs without an input are
 * cleared, a mono input is spread to both outputs, non-finite samples become zero and the host's
 * position is handed over. prepareToPlay must have given the effect its rate, channel count and
 * block size first. The meter calls fetch their values from the same effect.
 */
#include "framework/QuendrixAudioProcessor.h"

#include "editor/QuendrixAudioProcessorEditor.h"
#include "framework/ProductConstants.h"

#include <cmath>

namespace quendrix
{
// The effect receives this while the object is still being built: the JUCE base and its buses
// exist by then, but nothing may rely on the effect itself yet.
QuendrixAudioProcessor::QuendrixAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      effect (this)
{
}

QuendrixAudioProcessor::~QuendrixAudioProcessor() = default;

const juce::String QuendrixAudioProcessor::getName() const
{
    return product::productName;
}

void QuendrixAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // The larger count covers a mono input with a stereo output, where the effect processes two
    // channels: max (1, 2) = 2.
    const int numChannels = std::max (getTotalNumInputChannels(), getTotalNumOutputChannels());
    effect.prepare (sampleRate, numChannels, samplesPerBlock);
}

void QuendrixAudioProcessor::releaseResources() {}

void QuendrixAudioProcessor::replaceNonFiniteSamples (juce::AudioBuffer<float>& buffer) noexcept
{
    // A single infinite or NaN sample would otherwise latch every recursive filter state downstream.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* samples = buffer.getWritePointer (ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite (samples[i]))
                samples[i] = 0.0f;
    }
}

void QuendrixAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Flushes denormals to zero until the block returns, since decaying filter tails would
    // otherwise slow the CPU.
    juce::ScopedNoDenormals noDenormals;

    const int numInputs = getTotalNumInputChannels();
    const int numOutputs = getTotalNumOutputChannels();
    const int numSamples = buffer.getNumSamples();

    // Output channels beyond the inputs may arrive holding garbage. This must come before the mono
    // copy: with one input and two outputs it clears channel 1, which the copy then fills.
    for (int ch = numInputs; ch < numOutputs && ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, numSamples);

    if (getMainBusNumInputChannels() == 1 && getMainBusNumOutputChannels() == 2 &&
        buffer.getNumChannels() >= 2)
        buffer.copyFrom (1, 0, buffer, 0, 0, numSamples);

    // Comes after the copy and scans every channel in the buffer, so no non-finite sample from the
    // host reaches the engine.
    replaceNonFiniteSamples (buffer);

    if (auto* playHead = getPlayHead())
        if (auto position = playHead->getPosition())
            effect.setPlayHeadPosition (position);

    effect.process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), numSamples);
}

void QuendrixAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The buffer passes unchanged, except that a mono input reaches both outputs as processBlock does.
    const int numInputs = getTotalNumInputChannels();
    const int numOutputs = getTotalNumOutputChannels();
    const int numSamples = buffer.getNumSamples();

    for (int ch = numInputs; ch < numOutputs && ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, numSamples);

    if (getMainBusNumInputChannels() == 1 && getMainBusNumOutputChannels() == 2 &&
        buffer.getNumChannels() >= 2)
        buffer.copyFrom (1, 0, buffer, 0, 0, numSamples);
}

double QuendrixAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}
bool QuendrixAudioProcessor::acceptsMidi() const
{
    return false;
}
bool QuendrixAudioProcessor::producesMidi() const
{
    return false;
}
bool QuendrixAudioProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* QuendrixAudioProcessor::createEditor()
{
    return new QuendrixAudioProcessorEditor (*this);
}
bool QuendrixAudioProcessor::hasEditor() const
{
    return true;
}

int QuendrixAudioProcessor::getNumPrograms()
{
    return 1;
}
int QuendrixAudioProcessor::getCurrentProgram()
{
    return 0;
}
void QuendrixAudioProcessor::setCurrentProgram (int) {}
const juce::String QuendrixAudioProcessor::getProgramName (int)
{
    return {};
}
void QuendrixAudioProcessor::changeProgramName (int, const juce::String&) {}

void QuendrixAudioProcessor::getStateInformation (juce::MemoryBlock&) {}
void QuendrixAudioProcessor::setStateInformation (const void*, int) {}

bool QuendrixAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    // Mono and stereo are the only outputs accepted; a disabled output bus is rejected here too.
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    // Mono to stereo is the one pair that may differ; stereo to mono is refused below.
    if (out == juce::AudioChannelSet::stereo() && in == juce::AudioChannelSet::mono())
        return true;
    return in == out;
}

void QuendrixAudioProcessor::saveUserPreset (juce::String) {}

float QuendrixAudioProcessor::getMeterLevel (int index)
{
    // Indices come in pairs, even for channel 0 and odd for channel 1: index 5 asks for channel 1
    // of level 3, and everything from 6 up reads level 4.
    const int channel = std::abs (index) % 2;
    if (index < 2)
        return effect.getLevel (1, channel);
    if (index < 4)
        return effect.getLevel (2, channel);
    if (index < 6)
        return effect.getLevel (3, channel);
    return effect.getLevel (4, channel);
}

float QuendrixAudioProcessor::getGainReduction (int index)
{
    return index == 0 || index == 1 ? effect.getGainReduction (index) : 0.0f;
}
} // namespace quendrix

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // JUCE's plug-in wrappers call this to create each instance, and they delete it.
    return new quendrix::QuendrixAudioProcessor();
}
