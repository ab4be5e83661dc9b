/*
 * Runs gain, spread, smear, tone and width stages in place on one buffer. The base driver calls
 * preProcess first, so the input gain runs and the meter levels are refreshed whichever path the
 * block then takes. During a fade the driver mixes the result of process with a copy that
 * processBypassed has cleared, which turns switching into a fade from or to silence. prepare
 * passes the same rate, channel count and block size to the sub-stages.
 */
#include "engine/sections/ThickenModule.h"

#include <cmath>

ThickenModule::ThickenModule()
{
    // The input gain stays silent until its parameter arrives, and then jumps to each new value.
    inputGain.processor.setRampDurationSeconds (0.0);
    inputGain.processor.setGainLinear (0.0f);

    toneFilter.type = 0;
    toneFilter.order = 1;
    toneFilter.updateSections();

    smear.setRelease (100.0f);
}

void ThickenModule::runStage (quendrix::MixableEffectBase& stage, juce::AudioBuffer<float>& buffer)
{
    stage.process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

void ThickenModule::setEnabled (bool on)
{
    // setPower writes the flag before it calls here, so its request passes; a request from
    // elsewhere that contradicts the flag changes nothing.
    if (on != powerOn)
        return;

    MixableEffectBase::setEnabled (on);
    inputGain.setEnabled (on);
    spreader.setEnabled (on);
    smear.setEnabled (on);
    toneFilter.setEnabled (on);
}

void ThickenModule::setPower (bool on)
{
    powerOn = on;
    setEnabled (on);
}

void ThickenModule::setGain (float dB)
{
    inputGain.processor.setGainLinear (levelToGain (dB));
}

void ThickenModule::setSpread (float percent)
{
    spreader.setAmount (percent);
}

void ThickenModule::setDiffuse (float percent)
{
    if (std::isfinite (percent))
        smear.setMix ((double)percent);
}

void ThickenModule::setTone (float percent)
{
    if (!std::isfinite (percent))
        return;

    tonePercent = percent;
    // With a hi cut of 20000 Hz, 50 percent gives 20000 / 2^2 = 5000 Hz and 100 percent gives
    // 20000 / 2^4 = 1250 Hz.
    const auto hz = (float)((double)toneBaseFrequency / std::pow (2.0, (double)percent / 100.0 * 4.0));
    if (!std::isfinite (hz) || (double)hz == toneFilter.frequency)
        return;

    toneFilter.frequency = (double)hz;
    toneFilter.updateSections();
}

void ThickenModule::setHiCut (float hz)
{
    if (!std::isfinite (hz))
        return;
    toneBaseFrequency = hz;
    setTone (tonePercent);
}

void ThickenModule::setWidth (float percent)
{
    // The stage's mix runs toward mono, the reverse sense of width: a width of 30 sets a mix of
    // 70.
    if (std::isfinite (percent))
        widthStage.setMix (100.0 - (double)percent);
}

void ThickenModule::prepare (const juce::dsp::ProcessSpec& spec)
{
    const double sr = spec.sampleRate;
    const int channels = (int)spec.numChannels;
    const int block = (int)spec.maximumBlockSize;

    inputGain.prepare (sr, channels, block);
    smear.prepare (sr, channels, block);
    toneFilter.prepare (sr, channels, block);
    spreader.prepare (sr, channels, block);
    widthStage.prepare (sr, channels, block);
}

void ThickenModule::preProcess (juce::AudioBuffer<float>& buffer)
{
    runStage (inputGain, buffer);
    MeterSource::update (buffer.getArrayOfReadPointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

void ThickenModule::process (juce::AudioBuffer<float>& buffer)
{
    runStage (spreader, buffer);
    runStage (smear, buffer);
    runStage (toneFilter, buffer);
    runStage (widthStage, buffer);
}

void ThickenModule::processBypassed (juce::AudioBuffer<float>& buffer)
{
    buffer.clear();
}
