#include "engine/dsp/VibratoSplitter.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float fullCycle = 6.2831855f;
}

VibratoSplitter::VibratoSplitter()
{
    updatePhaseIncrements();
}

void VibratoSplitter::setRate (float hz)
{
    if (!std::isfinite (hz) || hz < 0.0f)
        return;

    rateHz = hz;
    updatePhaseIncrements();
}

void VibratoSplitter::setDepth (float percent)
{
    if (!std::isfinite (percent))
        return;
    depth = std::clamp (percent, 0.0f, 100.0f) / 100.0f;
}

void VibratoSplitter::updatePhaseIncrements() noexcept
{
    // Radians per sample at the current sample rate; a rate at or above half the sample rate is held there.
    if (!std::isfinite (sampleRate) || sampleRate <= 0.0)
    {
        phaseIncrement[0] = phaseIncrement[1] = 0.0f;
        return;
    }
    const double hz = std::min ((double)rateHz, sampleRate * 0.5);
    const auto increment = (float)(juce::MathConstants<double>::twoPi * hz / sampleRate);
    phaseIncrement[0] = increment;
    phaseIncrement[1] = increment;
}

void VibratoSplitter::prepare (const juce::dsp::ProcessSpec& spec)
{
    lineChannels = std::clamp ((int)spec.numChannels, 1, 2);

    const double longest = std::ceil (spec.sampleRate * 0.001 * 7.0);
    for (auto& line : delayLines)
        line.setMaximumDelayInSamples (std::isfinite (longest) && longest > 0.0 ? (int)longest : 0);

    maxDelaySamples = std::max (0.0f, (float)(spec.sampleRate * maxDelaySeconds));
    phase[0] = juce::MathConstants<float>::halfPi;
    phase[1] = 0.0f;

    // The rate is in Hz, so the sweep follows the new sample rate.
    updatePhaseIncrements();
}

void VibratoSplitter::process (juce::AudioBuffer<float>& buffer)
{
    const int numChannels = std::min (buffer.getNumChannels(), lineChannels);
    const int numSamples = buffer.getNumSamples();
    const float sweep = maxDelaySamples * depth;
    const auto longest = (float)delayLines[0].getMaximumDelayInSamples();

    if (numChannels <= 0)
        return;

    // In chunks: the sweep's taps first (their sines and divisions do not wait on the lines), then the
    // samples through the lines, both channels in one pass so that their interpolators' recursions overlap.
    constexpr int chunk = 64;
    ThiranDelayLine::Tap taps[2][chunk];
    float* samples[2] = {buffer.getWritePointer (0), numChannels > 1 ? buffer.getWritePointer (1) : nullptr};

    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = std::min (chunk, numSamples - start);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto& line = delayLines[ch];
            float p = phase[ch];
            const float increment = phaseIncrement[ch];
            float delays[chunk];
            for (int i = 0; i < n; ++i)
            {
                const float d = (std::sin (p) * 0.5f + 0.5f) * sweep;
                delays[i] = std::clamp (d, 0.0f, longest);

                p += increment;
                if (p > fullCycle)
                    p -= fullCycle;
            }
            phase[ch] = p;
            line.tapsFor (delays, taps[ch], n);
        }

        // A non-finite sample would stay in the interpolator's state; it is taken as silence.
        float* left = samples[0] + start;
        if (numChannels == 1)
        {
            for (int i = 0; i < n; ++i)
            {
                delayLines[0].pushSample (std::isfinite (left[i]) ? left[i] : 0.0f);
                left[i] = delayLines[0].popSample (taps[0][i]);
            }
            continue;
        }

        float* right = samples[1] + start;
        ThiranDelayLine::pushAndPopSamples (delayLines[0], left, taps[0], left, delayLines[1], right, taps[1],
                                            right, n);
    }
}
