#pragma once

#include "engine/stage/MixableEffectBase.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <vector>

/** Helpers for the tests of the audio stages: signals (mono or stereo), running a stage over them in blocks,
    and measuring levels and echoes in the result. */
namespace stagerig
{
using Signal = std::vector<float>;

struct Stereo
{
    Signal left, right;

    explicit Stereo (int length = 0) : left ((size_t)length, 0.0f), right ((size_t)length, 0.0f) {}

    int size() const { return (int)left.size(); }
    Signal& operator[] (int ch) { return ch == 0 ? left : right; }
    const Signal& operator[] (int ch) const { return ch == 0 ? left : right; }
};

/** Runs the stage in place over the signal, in blocks of blockSize samples. */
inline void run (quendrix::MixableEffectBase& stage, Stereo& s, int blockSize = 512, int numChannels = 2)
{
    for (int start = 0; start < s.size(); start += blockSize)
    {
        const int n = std::min (blockSize, s.size() - start);
        float* pointers[2]{s.left.data() + start, s.right.data() + start};
        stage.process (pointers, numChannels, n);
    }
}

/** Runs the stage over length samples of silence. */
inline void runSilence (quendrix::MixableEffectBase& stage, int length, int blockSize = 512)
{
    Stereo silence (length);
    run (stage, silence, blockSize);
}

inline Signal sine (double hz, double sampleRate, int length, float amplitude = 0.5f, double phase = 0.0)
{
    Signal s ((size_t)length);
    for (int i = 0; i < length; ++i)
        s[(size_t)i] =
            amplitude * (float)std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / sampleRate + phase);
    return s;
}

/** Uniform noise in [-amplitude, amplitude). */
inline Signal noise (int length, float amplitude, int seed)
{
    juce::Random random (seed);
    Signal s ((size_t)length);
    for (auto& v : s)
        v = (random.nextFloat() * 2.0f - 1.0f) * amplitude;
    return s;
}

inline double rms (const Signal& s, int from, int to)
{
    from = std::max (0, from);
    to = std::min ((int)s.size(), to);
    if (to <= from)
        return 0.0;
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double)s[(size_t)i] * s[(size_t)i];
    return std::sqrt (sum / (to - from));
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

inline double toDb (double ratio)
{
    return 20.0 * std::log10 (std::max (ratio, 1e-30));
}

inline bool allFinite (const Signal& s)
{
    return std::all_of (s.begin(), s.end(), [] (float v) { return std::isfinite (v); });
}

/** a - b, sample by sample. */
inline Signal difference (const Signal& a, const Signal& b)
{
    Signal d (a.size());
    for (size_t i = 0; i < a.size(); ++i)
        d[i] = a[i] - b[i];
    return d;
}

/** Normalised correlation of two signals over [from, to). */
inline double correlation (const Signal& a, const Signal& b, int from, int to)
{
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (int i = from; i < to; ++i)
    {
        ab += (double)a[(size_t)i] * b[(size_t)i];
        aa += (double)a[(size_t)i] * a[(size_t)i];
        bb += (double)b[(size_t)i] * b[(size_t)i];
    }
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt (aa * bb) : 0.0;
}

//==================================================================================================================
// Echoes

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
inline void runSilenceOn (quendrix::MixableEffectBase& stage, int numChannels, int length,
                          int blockSize = 512)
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

/** Sum of the samples in [centre - halfWidth, centre + halfWidth]: the low-frequency content of one echo,
    which the filters and the interpolator in the loop leave unchanged. */
inline double windowSum (const Signal& s, int centre, int halfWidth)
{
    double sum = 0.0;
    for (int i = std::max (0, centre - halfWidth); i <= std::min ((int)s.size() - 1, centre + halfWidth); ++i)
        sum += s[(size_t)i];
    return sum;
}
} // namespace stagerig
