#include "engine/dsp/TarvolyDistortion.h"

#include <cmath>

namespace
{
// ((e^x - 1) x 3.718281828459045 / (e^x + 1)) x 1.718281828459045 x 0.462, written with tanh so that it
// cannot overflow for large inputs: (e^x - 1) / (e^x + 1) = tanh(x / 2).
constexpr double softClipScale = 3.718281828459045 * 1.718281828459045 * 0.462;
} // namespace

TarvolyDistortion::TarvolyDistortion()
{
    inputSplitter.setCrossover (600.0f);
    dryInputSplitter.setCrossover (600.0f);
    // The make-up gain stays at 0 (and jumps, without a ramp) until setDrive gives it a value.
    makeupGain.processor.setRampDurationSeconds (0.0);
    makeupGain.processor.setGainLinear (0.0f);
}

double TarvolyDistortion::softClipCurve (double x) noexcept
{
    return softClipScale * std::tanh (x * 0.5);
}

void TarvolyDistortion::setDrive (float percent)
{
    if (!std::isfinite (percent))
        return;
    percent = juce::jlimit (0.0f, 100.0f, percent);

    const float driveDb = driveMinDb + (driveMaxDb - driveMinDb) * percent / 100.0f;
    driveGain = (double)levelToGain (driveDb);

    const float makeupDb = -12.0f * std::sqrt (percent / 100.0f);
    makeupGain.processor.setGainLinear (levelToGain (makeupDb));
}

void TarvolyDistortion::setCrossoverPosition (float percent)
{
    if (!std::isfinite (percent))
        return;
    const float hz = bandMinHz * std::pow (2.0f, std::log2 (bandMaxHz / bandMinHz) * percent / 100.0f);
    outputSplitter.setCrossover (hz);
    dryOutputSplitter.setCrossover (hz);
}

void TarvolyDistortion::prepare (const juce::dsp::ProcessSpec& spec)
{
    inputSplitter.prepare (spec);
    outputSplitter.prepare (spec);
    dryInputSplitter.prepare (spec);
    dryOutputSplitter.prepare (spec);
    makeupGain.prepare (spec.sampleRate, (int)spec.numChannels, (int)spec.maximumBlockSize);
}

void TarvolyDistortion::process (juce::AudioBuffer<float>& buffer)
{
    inputSplitter.split (buffer);
    buffer.makeCopyOf (inputSplitter.getBand (1), true);

    const int numChannels = buffer.getNumChannels(), numSamples = buffer.getNumSamples();

    if (!buffer.hasBeenCleared())
    {
        const double gain = driveGain;
        const double normalise = std::tanh (gain);
        const double scale = normalise != 0.0 ? 1.0 / normalise : 0.0;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* x = buffer.getWritePointer (ch);
            for (int i = 0; i < numSamples; ++i)
                x[i] = (float)(std::tanh (softClipCurve ((double)x[i]) * gain) * scale);
        }
    }

    outputSplitter.split (buffer);
    buffer.makeCopyOf (outputSplitter.getBand (0), true);

    if (!buffer.hasBeenCleared())
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* x = buffer.getWritePointer (ch);
            for (int i = 0; i < numSamples; ++i)
                x[i] = (float)softClipCurve (0.5 * (double)x[i]);
        }
    }

    makeupGain.process (buffer.getArrayOfWritePointers(), numChannels, numSamples);
}

void TarvolyDistortion::processBypassed (juce::AudioBuffer<float>& buffer)
{
    dryInputSplitter.split (buffer);
    dryInputSplitter.recombine (buffer);
    dryOutputSplitter.split (buffer);
    dryOutputSplitter.recombine (buffer);
}
