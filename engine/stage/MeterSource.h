#pragma once

#include <atomic>

/** Secondary base of the modules: the peak of channel 0 and channel 1 of the module's last block, measured
    after its input gain. Written by the audio thread once per block, read by the editor's meters. */
class MeterSource
{
public:
    virtual ~MeterSource() = default;

    /** Stores the largest magnitude of each channel (channel 0's value again for a single channel). */
    void update (const float* const* channels, int numChannels, int numSamples) noexcept;

    float getLevel (int index) const noexcept
    {
        return index >= 0 && index < 2 ? levels[index].load (std::memory_order_relaxed) : 0.0f;
    }

    /** The largest magnitude of a channel's samples, 0 for an empty block. */
    static float peakOf (const float* samples, int numSamples) noexcept;

protected:
    std::atomic<float> levels[2]{0.0f, 0.0f};
};
