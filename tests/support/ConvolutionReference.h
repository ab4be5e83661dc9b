#pragma once

// Helpers for the convolution tests: direct (time-domain) convolution in double precision, deterministic test
// signals and the error measure the tests compare against.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace convtest
{
/** Deterministic uniform noise in [-1, 1). */
class TestNoise
{
public:
    explicit TestNoise (std::uint32_t seed) : state (seed * 2654435761u + 12345u) {}

    float next()
    {
        state = state * 1664525u + 1013904223u;
        return (float)((double)(state >> 8) / (double)(1u << 24) * 2.0 - 1.0);
    }

private:
    std::uint32_t state;
};

/** A noise response that decays by 40 dB over its length, never below the kit's trim threshold at its end. */
inline std::vector<float> decayingNoise (std::size_t length, std::uint32_t seed)
{
    TestNoise noise (seed);
    std::vector<float> ir (length);
    for (std::size_t i = 0; i < length; ++i)
    {
        const double fade = std::pow (0.01, (double)i / (double)std::max<std::size_t> (1, length));
        ir[i] = (float)(noise.next() * fade);
    }
    if (length > 0)
        ir[length - 1] = 0.01f; // keeps the full length through the trim
    return ir;
}

/** Input that is silent except for noise bursts of burstLength samples starting at the given positions. */
inline std::vector<float> burstInput (std::size_t length, const std::vector<std::size_t>& starts,
                                      std::size_t burstLength, std::uint32_t seed)
{
    TestNoise noise (seed);
    std::vector<float> x (length, 0.0f);
    for (auto start : starts)
        for (std::size_t i = start; i < std::min (length, start + burstLength); ++i)
            x[i] = noise.next();
    return x;
}

/** y[n] = sum_k x[k] h[n - k] for n < outputLength, skipping zero input samples. */
inline std::vector<double> directConvolution (const std::vector<float>& x, const std::vector<float>& h,
                                              std::size_t outputLength)
{
    std::vector<double> y (outputLength, 0.0);
    for (std::size_t k = 0; k < x.size() && k < outputLength; ++k)
    {
        if (x[k] == 0.0f)
            continue;
        const double xk = x[k];
        const std::size_t end = std::min (h.size(), outputLength - k);
        for (std::size_t j = 0; j < end; ++j)
            y[k + j] += xk * (double)h[j];
    }
    return y;
}

/** The largest deviation from the reference relative to the reference's peak; the absolute deviation when the
    reference is silent. Non-finite output gives infinity. */
inline double relativeError (const std::vector<float>& y, const std::vector<double>& reference)
{
    double peak = 0.0, worst = 0.0;
    for (std::size_t i = 0; i < reference.size(); ++i)
    {
        peak = std::max (peak, std::abs (reference[i]));
        const double v = i < y.size() ? (double)y[i] : 0.0;
        if (!std::isfinite (v))
            return INFINITY;
        worst = std::max (worst, std::abs (v - reference[i]));
    }
    return peak > 0.0 ? worst / peak : worst;
}

/** Call lengths of the "varying" pattern, including empty calls and calls across every block boundary. */
inline const std::vector<std::size_t>& varyingCallLengths()
{
    static const std::vector<std::size_t> lengths{0,    1,    7,    300, 511,  512,  513, 0,
                                                  2047, 2048, 2049, 3,   4096, 5000, 100, 64};
    return lengths;
}

/** Runs process over the whole input in calls of callLength samples (0: the varying pattern). The output
    starts as NaN, so a convolver that adds to it instead of writing shows. */
template <typename Convolver>
std::vector<float> runInCalls (Convolver& convolver, const std::vector<float>& x, std::size_t callLength)
{
    std::vector<float> y (x.size(), NAN);
    std::size_t pos = 0, call = 0;
    while (pos < x.size())
    {
        std::size_t n =
            callLength > 0 ? callLength : varyingCallLengths()[call++ % varyingCallLengths().size()];
        n = std::min (n, x.size() - pos);
        convolver.process (x.data() + pos, y.data() + pos, n);
        pos += n;
    }
    return y;
}
} // namespace convtest
