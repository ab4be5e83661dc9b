/*
 * Runs the control section's audio chain and turns its settings into values for the stages. Each
 * block first gets the input gain and is metered in preProcess; process then takes it through both
 * cuts, the distortion, the two compressors and the make-up gain, in place. A separate buffer
 * carries the compressor key, so filtering the key never touches the audible signal. The setters
 * write straight into the stages, and prepare must have sized every stage and the key buffer
 * before audio runs.
 */
#include "engine/sections/ControlModule.h"

#include <cmath>

namespace
{
// The sections are rebuilt last, once type, order and frequency are all in place.
void configure (HighOrderFilter& filter, int type, int order, double hz)
{
    filter.type = type;
    filter.order = order;
    filter.frequency = hz;
    filter.updateSections();
}
} // namespace

ControlModule::ControlModule()
{
    // Both gains stay silent until their parameters arrive; the input gain jumps, the make-up glides.
    inputGain.processor.setRampDurationSeconds (0.0);
    inputGain.processor.setGainLinear (0.0f);
    outputGain.processor.setRampDurationSeconds (0.02);
    outputGain.processor.setGainLinear (0.0f);

    configure (loCut, 1, 4, 1000.0);
    configure (hiCut, 0, 4, 1000.0);
    configure (sideChainFilter, 1, 1, 400.0);

    // The threshold and release set here hold until setChop and setRelease replace them. The
    // limiting stage keeps its 10 ms release, because setRelease reaches only the keyed
    // compressor.
    keyedCompressor.setAttack (3.0f);
    keyedCompressor.setRatio (8.0f);
    keyedCompressor.setKnee (6.0f);
    keyedCompressor.setThreshold (0.0f);
    keyedCompressor.setRelease (100.0f);

    limitingCompressor.setAttack (0.0f);
    limitingCompressor.setRelease (10.0f);
    limitingCompressor.setLimiting();
    limitingCompressor.setKnee (6.0f);
    limitingCompressor.setThreshold (0.0f);
}

void ControlModule::setEnabled (bool on)
{
    // While the flag is false, setEnabled (true) is dropped, so a general request cannot wake a
    // section whose own power is off.
    if (on != controlPower)
        return;

    MixableEffectBase::setEnabled (on);
    inputGain.setEnabled (on);
    loCut.setEnabled (on);
    hiCut.setEnabled (on);
    distortion.setEnabled (on);
    keyedCompressor.setEnabled (on);
    limitingCompressor.setEnabled (on);
}

void ControlModule::setPower (bool on)
{
    // The flag has to change first: going from off to on, setEnabled would otherwise compare with
    // the old false and return.
    controlPower = on;
    setEnabled (on);
}

void ControlModule::setInputGain (float dB)
{
    inputGain.processor.setGainLinear (levelToGain (dB));
}

void ControlModule::retune (HighOrderFilter& filter, float hz)
{
    // Skips the rebuild when nothing changed. The comparison is exact because the stored frequency
    // is a widened float or the initial 1000.0, so a first setLoCut (1000) does nothing.
    if (!std::isfinite (hz) || filter.frequency == (double)hz)
        return;
    filter.frequency = (double)hz;
    filter.updateSections();
}

void ControlModule::setLoCut (float hz)
{
    retune (loCut, hz);
}

void ControlModule::setHiCut (float hz)
{
    retune (hiCut, hz);
}

void ControlModule::setDrive (float percent)
{
    distortion.setDrive (percent);
}

void ControlModule::setDriveType (int type)
{
    // The three positions put the distortion's upper crossover at 2000 Hz, about 4899 Hz and 12000
    // Hz.
    switch (type)
    {
    case 0:
        distortion.setCrossoverPosition (0.0f);
        break;
    case 1:
        distortion.setCrossoverPosition (50.0f);
        break;
    case 2:
        distortion.setCrossoverPosition (100.0f);
        break;
    default:
        break;
    }
}

void ControlModule::setDistortionMix (float percent)
{
    distortion.setMix ((double)percent);
}

void ControlModule::setChop (float percent)
{
    if (!std::isfinite (percent))
        return;

    // At 75 % the keyed threshold is -27 dB, the limiting one -17 dB and the make-up 5 dB. Up to
    // about 61 % the make-up stays at 0 dB.
    const float keyedThreshold = -percent / 100.0f * 36.0f;
    keyedCompressor.setThreshold (keyedThreshold);

    const float limitThreshold = std::min (0.0f, keyedThreshold + 10.0f);
    limitingCompressor.setThreshold (limitThreshold);

    const float makeupDb = std::max (0.0f, -limitThreshold - 12.0f);
    outputGain.processor.setGainLinear (levelToGain (makeupDb));
}

void ControlModule::setRelease (float ms)
{
    keyedCompressor.setRelease (ms);
}

float ControlModule::getGainReduction() const noexcept
{
    // The compressors run in series, so their gains multiply and their decibels add: -4 and -2 dB
    // give -6 dB.
    return limitingCompressor.getGainReduction() + keyedCompressor.getGainReduction();
}

void ControlModule::runStage (quendrix::MixableEffectBase& stage, juce::AudioBuffer<float>& buffer)
{
    stage.process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

void ControlModule::preProcess (juce::AudioBuffer<float>& buffer)
{
    runStage (inputGain, buffer);
    MeterSource::update (buffer.getArrayOfReadPointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

void ControlModule::process (juce::AudioBuffer<float>& buffer)
{
    HighOrderFilter* cuts[] = {&loCut, &hiCut};
    HighOrderFilter::processInSeries (cuts, 2, buffer.getArrayOfWritePointers(), buffer.getNumChannels(),
                                      buffer.getNumSamples());
    runStage (distortion, buffer);

    // The key: a 400 Hz high-passed copy of the distorted signal.
    sideChainBuffer.makeCopyOf (buffer, true);
    runStage (sideChainFilter, sideChainBuffer);

    // The key must be copied and filtered before this stage runs, as the compressor receives only
    // a pointer to it.
    keyedCompressor.setSideChain (&sideChainBuffer);
    runStage (keyedCompressor, buffer);
    runStage (limitingCompressor, buffer);
    runStage (outputGain, buffer);
}

void ControlModule::prepare (const juce::dsp::ProcessSpec& spec)
{
    const double sr = spec.sampleRate;
    const int channels = (int)spec.numChannels, block = (int)spec.maximumBlockSize;

    inputGain.prepare (sr, channels, block);
    loCut.prepare (sr, channels, block);
    hiCut.prepare (sr, channels, block);
    distortion.prepare (sr, channels, block);
    keyedCompressor.prepare (sr, channels, block);
    outputGain.prepare (sr, channels, block);

    // Sized for the largest block here, so that the copy in process can reuse the memory. That
    // copy also shrinks the reported size to its block, which can make this test true at an
    // unchanged block size.
    if (sideChainBuffer.getNumChannels() != channels || sideChainBuffer.getNumSamples() != block)
        sideChainBuffer.setSize (channels, block);

    sideChainFilter.prepare (sr, channels, block);
    limitingCompressor.prepare (sr, channels, block);
}
