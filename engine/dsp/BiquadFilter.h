#pragma once

#include "engine/stage/MixableEffectBase.h"

#include <emmintrin.h>

/** One second-order recursive filter section, run as a stage. The coefficients come from a numbered design
    computed in double precision; the history is kept for two channels (channels beyond the second pass
    unchanged).

    Designs:
      0  first-order low-pass          2  first-order high-pass        3  second-order high-pass
      7  first-order low-pass, matched 8  second-order low-pass, matched
      12 low shelf                     13 high shelf
    Any other number leaves the coefficients as they are.

    Owners that change the design write `type` and call updateCoefficients(). Every design frequency is
    kept between minimumFrequency and nyquistFraction times the sample rate, so a corner above half the
    sample rate (a 20 kHz hi cut at 44.1 kHz and below) still gives a stable filter. */
class BiquadFilter : public quendrix::MixableEffectBase
{
public:
    using quendrix::MixableEffectBase::prepare;
    using quendrix::MixableEffectBase::process;

    BiquadFilter() = default;
    ~BiquadFilter() override = default;

    /** These store the value and redesign, unless the value is (approximately) the stored one. */
    void setFrequency (float hz);
    void setQ (double newQ);
    void setGain (float dB);

    /** Writes the design and the three values as the setters do (each kept when approximately the stored
        one), then redesigns once. */
    void setDesign (int newType, float hz, double newQ, float dB);

    /** Recomputes b0..a2 from type, frequency, designSampleRate, q and gainDb. */
    void updateCoefficients();

    /** Runs the block drivers of the sections in order on the channels (a cascade). Sections that would run
        fully wet are computed together in one pass over the block, both channels at once, with the same
        arithmetic as their own drivers; sections that are off are skipped; a section that is fading runs
        through its own driver. */
    static void processInSeries (BiquadFilter* const* sections, int numSections, float* const* channels,
                                 int numChannels, int numSamples);

    /** The most sections computed in one pass. */
    static constexpr int maxSectionsPerPass = 6;

    /** One section's recursion for two channels at once (lane 0 channel 0, lane 1 channel 1), sample by
        sample, with exactly the arithmetic of the section's own block path: double precision, the same
        operations in the same order, and a result that is not finite clearing that channel's history and
        leaving as silence. Loaded from a section, stepped, stored back; for loops that need each output
        before the next input, and for the fused cascades. */
    class PairStepper
    {
    public:
        using Pair = double __attribute__ ((vector_size (16)));

        PairStepper() = default;
        explicit PairStepper (const BiquadFilter& section) noexcept { load (section); }

        void load (const BiquadFilter& section) noexcept
        {
            b0 = Pair{section.b0, section.b0};
            b1 = Pair{section.b1, section.b1};
            b2 = Pair{section.b2, section.b2};
            a1 = Pair{section.a1, section.a1};
            a2 = Pair{section.a2, section.a2};
            x1 = Pair{section.xState[0][0], section.xState[1][0]};
            x2 = Pair{section.xState[0][1], section.xState[1][1]};
            y1 = Pair{section.yState[0][0], section.yState[1][0]};
            y2 = Pair{section.yState[0][1], section.yState[1][1]};
        }

        void store (BiquadFilter& section) const noexcept
        {
            for (int ch = 0; ch < 2; ++ch)
            {
                section.xState[ch][0] = x1[ch];
                section.xState[ch][1] = x2[ch];
                section.yState[ch][0] = y1[ch];
                section.yState[ch][1] = y2[ch];
            }
        }

        /** One sample of both channels; returns the unrounded results. With firstOrder (for a section whose
            b2 and a2 are 0) the terms of b2 and a2, which are zeros, are left out: the same results, but for
            the sign of an exact zero. */
        template <bool firstOrder = false> __attribute__ ((always_inline)) Pair step (Pair x) noexcept
        {
            Pair y;
            if constexpr (firstOrder)
                y = b0 * x + b1 * x1 - a1 * y1;
            else
                y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            const Pair spread = y - y; // 0 exactly where y is finite

            if (__builtin_expect (anyNotANumber (spread), 0))
            {
                // Drop the history of a channel whose result is not finite; that channel leaves as silence.
                using Mask = long long __attribute__ ((vector_size (16)));
                const Mask finite = spread == Pair{0.0, 0.0};
                const auto keep = [finite] (Pair v) { return (Pair)((Mask)v & finite); };
                x2 = keep (x1);
                x1 = keep (x);
                y2 = keep (y1);
                y1 = keep (y);
                return keep (y);
            }

            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }

        /** True when the section is of first order (b2 and a2 are 0). */
        bool isFirstOrder() const noexcept { return b2[0] == 0.0 && a2[0] == 0.0; }

        template <bool firstOrder = false> void step (float& left, float& right) noexcept
        {
            const Pair y = step<firstOrder> (Pair{(double)left, (double)right});
            left = (float)y[0];
            right = (float)y[1];
        }

    private:
        /** y - y is +0 for a finite y and NaN otherwise: one unordered compare tells them apart. */
        static bool anyNotANumber (Pair v) noexcept
        {
            return _mm_movemask_pd (_mm_cmpunord_pd ((__m128d)v, (__m128d)v)) != 0;
        }

        Pair b0{}, b1{}, b2{}, a1{}, a2{};
        Pair x1{}, x2{}, y1{}, y2{};
    };

    /** The highest design frequency as a fraction of the sample rate, and the lowest design frequency. */
    static constexpr double nyquistFraction = 0.49;
    static constexpr double minimumFrequency = 1.0;

    int type = 0;
    double frequency = 20.0;
    double designSampleRate = 44100.0;
    double q = 0.707;
    double gainDb = 0.0;

    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    double xState[2][2]{};
    double yState[2][2]{};

protected:
    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    float processSample (float x, int channel) override;

private:
    void filterChannel (float* samples, int numSamples, int channel) noexcept;

    /** How the block driver would run a block of this shape: plain (only filtering), off (nothing to do) or
        anything else (blend, or a shape the driver adjusts), for which the driver itself must run. */
    BlockPath directPathFor (int numChannels, int numSamples) const noexcept;

    /** Filters the channels through the sections in one pass; every section runs fully wet. */
    static void filterInOnePass (BiquadFilter* const* sections, int numSections, float* const* channels,
                                 int numChannels, int numSamples) noexcept;
};
