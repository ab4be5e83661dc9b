#pragma once

#include "engine/stage/MixableEffectBase.h"

#include <algorithm>
#include <cmath>
#include <vector>

/** Small helpers for the delay and vibrato tests: run a stage over whole signals block by block, and find
    and measure echoes in the result. */
namespace delaytest
{
using Signal = std::vector<float>;

/** Runs the stage over the channels (1 or 2, equally long) in place, in blocks of blockSize samples. */
inline void run (quendrix::MixableEffectBase& stage, std::vector<Signal*> channels, int blockSize)
{
    const int length = (int)channels.front()->size();
    std::vector<float*> pointers (channels.size());

    for (int start = 0; start < length; start += blockSize)
    {
        const int n = std::min (blockSize, length - start);
        for (size_t ch = 0; ch < channels.size(); ++ch)
            pointers[ch] = channels[ch]->data() + start;
        stage.process (pointers.data(), (int)pointers.size(), n);
    }
}

/** Runs the stage over `length` samples of silence on `numChannels` channels. */
inline void runSilence (quendrix::MixableEffectBase& stage, int numChannels, int length, int blockSize = 512)
{
    Signal left ((size_t)length, 0.0f), right ((size_t)length, 0.0f);
    if (numChannels == 1)
        run (stage, {&left}, blockSize);
    else
        run (stage, {&left, &right}, blockSize);
}

/** Index of the largest magnitude in [from, to). */
inline int peakIndex (const Signal& s, int from, int to)
{
    from = std::max (0, from);
    to = std::min ((int)s.size(), to);
    int best = from;
    for (int i = from; i < to; ++i)
        if (std::abs (s[(size_t)i]) > std::abs (s[(size_t)best]))
            best = i;
    return best;
}

inline float maxAbs (const Signal& s, int from, int to)
{
    from = std::max (0, from);
    to = std::min ((int)s.size(), to);
    float m = 0.0f;
    for (int i = from; i < to; ++i)
        m = std::max (m, std::abs (s[(size_t)i]));
    return m;
}

/** Sum of the samples in [centre - halfWidth, centre + halfWidth]: the low-frequency content of one echo,
    which the filters and the interpolator in the loop leave unchanged. */
inline double windowSum (const Signal& s, int centre, int halfWidth)
{
    double sum = 0.0;
    for (int i = std::max (0, centre - halfWidth); i <= std::min ((int)s.size() - 1, centre + halfWidth); ++i)
        sum += s[(size_t)i];
    return sum;
}

inline bool allFinite (const Signal& s)
{
    return std::all_of (s.begin(), s.end(), [] (float v) { return std::isfinite (v); });
}
} // namespace delaytest
