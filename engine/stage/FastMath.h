#pragma once

#include <cstring>

/** Single-precision functions for blocks of samples, written once for a float and for Float4 (four floats
    in one SSE register, GCC's vector extension) with the same operations in the same order, so that a block
    gives the same values whichever way it is cut. Branch-free, so the Float4 forms need no masks. */
namespace fastmath
{
using Float4 = float __attribute__ ((vector_size (16)));

inline Float4 load4 (const float* p) noexcept
{
    Float4 v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

inline void store4 (float* p, Float4 v) noexcept
{
    std::memcpy (p, &v, sizeof (v));
}

/** The hyperbolic tangent from a rational approximation. Over every finite float input its result lies
    within 4.2e-7 of the exact value (below -127 dB); inputs beyond +-7.9053 give +-1 (the nearest float to
    tanh there) and NaN stays NaN. */
template <typename T> inline T tanh (T x) noexcept
{
    constexpr float limit = 7.90531110763549805f;
    T clamped = x < -limit ? T{} - limit : x; // a comparison with NaN is false: NaN passes through
    clamped = clamped > limit ? T{} + limit : clamped;
    const T x2 = clamped * clamped;

    T p = x2 * -2.76076847742355e-16f + 2.00018790482477e-13f;
    p = p * x2 + -8.60467152213735e-11f;
    p = p * x2 + 5.12229709037114e-08f;
    p = p * x2 + 1.48572235717979e-05f;
    p = p * x2 + 6.37261928875436e-04f;
    p = p * x2 + 4.89352455891786e-03f;
    p = p * clamped;

    T q = x2 * 1.19825839466702e-06f + 1.18534705686654e-04f;
    q = q * x2 + 2.26843463243900e-03f;
    q = q * x2 + 4.89352518554385e-03f;

    return p / q;
}

/** Applies f to every sample: four at a time, the rest one by one. */
template <typename Function> inline void transform (float* x, int n, Function&& f) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
        store4 (x + i, f (load4 (x + i)));
    for (; i < n; ++i)
        x[i] = f (x[i]);
}
} // namespace fastmath
