/*
 * Designs second-order filter sections and runs them over audio, alone or in series. The setters
 * and prepare store parameters and call updateCoefficients, which turns them into b0 to b2, a1 and
 * a2; the processing methods read those and carry the last two inputs and outputs of each of two
 * channels from block to block. Stereo blocks go through several sections in one loop, other
 * layouts through filterChannel, and both use the same history. processInSeries decides for each
 * section whether it can join such a loop or has to go through the mixing driver of its base
 * class.
 */
#include "engine/dsp/BiquadFilter.h"

#include <cmath>
#include <complex>

namespace
{
constexpr double pi = 3.14159265358979323846;

void clearChannel (double (&xs)[2], double (&ys)[2]) noexcept
{
    xs[0] = xs[1] = ys[0] = ys[1] = 0.0;
}
} // namespace

// A new frequency changes the coefficients but not the history, so a running filter goes on from
// its past samples.
void BiquadFilter::setFrequency (float hz)
{
    if (juce::approximatelyEqual (frequency, (double)hz))
        return;
    frequency = (double)hz;
    updateCoefficients();
}

void BiquadFilter::setQ (double newQ)
{
    if (juce::approximatelyEqual (q, newQ))
        return;
    q = newQ;
    updateCoefficients();
}

void BiquadFilter::setGain (float dB)
{
    if (juce::approximatelyEqual (gainDb, (double)dB))
        return;
    gainDb = (double)dB;
    updateCoefficients();
}

// Sets everything with one coefficient update, so no mixture of old and new parameters is ever
// designed. The update is unconditional because the type may have changed while the numbers stayed
// equal.
void BiquadFilter::setDesign (int newType, float hz, double newQ, float dB)
{
    type = newType;
    if (!juce::approximatelyEqual (frequency, (double)hz))
        frequency = (double)hz;
    if (!juce::approximatelyEqual (q, newQ))
        q = newQ;
    if (!juce::approximatelyEqual (gainDb, (double)dB))
        gainDb = (double)dB;
    updateCoefficients();
}

