#include "engine/dsp/StereoSpreader.h"

#include <cmath>

void StereoSpreader::setAmount (float percent)
{
    if (!std::isfinite (percent))
        return;
    amountTarget = percent / 100.0f * 0.5f;
}

void StereoSpreader::prepare (const juce::dsp::ProcessSpec& spec)
{
    lineChannels = (int)spec.numChannels;
    delayLines.resize ((size_t)lineChannels);
    for (auto& line : delayLines)
        line.setMaximumDelayInSamples ((int)std::ceil (spec.sampleRate * 0.05));
    amountSmoother.prepare (spec);
}

void StereoSpreader::process (juce::AudioBuffer<float>& buffer)
{
    const int channels = std::min (buffer.getNumChannels(), lineChannels);
    const int samples = buffer.getNumSamples();
    const auto delaySamples = (float)(sampleRate * 0.001 * (double)delayMs);

    for (int c = 0; c < channels; ++c)
        delayLines[(size_t)c].setDelay (delaySamples);

    // One sample of a channel at amount s: the right channel takes the delayed copy inverted.
    const float target = amountTarget;
    const auto spreadBy = [] (LinearDelayLine& line, float& sample, float s, float sign)
    {
        const float x = sample;
        line.pushSample (x);
        const float d = line.popSample();
        sample = (1.0f - s) * x + sign * s * d;
    };
    const auto spread = [target, spreadBy] (LinearDelayLine& line, EnvelopeFollower::Channel& smoother,
                                            float& sample, float sign)
    { spreadBy (line, sample, smoother.process (target), sign); };

    // Both channels of a stereo block in one pass, so that their smoothers' recursions overlap.
    if (channels == 2)
    {
        float* left = buffer.getWritePointer (0);
        float* right = buffer.getWritePointer (1);
        auto s0 = amountSmoother.channel (0), s1 = amountSmoother.channel (1);
        // A smoother whose next step leaves it where it is (on the amount, or as close as its steps get)
        // stays there exactly: its recursion can be left out of the loop.
        float v0 = 0.0f, v1 = 0.0f;
        if (s0.holdsAt (target, v0) && s1.holdsAt (target, v1))
        {
            for (int i = 0; i < samples; ++i)
            {
                spreadBy (delayLines[0], left[i], v0, 1.0f);
                spreadBy (delayLines[1], right[i], v1, -1.0f);
            }
            return;
        }

        for (int i = 0; i < samples; ++i)
        {
            spread (delayLines[0], s0, left[i], 1.0f);
            spread (delayLines[1], s1, right[i], -1.0f);
        }
        amountSmoother.store (s0, 0);
        amountSmoother.store (s1, 1);
        return;
    }

    for (int c = 0; c < channels; ++c)
    {
        float* data = buffer.getWritePointer (c);
        auto smoother = amountSmoother.channel (c);
        for (int i = 0; i < samples; ++i)
            spread (delayLines[(size_t)c], smoother, data[i], c == 0 ? 1.0f : -1.0f);
        amountSmoother.store (smoother, c);
    }
}
