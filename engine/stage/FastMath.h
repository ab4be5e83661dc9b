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

using Int4 = int __attribute__ ((vector_size (16)));

namespace detail
{
inline int bitsOf (float x) noexcept
{
    int bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}
inline Int4 bitsOf (Float4 x) noexcept
{
    return (Int4)x;
}
inline float fromBits (int bits) noexcept
{
    float x;
    std::memcpy (&x, &bits, sizeof (x));
    return x;
}
inline Float4 fromBits (Int4 bits) noexcept
{
    return (Float4)bits;
}
inline float toFloat (int v) noexcept
{
    return (float)v;
}
inline Float4 toFloat (Int4 v) noexcept
{
    return __builtin_convertvector(v, Float4);
}
/** Truncation toward zero. */
inline int toInt (float v) noexcept
{
    return (int)v;
}
inline Int4 toInt (Float4 v) noexcept
{
    return __builtin_convertvector(v, Int4);
}
/** 1 where the condition holds, else 0 (a scalar comparison gives a bool, a vector one a mask of -1). */
inline int oneWhere (bool condition) noexcept
{
    return condition ? 1 : 0;
}
inline Int4 oneWhere (Int4 mask) noexcept
{
    return -mask;
}
} // namespace detail

/** The base-2 logarithm of a positive normal float (at least 2^-126): within 2e-7 of the exact value, plus
    the rounding of the float result (half its last bit). */
template <typename T> inline T log2 (T x) noexcept
{
    using namespace detail;
    const auto bits = bitsOf (x);
    auto exponent = ((bits >> 23) & 0xff) - 127;
    T m = fromBits ((bits & 0x7fffff) | 0x3f800000); // [1, 2)

    // Centre the mantissa on 1: [sqrt(1/2), sqrt(2)).
    const auto high = m > 1.41421356f;
    exponent = exponent + oneWhere (high);
    m = high ? m * 0.5f : m;

    // log2(m) = 2 / ln 2 x atanh(t), t = (m - 1) / (m + 1), |t| < 0.1716.
    const T t = (m - 1.0f) / (m + 1.0f);
    const T t2 = t * t;
    T p = t2 * 0.32059745f + 0.41219858f; // 2 / (9 ln 2), 2 / (7 ln 2)
    p = p * t2 + 0.57707801f;             // 2 / (5 ln 2)
    p = p * t2 + 0.96179669f;             // 2 / (3 ln 2)
    p = p * t2 + 2.88539008f;             // 2 / ln 2
    return toFloat (exponent) + t * p;
}

/** 2 to the power y for y between -126 and 127 (limited to that range); within 2e-7 of the exact value
    relative to it, and exactly 1 at 0. */
template <typename T> inline T exp2 (T y) noexcept
{
    using namespace detail;
    y = y < -126.0f ? T{} - 126.0f : y;
    y = y > 127.0f ? T{} + 127.0f : y;

    // n = nearest whole number below y + 0.5 (floor of a truncation), r in [-0.5, 0.5].
    const T shifted = y + 0.5f;
    auto n = toInt (shifted);
    n = n - oneWhere (toFloat (n) > shifted);
    const T r = y - toFloat (n);

    // 2^r from its series: (r ln 2)^k / k!, to the seventh power.
    T p = r * 1.5252734e-5f + 1.5403530e-4f;
    p = p * r + 1.3333558e-3f;
    p = p * r + 9.6181291e-3f;
    p = p * r + 5.5504109e-2f;
    p = p * r + 2.4022651e-1f;
    p = p * r + 6.9314718e-1f;
    p = p * r + 1.0f;
    return p * fromBits ((n + 127) << 23);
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