void BiquadFilter::updateCoefficients()
{
    // With an unusable parameter the previous coefficients stay in force. The stored parameters
    // keep the bad value, so each later update also stops here until it is replaced.
    if (!std::isfinite (frequency) || !std::isfinite (designSampleRate) || designSampleRate <= 0.0 ||
        !std::isfinite (q) || q <= 0.0 || !std::isfinite (gainDb))
        return;

    // The inner max keeps the upper limit from falling below the lower one at very low sample
    // rates, which std::clamp does not allow.
    const double hz = std::clamp (frequency, minimumFrequency,
                                  std::max (minimumFrequency, nyquistFraction * designSampleRate));
    // The frequency in radians per sample: a quarter of the sample rate gives pi / 2.
    const double w = 2.0 * pi * hz / designSampleRate;

    switch (type)
    {
    case 0:
    case 2:
    {
        // Single precision is part of the result here: computing in double would shift the
        // coefficients slightly. At w = pi / 2 gamma is about 0, so the low-pass becomes the
        // average of the current and the previous sample.
        const float theta = (float)w;
        const float gamma = std::cos (theta) / (1.0f + std::sin (theta));
        if (type == 0)
        {
            b0 = b1 = (1.0 - (double)gamma) * 0.5;
        }
        else
        {
            // Opposite b0 and b1 cancel a constant input. With the same gamma, this output and the
            // low-pass output add up to the input.
            b0 = (1.0 + (double)gamma) * 0.5;
            b1 = -b0;
        }
        a1 = -(double)gamma;
        // Written even though they are zero: an earlier second-order design may have left other
        // values.
        b2 = a2 = 0.0;
        break;
    }

    // A second-order high-pass: b0, b1 and b2 stand as 1, -2, 1, which blocks a constant input,
    // and the gain at half the sample rate is 1.
    case 3:
    {
        const float theta = (float)w;
        const float d = (float)(1.0 / q) * 0.5f * std::sin (theta);
        const float beta = 0.5f * (1.0f - d) / (1.0f + d);
        const float gamma = (0.5f + beta) * std::cos (theta);
        const float sum = 0.5f + beta + gamma;
        b0 = b2 = (double)(sum * 0.5f);
        b1 = -(double)sum;
        a1 = -2.0 * (double)gamma;
        a2 = 2.0 * (double)beta;
        break;
    }

    case 7:
    {
        // A first-order low-pass whose gain at half the sample rate is that of the analogue
        // filter, c, instead of zero. With the cutoff at a quarter of the sample rate, c = 2 /
        // sqrt (16 + 4), about 0.447, the analogue gain at twice the cutoff. The coefficients
        // below give gain 1 at zero frequency and c at the top.
        const double c = 2.0 / std::sqrt ((2.0 * pi / w) * (2.0 * pi / w) + 4.0);
        const double m = std::max (std::sqrt (c), std::sqrt (0.5));
        const double oneMinusM2 = 1.0 - m * m;
        const double t = std::tan (std::sqrt (oneMinusM2) * w / (2.0 * m));
        const double A = t * std::sqrt (std::max (0.0, (m * m - c * c) * oneMinusM2)) / oneMinusM2;
        b0 = (A + c) / (A + 1.0);
        b1 = (A - c) / (A + 1.0);
        a1 = (A - 1.0) / (A + 1.0);
        b2 = a2 = 0.0;
        break;
    }

    case 8:
    {
        // Poles by impulse invariance from the analogue prototype; zeros chosen so that the magnitude
        // matches the prototype at 0, pi/3 and 2pi/3 rad/sample.
        const double zeta = 1.0 / (2.0 * q);
        double na1;
        // From q = 0.5 up the poles are a complex pair (or meet) and the cosine form holds; below
        // it they are two real poles, and the root would be of a negative number.
        if (q >= 0.5)
        {
            na1 = -2.0 * std::exp (-zeta * w) * std::cos (std::sqrt (1.0 - zeta * zeta) * w);
        }
        else
        {
            const double s = std::sqrt (zeta * zeta - 1.0);
            na1 = -(std::exp (-(zeta + s) * w) + std::exp (-(zeta - s) * w));
        }
        const double na2 = std::exp (-w / q);

        const double w1 = pi / 3.0, w2 = 2.0 * pi / 3.0;
        const auto p1 = w * w / std::complex<double> (w * w - w1 * w1, w1 * w / q);
        const auto p2 = w * w / std::complex<double> (w * w - w2 * w2, w2 * w / q);

        // h0, h1 and h2 are the magnitudes the numerator must have at the three frequencies: the
        // prototype's gain times the denominator's magnitude there. At zero frequency the
        // prototype's gain is 1.
        const double h0 = std::abs (1.0 + na1 + na2);
        const double h1 =
            std::abs (p1) * std::sqrt (std::max (0.0, 1.0 + na1 - na2 + na1 * na1 + na1 * na2 + na2 * na2));
        const double h2 =
            std::abs (p2) * std::sqrt (std::max (0.0, 1.0 - na1 - na2 + na1 * na1 - na1 * na2 + na2 * na2));

        // Where the match has no real solution the root is taken as 0, which keeps the
        // coefficients finite. The gain at zero frequency stays 1 in that case too, since b0 is
        // what remains of h0.
        const double nb1 = (h0 - std::sqrt (std::max (0.0, h0 * h0 - 2.0 * h1 * h1 + 2.0 * h2 * h2))) / 2.0;
        const double nb2 =
            (3.0 * (h0 - nb1) -
             std::sqrt (std::max (0.0, 12.0 * h1 * h1 - 3.0 * h0 * h0 - 6.0 * h0 * nb1 - 3.0 * nb1 * nb1))) /
            6.0;
        b0 = h0 - nb1 - nb2;
        b1 = nb1;
        b2 = nb2;
        a1 = na1;
        a2 = na2;
        break;
    }

    case 12:
    case 13:
    {
        // A is the square root of the shelf's gain: 6 dB gives about 1.41, and the shelf reaches A
        // * A, about 2. Type 12 raises the low end and type 13 the high end, with gain 1 at the
        // other end. At 0 dB A is 1, numerator and denominator are equal, and the signal passes
        // unchanged.
        const double A = std::pow (10.0, gainDb / 40.0);
        // 1 / q acts as a bandwidth in octaves here, so a larger q gives a steeper shelf.
        const double alpha = std::sin (w) * std::sinh (0.5 * (double)std::log (2.0f) / q);
        const double r = 2.0 * std::sqrt (A) * alpha;
        const double C = std::cos (w);

        if (type == 12)
        {
            const double a0 = (A + 1.0) + (A - 1.0) * C + r;
            b0 = A * ((A + 1.0) - (A - 1.0) * C + r) / a0;
            b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * C) / a0;
            b2 = A * ((A + 1.0) - (A - 1.0) * C - r) / a0;
            a1 = -2.0 * ((A - 1.0) + (A + 1.0) * C) / a0;
            a2 = ((A + 1.0) + (A - 1.0) * C - r) / a0;
        }
        else
        {
            const double a0 = (A + 1.0) - (A - 1.0) * C + r;
            b0 = A * ((A + 1.0) + (A - 1.0) * C + r) / a0;
            b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * C) / a0;
            b2 = A * ((A + 1.0) + (A - 1.0) * C - r) / a0;
            a1 = 2.0 * ((A - 1.0) - (A + 1.0) * C) / a0;
            a2 = ((A + 1.0) - (A - 1.0) * C - r) / a0;
        }
        break;
    }

    // An unknown type keeps the coefficients of the last design.
    default:
        break;
    }
}

