#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

/** One-channel fractional delay lines for the delay, vibrato and spreader stages. They compute exactly what
    JUCE's juce::dsp::DelayLine computes for one channel (the same positions, the same single-precision
    arithmetic, so the same samples), without its per-sample remainder operations, and a pop that asks for
    the delay of the pop before reuses its interpolation values.

    Like JUCE's, a line of maximum delay D holds D + 1 samples (at least 4); a push writes the newest sample;
    a pop with delay d reads the samples d (and d + 1) pushes back, so a pop right after a push with delay 0
    returns the sample just pushed. Sizing allocates; push and pop never do. */
template <bool thiran> class FractionalDelayLine
{
public:
    /** Sizes the line for delays up to maxDelayInSamples and clears it (allocates). */
    void setMaximumDelayInSamples (int maxDelayInSamples)
    {
        totalSize = std::max (4, maxDelayInSamples + 1);
        // Every slot is written here, so the memory is really there before the audio thread first uses it.
        buffer.assign ((size_t)totalSize, 0.0f);
        reset();
    }

    int getMaximumDelayInSamples() const noexcept { return totalSize - 1; }

    /** Empties the line (allocates nothing). */
    void reset() noexcept
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        writePos = readPos = 0;
        v = 0.0f;
    }

    void pushSample (float sample) noexcept
    {
        buffer[(size_t)writePos] = sample;
        writePos = writePos == 0 ? totalSize - 1 : writePos - 1;
    }

    /** Where a pop reads for a delay: the whole and fractional part of the delay, and the interpolation
        coefficient (Thiran). */
    struct Tap
    {
        int delayInt = 0;
        float delayFrac = 0.0f;
        float alpha = 0.0f;
    };

    /** The tap for a delay in samples, limited to [0, maximum], as setDelay computes it; so that a block's
        taps can be worked out before its samples run through the line. */
    Tap tapFor (float delayInSamples) const noexcept
    {
        Tap t;
        const auto upperLimit = (float)getMaximumDelayInSamples();
        const float delay = std::min (std::max (delayInSamples, 0.0f), upperLimit);
        t.delayInt = static_cast<int> (std::floor (delay));
        t.delayFrac = delay - (float)t.delayInt;

        if constexpr (thiran)
        {
            if (t.delayFrac < 0.618f && t.delayInt >= 1)
            {
                t.delayFrac++;
                t.delayInt--;
            }
            t.alpha = (1 - t.delayFrac) / (1 + t.delayFrac);
        }
        return t;
    }

    /** tapFor of n delays, four at a time with the same single-precision operations (so the same taps). */
    void tapsFor (const float* delays, Tap* taps, int n) const noexcept
    {
        using Float4 = float __attribute__ ((vector_size (16)));
        using Int4 = int __attribute__ ((vector_size (16)));
        const auto upperLimit = (float)getMaximumDelayInSamples();

        int i = 0;
        for (; i + 4 <= n; i += 4)
        {
            Float4 d;
            std::memcpy (&d, delays + i, sizeof (d));
            d = d < 0.0f ? Float4{} : d;                    // std::max (d, 0)
            d = upperLimit < d ? Float4{} + upperLimit : d; // std::min (d, upper)

            // The delay is not negative here, so its floor is its truncation.
            Int4 whole = __builtin_convertvector(d, Int4);
            Float4 frac = d - __builtin_convertvector(whole, Float4);
            Float4 coefficient{};
            if constexpr (thiran)
            {
                const Int4 shift = (frac < 0.618f) & (whole >= 1);
                frac = shift ? frac + 1.0f : frac;
                whole = shift ? whole - 1 : whole;
                coefficient = (1.0f - frac) / (1.0f + frac);
            }
            for (int k = 0; k < 4; ++k)
                taps[i + k] = Tap{whole[k], frac[k], coefficient[k]};
        }
        for (; i < n; ++i)
            taps[i] = tapFor (delays[i]);
    }

    /** Sets the delay in samples, limited to [0, maximum]. */
    void setDelay (float newDelayInSamples) noexcept
    {
        if (newDelayInSamples == requested)
            return;
        requested = newDelayInSamples;
        const auto t = tapFor (newDelayInSamples);
        delayInt = t.delayInt;
        delayFrac = t.delayFrac;
        alpha = t.alpha;
    }

    /** The interpolated sample at a tap (from tapFor); moves the read position on. The line's own delay is
        left as it was. */
    float popSample (const Tap& t) noexcept { return pop (t.delayInt, t.delayFrac, t.alpha); }

    /** popSample at each of n taps of two lines, the two lines' samples interleaved: the same results as the
        two lines' popSample calls in turn, with the read positions and interpolator states held locally. */
    static void popSamples (FractionalDelayLine& a, const Tap* tapsA, float* outA, FractionalDelayLine& b,
                            const Tap* tapsB, float* outB, int n) noexcept
    {
        Reader ra (a), rb (b);
        for (int i = 0; i < n; ++i)
        {
            outA[i] = ra.pop (tapsA[i]);
            outB[i] = rb.pop (tapsB[i]);
        }
        ra.storeTo (a);
        rb.storeTo (b);
    }

    /** For each of n samples of two lines: pushSample of the input (a non-finite one as silence), then
        popSample at the sample's tap; the two lines' samples interleaved, positions and interpolator states
        held locally. The same results as those calls in turn. in and out may be the same array. */
    static void pushAndPopSamples (FractionalDelayLine& a, const float* inA, const Tap* tapsA, float* outA,
                                   FractionalDelayLine& b, const float* inB, const Tap* tapsB, float* outB,
                                   int n) noexcept
    {
        Reader ra (a), rb (b);
        int writeA = a.writePos, writeB = b.writePos;
        for (int i = 0; i < n; ++i)
        {
            const float xa = inA[i], xb = inB[i];
            a.buffer[(size_t)writeA] = std::isfinite (xa) ? xa : 0.0f;
            writeA = writeA == 0 ? a.totalSize - 1 : writeA - 1;
            b.buffer[(size_t)writeB] = std::isfinite (xb) ? xb : 0.0f;
            writeB = writeB == 0 ? b.totalSize - 1 : writeB - 1;
            outA[i] = ra.pop (tapsA[i]);
            outB[i] = rb.pop (tapsB[i]);
        }
        a.writePos = writeA;
        b.writePos = writeB;
        ra.storeTo (a);
        rb.storeTo (b);
    }

    /** The interpolated sample at the current delay; moves the read position on. */
    float popSample() noexcept { return pop (delayInt, delayFrac, alpha); }

    float popSample (float delayInSamples) noexcept
    {
        setDelay (delayInSamples);
        return popSample();
    }

