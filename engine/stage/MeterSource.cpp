/*
 * Measures the peaks of a block's first two channels and publishes them as relaxed atomics, since
 * no other data depends on their order.
 */
#include "engine/stage/MeterSource.h"

#include <juce_audio_basics/juce_audio_basics.h>

float MeterSource::peakOf (const float* samples, int numSamples) noexcept
{
    if (samples == nullptr || numSamples <= 0)
        return 0.0f;
    const auto range = juce::FloatVectorOperations::findMinAndMax (samples, numSamples);
    // A range of -0.8 to 0.3 gives 0.8.
    return std::max (std::abs (range.getStart()), std::abs (range.getEnd()));
}

void MeterSource::update (const float* const* channels, int numChannels, int numSamples) noexcept
{
    // Without channels the previous levels stay.
    if (numChannels <= 0)
        return;
    const float first = peakOf (channels[0], numSamples);
    levels[0].store (first, std::memory_order_relaxed);
    levels[1].store (numChannels > 1 ? peakOf (channels[1], numSamples) : first, std::memory_order_relaxed);
}
