/*
 * Averages in place, with channel 0 as the accumulator that the other channels then copy.
 */
#include "engine/dsp/StereoToMono.h"

void StereoToMono::process (juce::AudioBuffer<float>& buffer)
{
    const int channels = buffer.getNumChannels();
    const int samples = buffer.getNumSamples();
    if (channels < 2)
        return;

    // Scaled before summing: 0.8 and 0.4 become 0.4 + 0.2 = 0.6.
    const float scale = 1.0f / (float)channels;
    for (int c = 0; c < channels; ++c)
        buffer.applyGain (c, 0, samples, scale);

    for (int c = 1; c < channels; ++c)
        buffer.addFrom (0, 0, buffer, c, 0, samples);

    for (int c = 1; c < channels; ++c)
        buffer.copyFrom (c, 0, buffer, 0, 0, samples);
}
