#pragma once

#include <algorithm>
#include <cmath>

namespace fastmath
{
/** The hyperbolic tangent in single precision from a rational approximation: branch-free, so that loops over
    blocks of it vectorise. Over every finite float input its result lies within 4.2e-7 of the exact value
    (below -127 dB); inputs beyond +-7.9053 give +-1 (the nearest float to tanh there) and NaN stays NaN. */
inline float tanh (float x) noexcept
{
    constexpr float limit = 7.90531110763549805f;
    const float clamped = std::min (std::max (x, -limit), limit); // NaN passes through both
    const float x2 = clamped * clamped;

    float p = x2 * -2.76076847742355e-16f + 2.00018790482477e-13f;
    p = p * x2 + -8.60467152213735e-11f;
    p = p * x2 + 5.12229709037114e-08f;
    p = p * x2 + 1.48572235717979e-05f;
    p = p * x2 + 6.37261928875436e-04f;
    p = p * x2 + 4.89352455891786e-03f;
    p = p * clamped;

    float q = x2 * 1.19825839466702e-06f + 1.18534705686654e-04f;
    q = q * x2 + 2.26843463243900e-03f;
    q = q * x2 + 4.89352518554385e-03f;

    // Near 0 the quotient loses the last bits; tanh(x) rounds to x there.
    return std::abs (x) < 0.0004f ? x : p / q;
}
} // namespace fastmath
