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
    {
        float* data = buffer.getWritePointer (c);
        const float sign = c == 0 ? 1.0f : -1.0f;
        auto& line = delayLines[(size_t)c];
        line.setDelay (delaySamples);

        for (int i = 0; i < samples; ++i)
        {
            const float x = data[i];
            line.pushSample (x);
            const float d = line.popSample();
            const float s = amountSmoother.process (amountTarget, c);
            data[i] = (1.0f - s) * x + sign * s * d;
        }
    }
}
