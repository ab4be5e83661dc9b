#pragma once

// Signals and measurements shared by the control-section tests.

#include "engine/stage/MixableEffectBase.h"

#include <cmath>
#include <vector>

namespace controltest
{
constexpr double pi = 3.14159265358979323846;

/** A stereo (or mono) buffer holding the same sine on every channel. */
inline juce::AudioBuffer<float> sineBuffer (double hz, double sampleRate, int numSamples,
                                            float amplitude = 1.0f, int numChannels = 2)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        const float v = amplitude * (float)std::sin (2.0 * pi * hz * i / sampleRate);
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.setSample (ch, i, v);
    }
    return buffer;
}

/** Runs a prepared stage over the whole buffer in blocks of blockSize samples. */
inline void runInBlocks (quendrix::MixableEffectBase& stage, juce::AudioBuffer<float>& buffer, int blockSize)
{
    float* channels[8]{};
    const int numChannels = std::min (8, buffer.getNumChannels());
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const int n = std::min (blockSize, buffer.getNumSamples() - start);
        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch] = buffer.getWritePointer (ch) + start;
        stage.process (channels, numChannels, n);
    }
}

/** Amplitude of the component at hz in samples [start, start + length), by a least-squares fit of a sine,
    a cosine and an offset. Exact for a steady sinusoid whatever the number of cycles in the window. */
inline double toneAmplitude (const float* x, int start, int length, double hz, double sampleRate)
{
    double ss = 0, sc = 0, cc = 0, s1 = 0, c1 = 0, n = 0, xs = 0, xc = 0, x1 = 0;
    for (int i = start; i < start + length; ++i)
    {
        const double ph = 2.0 * pi * hz * i / sampleRate;
        const double s = std::sin (ph), c = std::cos (ph), v = x[i];
        ss += s * s, sc += s * c, cc += c * c, s1 += s, c1 += c, n += 1;
        xs += v * s, xc += v * c, x1 += v;
    }
    // Solve the 3x3 normal equations [ss sc s1; sc cc c1; s1 c1 n] [a b d] = [xs xc x1] by Cramer's rule.
    auto det3 = [] (double a, double b, double c, double d, double e, double f, double g, double h, double k)
    { return a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g); };
    const double D = det3 (ss, sc, s1, sc, cc, c1, s1, c1, n);
    const double a = det3 (xs, sc, s1, xc, cc, c1, x1, c1, n) / D;
    const double b = det3 (ss, xs, s1, sc, xc, c1, s1, x1, n) / D;
    return std::sqrt (a * a + b * b);
}

inline double toDb (double gain)
{
    return 20.0 * std::log10 (std::max (gain, 1e-12));
}

/** Largest magnitude over all channels and samples from start on. */
inline float peakFrom (const juce::AudioBuffer<float>& buffer, int start)
{
    float peak = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = start; i < buffer.getNumSamples(); ++i)
            peak = std::max (peak, std::abs (buffer.getSample (ch, i)));
    return peak;
}

inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}

/** Deterministic white noise in [-amplitude, amplitude). */
inline juce::AudioBuffer<float> noiseBuffer (int numSamples, float amplitude, int numChannels = 2,
                                             juce::int64 seed = 1234)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}
} // namespace controltest
