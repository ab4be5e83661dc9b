#include "engine/Effect.h"

#include <cmath>

namespace quendrix
{
namespace
{
constexpr double gainRampSeconds = 0.02;
}

Effect::Effect (QuendrixAudioProcessor* owner) : audioProcessor (owner)
{
    for (auto* gain : {&inputGain, &outputGain, &mainPathGain})
    {
        gain->processor.setRampDurationSeconds (gainRampSeconds);
        gain->processor.setGainDecibels (0.0f);
    }
    safetyLimiter.setRelease (250.0f);
}

float Effect::decibelsToGain (float dB) noexcept
{
    return dB > -100.0f ? std::pow (10.0f, dB * 0.05f) : 0.0f;
}

void Effect::runStage (MixableEffectBase& stage, juce::AudioBuffer<float>& buffer)
{
    stage.process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

void Effect::setEnabled (bool on)
{
    MixableEffectBase::setEnabled (on);
    inputGain.setEnabled (on);
    outputGain.setEnabled (on);
    controlModule.setEnabled (on);
}

void Effect::setInputGain (float dB)
{
    inputGain.processor.setGainLinear (decibelsToGain (dB));
}

void Effect::setOutputGain (float dB)
{
    outputGain.processor.setGainLinear (decibelsToGain (dB));
}

void Effect::setSafetyLimiterEnabled (bool on)
{
    safetyLimiter.setEnabled (on);
}

void Effect::setControlPower (bool on)
{
    controlModule.setPower (on);
}
void Effect::setControlGain (float dB)
{
    controlModule.setInputGain (dB);
}
void Effect::setControlLoCut (float hz)
{
    controlModule.setLoCut (hz);
}
void Effect::setControlHiCut (float hz)
{
    controlModule.setHiCut (hz);
}
void Effect::setControlDrive (float percent)
{
    controlModule.setDrive (percent);
}
void Effect::setControlDriveType (int type)
{
    controlModule.setDriveType (type);
}
void Effect::setControlMix (float percent)
{
    controlModule.setDistortionMix (percent);
}
void Effect::setControlChop (float percent)
{
    controlModule.setChop (percent);
}
void Effect::setControlRelease (float ms)
{
    controlModule.setRelease (ms);
}

void Effect::setThickenSolo (bool on)
{
    mainPathGain.processor.setGainLinear (on ? 0.0f : 1.0f);
}

void Effect::setPlayHeadPosition (const juce::Optional<juce::AudioPlayHead::PositionInfo>&) {}

float Effect::getLevel (int type, int index) const
{
    if (index < 0 || index > 1)
        return 0.0f;
    if (type == 4)
        return outputPeaks[index].load (std::memory_order_relaxed);
    return 0.0f;
}

float Effect::getGainReduction (int) const
{
    return 0.0f;
}

void Effect::prepare (const juce::dsp::ProcessSpec& spec)
{
    const auto channels = (int)spec.numChannels;
    const auto blockSize = (int)spec.maximumBlockSize;

    inputGain.prepare (spec.sampleRate, channels, blockSize);
    outputGain.prepare (spec.sampleRate, channels, blockSize);
    controlModule.prepare (spec.sampleRate, channels, blockSize);
    mainPathGain.prepare (spec.sampleRate, channels, blockSize);
    safetyLimiter.prepare (spec.sampleRate, channels, blockSize);
}

void Effect::preProcess (juce::AudioBuffer<float>& buffer)
{
    runStage (inputGain, buffer);
}

void Effect::process (juce::AudioBuffer<float>& buffer)
{
    runStage (controlModule, buffer);
    runStage (mainPathGain, buffer);
}

void Effect::postProcess (juce::AudioBuffer<float>& buffer)
{
    runStage (outputGain, buffer);
    runStage (safetyLimiter, buffer);

    const int n = buffer.getNumSamples();
    const float first = MeterSource::peakOf (buffer.getReadPointer (0), n);
    outputPeaks[0].store (first, std::memory_order_relaxed);
    outputPeaks[1].store (buffer.getNumChannels() > 1 ? MeterSource::peakOf (buffer.getReadPointer (1), n)
                                                      : first,
                          std::memory_order_relaxed);
}
} // namespace quendrix