void BiquadFilter::prepare (const juce::dsp::ProcessSpec& spec)
{
    // The rate must be stored before the update, which derives w from it. The history is cleared
    // even when the update rejects the rate.
    designSampleRate = spec.sampleRate;
    updateCoefficients();
    for (int ch = 0; ch < 2; ++ch)
        clearChannel (xState[ch], yState[ch]);
}

// The history is worked on in locals and written back at the end. It keeps y in double precision,
// so the rounding of the stored sample does not feed back into the filter. The channel must be 0
// or 1.
void BiquadFilter::filterChannel (float* samples, int numSamples, int channel) noexcept
{
    double x1 = xState[channel][0], x2 = xState[channel][1];
    double y1 = yState[channel][0], y2 = yState[channel][1];

    for (int i = 0; i < numSamples; ++i)
    {
        const double x = (double)samples[i];
        double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;

        // A non-finite sample would poison the history for good: drop it and start again from silence.
        if (!std::isfinite (y))
        {
            x1 = x2 = y1 = y2 = 0.0;
            samples[i] = 0.0f;
            continue;
        }

        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        samples[i] = (float)y;
    }

    xState[channel][0] = x1;
    xState[channel][1] = x2;
    yState[channel][0] = y1;
    yState[channel][1] = y2;
}

// Runs the section directly, without asking for its block path as processInSeries does.
void BiquadFilter::process (juce::AudioBuffer<float>& buffer)
{
    BiquadFilter* self = this;
    filterInOnePass (&self, 1, buffer.getArrayOfWritePointers(), buffer.getNumChannels(),
                     buffer.getNumSamples());
}

//==================================================================================================================
namespace
{
using Pair = BiquadFilter::PairStepper::Pair;
using FloatPair = float __attribute__ ((vector_size (8)));

/** A section's output is stored as float: the next section reads the rounded value. */
inline Pair toFloatAndBack (Pair v) noexcept
{
    return __builtin_convertvector(__builtin_convertvector(v, FloatPair), Pair);
}

// Each sample passes through all N sections before the next one is read, with left and right side
// by side in one vector. N and firstOrder are fixed at compile time, so the loop does not test
// them for each sample.
template <int N, bool firstOrder>
void runPairOf (BiquadFilter::PairStepper* s, float* left, float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        Pair x{(double)left[i], (double)right[i]};
        for (int k = 0; k < N; ++k)
            x = toFloatAndBack (s[k].template step<firstOrder> (x));
        left[i] = (float)x[0];
        right[i] = (float)x[1];
    }
}

/** N sections in series over both channels, sample by sample: each section computes exactly what its own
    filterChannel computes, its output rounded to float before the next section reads it. Sections all of
    first order (the crossovers) skip their zero terms. */
