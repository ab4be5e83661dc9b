/*
 * Runs a block through the stages in place: input gain in preProcess, the sections in process,
 * output gain and limiter in postProcess, which also measures the output peaks. The thicken
 * section works beside the main path in thickenBuffer, so prepare has to size that buffer before a
 * block arrives. Most setters only forward a value to one section; a few convert decibels or reach
 * two stages. The output peaks are atomics, so another thread can read them while audio runs.
 */
#include "engine/Effect.h"

#include <cmath>

namespace quendrix
{
namespace
{
// A gain change glides over 20 ms (960 samples at 48 kHz), since a sudden step would click.
constexpr double gainRampSeconds = 0.02;
}

Effect::Effect (QuendrixAudioProcessor* owner)
    : audioProcessor (owner), tailWorker (std::make_shared<TailWorker>())
{
    // Every convolver of the instance computes its tail jobs on the one thread.
    thickenModule.setTailWorker (tailWorker);
    flavourModule.setTailWorker (tailWorker);

    for (auto* gain : {&inputGain, &outputGain, &mainPathGain})
    {
        gain->processor.setRampDurationSeconds (gainRampSeconds);
        gain->processor.setGainDecibels (0.0f);
    }
    safetyLimiter.setRelease (250.0f);
}

// The factor 0.05 is 1/20, so -6 dB gives 10^-0.3, about 0.501. At -100 dB the formula would still
// leave 0.00001; returning 0 there makes the gain stages mute completely.
float Effect::decibelsToGain (float dB) noexcept
{
    return dB > -100.0f ? std::pow (10.0f, dB * 0.05f) : 0.0f;
}

// Takes the stage through its base class and hands it the buffer's own channel pointers, so the
// result replaces the input.
void Effect::runStage (MixableEffectBase& stage, juce::AudioBuffer<float>& buffer)
{
    stage.process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

// Leaves out two stages on purpose: mainPathGain follows the thicken power, and the safety limiter
// has its own switch.
void Effect::setEnabled (bool on)
{
    MixableEffectBase::setEnabled (on);
    inputGain.setEnabled (on);
    outputGain.setEnabled (on);
    controlModule.setEnabled (on);
    thickenModule.setEnabled (on);
    flavourModule.setEnabled (on);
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
// One cutoff drives two sections, so the thicken copy keeps the same upper limit as the control
// section.
void Effect::setControlHiCut (float hz)
{
    controlModule.setHiCut (hz);
    thickenModule.setHiCut (hz);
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

// Solo acts through mainPathGain, so that stage is switched along with the section. Otherwise a
// solo left on would keep muting the main path after thicken is turned off.
void Effect::setThickenPower (bool on)
{
    thickenModule.setPower (on);
    mainPathGain.setEnabled (on);
}

void Effect::setThickenGain (float dB)
{
    thickenModule.setGain (dB);
}
void Effect::setThickenSpread (float percent)
{
    thickenModule.setSpread (percent);
}
void Effect::setThickenDiffuse (float percent)
{
    thickenModule.setDiffuse (percent);
}
void Effect::setThickenTone (float percent)
{
    thickenModule.setTone (percent);
}
void Effect::setThickenWidth (float percent)
{
    thickenModule.setWidth (percent);
}

void Effect::setFlavourPower (bool on)
{
    flavourModule.setPower (on);
}
void Effect::setFlavourGain (float dB)
{
    flavourModule.setGain (dB);
}
void Effect::setFlavourReverbTail (int index, bool loadNow)
{
    flavourModule.setReverbTail (index, loadNow);
}
void Effect::setFlavourDetune (float percent)
{
    flavourModule.setDetune (percent);
}
void Effect::setFlavourDelayRepeats (float percent)
{
    flavourModule.setDelayRepeats (percent);
}
void Effect::setFlavourDelayRepeatsType (int type)
{
    flavourModule.setDelayRepeatsType (type);
}
void Effect::setFlavourDelayBlend (float percent)
{
    flavourModule.setDelayBlend (percent);
}
void Effect::setFlavourTilt (float percent)
{
    flavourModule.setTilt (percent);
}
void Effect::setFlavourDuck (float percent)
{
    flavourModule.setDuck (percent);
}

// Solo mutes the main path with a gain of 0, which leaves only the thicken signal to enter the
// flavour section.
void Effect::setThickenSolo (bool on)
{
    mainPathGain.processor.setGainLinear (on ? 0.0f : 1.0f);
}

void Effect::setPlayHeadPosition (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position)
{
    flavourModule.setPlayHeadPosition (position);
}

float Effect::getLevel (int type, int index) const
{
    // Keeps the index within the two entries of outputPeaks, and applies the same range to the
    // sections.
    if (index < 0 || index > 1)
        return 0.0f;

    switch (type)
    {
    case 1:
        return controlModule.getLevel (index);
    case 2:
        return thickenModule.getLevel (index);
    case 3:
        return flavourModule.getLevel (index);
    case 4:
        return outputPeaks[index].load (std::memory_order_relaxed);
    default:
        return 0.0f;
    }
}

float Effect::getGainReduction (int which) const
{
    if (which == 0)
        return controlModule.getGainReduction();
    return which == 1 ? flavourModule.getGainReduction() : 0.0f;
}

void Effect::prepare (const juce::dsp::ProcessSpec& spec)
{
    const auto channels = (int)spec.numChannels;
    const auto blockSize = (int)spec.maximumBlockSize;

    inputGain.prepare (spec.sampleRate, channels, blockSize);
    outputGain.prepare (spec.sampleRate, channels, blockSize);
    controlModule.prepare (spec.sampleRate, channels, blockSize);
    thickenModule.prepare (spec.sampleRate, channels, blockSize);
    // A repeated prepare with the same format keeps the memory. Old samples may stay in it,
    // because process overwrites what it uses before thicken reads it.
    if (thickenBuffer.getNumChannels() != channels || thickenBuffer.getNumSamples() != blockSize)
    {
        thickenBuffer.setSize (channels, blockSize);
        thickenBuffer.clear();
    }
    flavourModule.prepare (spec.sampleRate, channels, blockSize);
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

    // The thicken section works on a copy that is added back to the main path.
    const int numChannels = std::min (buffer.getNumChannels(), thickenBuffer.getNumChannels());
    // Limits the copy to the prepared size: with 512 samples prepared and a block of 600, the last
    // 88 get no thicken signal.
    const int numSamples = std::min (buffer.getNumSamples(), thickenBuffer.getNumSamples());
    // Refers to thickenBuffer's memory, so no sample storage is allocated on the audio thread.
    juce::AudioBuffer<float> copy (thickenBuffer.getArrayOfWritePointers(), numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        copy.copyFrom (ch, 0, buffer, ch, 0, numSamples);
    runStage (thickenModule, copy);

    // Has to come after the copy is taken, or solo would silence the input of the thicken section
    // as well.
    runStage (mainPathGain, buffer);
    for (int ch = 0; ch < numChannels; ++ch)
        buffer.addFrom (ch, 0, copy, ch, 0, numSamples);

    runStage (flavourModule, buffer);
}

void Effect::postProcess (juce::AudioBuffer<float>& buffer)
{
    runStage (outputGain, buffer);
    // Follows the output gain so that it also catches peaks which that gain raises.
    runStage (safetyLimiter, buffer);

    const int n = buffer.getNumSamples();
    // Needs at least one channel. The peaks are taken after the limiter, so they show what leaves
    // the engine.
    const float first = MeterSource::peakOf (buffer.getReadPointer (0), n);
    outputPeaks[0].store (first, std::memory_order_relaxed);
    // A mono buffer reports its one peak for both indices. Relaxed order is enough, as no other
    // data depends on these values.
    outputPeaks[1].store (buffer.getNumChannels() > 1 ? MeterSource::peakOf (buffer.getReadPointer (1), n)
                                                      : first,
                          std::memory_order_relaxed);
}
} // namespace quendrix
