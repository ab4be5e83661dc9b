#include "engine/convolution/SmearConvolver.h"

#include "engine/stage/NoiseSource.h"

#include <algorithm>
#include <cmath>
#include <limits>

SmearConvolver::SmearConvolver()
{
    updateEnvelopeCoefficients();
}

float SmearConvolver::envelopeCoefficient (float ms) const noexcept
{
    return ms < 1.0e-3f ? 0.0f : (float)std::exp (envelopeExpFactor / ms);
}

void SmearConvolver::updateEnvelopeCoefficients() noexcept
{
    envelopeAttack = envelopeCoefficient (attackMs);
    envelopeRelease = envelopeCoefficient (getReleaseMs());
}

void SmearConvolver::setRelease (float percent)
{
    if (!std::isfinite (percent))
        return;
    releasePercent = percent;
    updateEnvelopeCoefficients();
}

void SmearConvolver::buildImpulseResponse (double sr)
{
    // Rates that are not positive, or beyond any real device, get an empty burst (silence).
    const int n = std::isfinite (sr) && sr > 0.0 && sr <= maximumSampleRate ? (int)(sr * 0.5) : 0;
    impulseResponse.setSize (2, n, false, false, true);

    // One noise source for both channels: channel 0 takes the first n values, channel 1 the next n.
    NoiseSource noise;
    noise.counter = 0;
    noise.seed = 0;

    for (int ch = 0; ch < 2; ++ch)
    {
        float* samples = impulseResponse.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
        {
            const float position = n > 1 ? (float)i / (float)(n - 1) : 0.0f;
            samples[i] = noise.next() * levelToGain (-6.0f - 94.0f * position);
        }
    }
}

void SmearConvolver::prepare (const juce::dsp::ProcessSpec& spec)
{
    // The burst depends on the rate alone: at the rate of the last prepare the convolver keeps what it built
    // and starts it again as a load of the same burst would.
    const bool sameBurst = responseRate == spec.sampleRate;
    if (!sameBurst)
        buildImpulseResponse (spec.sampleRate);

    // A new cut of the burst for the host's block size is a new load too.
    const bool sameCut = !convolver.setMaximumBlockSize ((int)spec.maximumBlockSize);
    convolver.prepare (spec.sampleRate, (int)spec.numChannels, (int)spec.maximumBlockSize);
    if (!sameBurst || !sameCut || !convolver.restartResponse())
        convolver.loadIr (impulseResponse);
    responseRate = spec.sampleRate;

    envelopeExpFactor = -2.0 * juce::MathConstants<double>::pi * 1000.0 / spec.sampleRate;
    updateEnvelopeCoefficients();
    envelope = 0.0f;

    inputPeak.assign ((size_t)std::max (1, (int)spec.maximumBlockSize), 0.0f);
}

void SmearConvolver::process (juce::AudioBuffer<float>& buffer)
{
    const int channels = buffer.getNumChannels();
    const int samples = buffer.getNumSamples();

    // A sample that is not finite would stay in the convolution for the burst's whole length: it is replaced
    // by silence before the convolution sees it. Then the loudest channel's magnitude, sample by sample.
    float* peak = inputPeak.data();
    std::fill (peak, peak + samples, 0.0f);
    for (int c = 0; c < channels; ++c)
    {
        float* data = buffer.getWritePointer (c);
        for (int j = 0; j < samples; ++j)
        {
            const float v = std::abs (data[j]) <= std::numeric_limits<float>::max() ? data[j] : 0.0f;
            data[j] = v;
            peak[j] = std::max (peak[j], std::abs (v));
        }
    }

    convolver.process (buffer.getArrayOfWritePointers(), channels, samples);

    if (channels <= 0)
        return;

    // One envelope follows that peak and shapes every channel; peak becomes the envelope, sample by sample.
    const float attack = envelopeAttack, release = envelopeRelease;
    float y = envelope;
    for (int j = 0; j < samples; ++j)
    {
        const float x = peak[j];
        y = x + (x > y ? attack : release) * (y - x);
        peak[j] = y;
    }
    envelope = y;

    for (int c = 0; c < channels; ++c)
    {
        float* out = buffer.getWritePointer (c);
        for (int j = 0; j < samples; ++j)
            out[j] *= peak[j];
    }
}