template <int N>
void runPair (BiquadFilter* const* sections, float* left, float* right, int numSamples) noexcept
{
    BiquadFilter::PairStepper s[N];
    // One section of second order is enough to send the whole group through the full form.
    bool allFirstOrder = true;
    for (int k = 0; k < N; ++k)
    {
        s[k].load (*sections[k]);
        allFirstOrder = allFirstOrder && s[k].isFirstOrder();
    }

    if (allFirstOrder)
        runPairOf<N, true> (s, left, right, numSamples);
    else
        runPairOf<N, false> (s, left, right, numSamples);

    // The steppers hold the running history; without this the next block would start from the old
    // one.
    for (int k = 0; k < N; ++k)
        s[k].store (*sections[k]);
}
} // namespace

// Works in place, and a later group of sections reads what the earlier group wrote for the whole
// block. Block paths are not looked at: the caller has to pick sections that may run directly.
void BiquadFilter::filterInOnePass (BiquadFilter* const* sections, int numSections, float* const* channels,
                                    int numChannels, int numSamples) noexcept
{
    if (numSections <= 0 || numSamples <= 0)
        return;

    if (numChannels != 2)
    {
        // Only the first two channels are filtered; one channel runs section after section.
        for (int ch = 0; ch < std::min (2, numChannels); ++ch)
            for (int k = 0; k < numSections; ++k)
                sections[k]->filterChannel (channels[ch], numSamples, ch);
        return;
    }

    for (int start = 0; start < numSections; start += maxSectionsPerPass)
    {
        auto* const* part = sections + start;
        // Turns the run-time count into a template argument. The default case runs six sections,
        // so maxSectionsPerPass must not exceed six, or the sections past the sixth would be
        // skipped.
        switch (std::min (maxSectionsPerPass, numSections - start))
        {
        case 1:
            runPair<1> (part, channels[0], channels[1], numSamples);
            break;
        case 2:
            runPair<2> (part, channels[0], channels[1], numSamples);
            break;
        case 3:
            runPair<3> (part, channels[0], channels[1], numSamples);
            break;
        case 4:
            runPair<4> (part, channels[0], channels[1], numSamples);
            break;
        case 5:
            runPair<5> (part, channels[0], channels[1], numSamples);
            break;
        default:
            runPair<6> (part, channels[0], channels[1], numSamples);
            break;
        }
    }
}

// Answers blend for a block that does not fit what was prepared, including when nothing was
// prepared, and otherwise leaves the choice to nextBlockPath.
quendrix::MixableEffectBase::BlockPath BiquadFilter::directPathFor (int numChannels,
                                                                    int numSamples) const noexcept
{
    // Shapes the driver would adjust (slices, fewer channels) or skip go through the driver itself.
    if (getPreparedBlockSize() <= 0 || numChannels <= 0 || numChannels > getPreparedChannels() ||
        numSamples < 0 || numSamples > getPreparedBlockSize())
        return BlockPath::blend;
    return nextBlockPath();
}

// Gathers neighbouring plain sections into shared passes while keeping the order of the series.
// For plain, plain, blend, plain it runs a pass of two, then the driver, then a pass of one; an
// off section between two plain ones does not split their pass.
void BiquadFilter::processInSeries (BiquadFilter* const* sections, int numSections, float* const* channels,
                                    int numChannels, int numSamples)
{
    if (channels == nullptr)
        return;

    BiquadFilter* pass[maxSectionsPerPass];
    int passLength = 0;
    const auto flush = [&]
    {
        filterInOnePass (pass, passLength, channels, numChannels, numSamples);
        passLength = 0;
    };

    for (int k = 0; k < numSections; ++k)
    {
        auto* section = sections[k];
        switch (section->directPathFor (numChannels, numSamples))
        {
        case BlockPath::off:
            // The off path of a section only passes the block (it has no bypass processing or hooks).
            break;
        case BlockPath::plain:
            if (passLength == maxSectionsPerPass)
                flush();
            pass[passLength++] = section;
            break;
        case BlockPath::blend:
            // The sections gathered so far come earlier in the series, so their output must be in
            // the channels before this one reads them.
            flush();
            section->MixableEffectBase::process (channels, numChannels, numSamples);
            break;
        }
    }
    // Runs what is left after the last section; an empty pass returns at once.
    flush();
}

// Advances the same history as block processing by one sample. A channel without history gets its
// input back unchanged.
float BiquadFilter::processSample (float x, int channel)
{
    if (channel < 0 || channel > 1)
        return x;
    filterChannel (&x, 1, channel);
    return x;
}