private:
    /** A line's read position and interpolator state in locals, for runs of pops. */
    struct Reader
    {
        explicit Reader (const FractionalDelayLine& line) noexcept
            : buffer (line.buffer.data()), totalSize (line.totalSize), readPos (line.readPos), v (line.v)
        {
        }

        float pop (const Tap& t) noexcept
        {
            int index1 = readPos + t.delayInt;
            int index2 = index1 + 1;
            if (index2 >= totalSize)
            {
                index1 = index1 >= totalSize ? index1 - totalSize : index1;
                index2 -= totalSize;
            }

            const float value1 = buffer[(size_t)index1];
            const float value2 = buffer[(size_t)index2];

            float result;
            if constexpr (thiran)
            {
                result = t.delayFrac == 0 ? value1 : value2 + t.alpha * (value1 - v);
                v = result;
            }
            else
            {
                result = value1 + t.delayFrac * (value2 - value1);
            }

            readPos = readPos == 0 ? totalSize - 1 : readPos - 1;
            return result;
        }

        void storeTo (FractionalDelayLine& line) const noexcept
        {
            line.readPos = readPos;
            line.v = v;
        }

        const float* buffer;
        int totalSize, readPos;
        float v;
    };

    float pop (int delayInt, float delayFrac, float alpha) noexcept
    {
        Reader reader (*this);
        const float result = reader.pop (Tap{delayInt, delayFrac, alpha});
        reader.storeTo (*this);
        return result;
    }

    std::vector<float> buffer = std::vector<float> (4, 0.0f);
    int totalSize = 4;
    int writePos = 0, readPos = 0;
    int delayInt = 0;
    float delayFrac = 0.0f;
    float alpha = 0.0f;
    float v = 0.0f;
    float requested = std::numeric_limits<float>::quiet_NaN(); // the last delay asked for
};

using ThiranDelayLine = FractionalDelayLine<true>;
using LinearDelayLine = FractionalDelayLine<false>;
