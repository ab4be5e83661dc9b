#include "engine/stage/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
float floatFromBits (std::uint32_t pattern)
{
    float x;
    std::memcpy (&x, &pattern, sizeof (x));
    return x;
}
} // namespace

// The distortion curves' tanh: over the whole float range (every 251st bit pattern, both signs, the
// largest values included) it stays within 4.2e-7 of the exact value, more than 30 dB below the -90 dB that a
// faster tanh may differ by; it is odd, and saturates at exactly +-1.
TEST (FastTanh, StaysWithinItsBoundOverTheWholeInputRange)
{
    double worst = 0.0;
    float worstAt = 0.0f;
    const auto check = [&] (float x)
    {
        const double error = std::abs ((double)fastmath::tanh (x) - std::tanh ((double)x));
        if (error > worst)
        {
            worst = error;
            worstAt = x;
        }
    };
    for (std::uint64_t bits = 0; bits < 0x7f800000u; bits += 251)
    {
        const float x = floatFromBits ((std::uint32_t)bits);
        check (x);
        check (-x);
    }
    check (std::numeric_limits<float>::max());
    check (-std::numeric_limits<float>::max());

    EXPECT_LT (worst, 4.2e-7) << "at " << worstAt;
    EXPECT_LT (20.0 * std::log10 (worst), -90.0);
    EXPECT_EQ (fastmath::tanh (-0.3f), -fastmath::tanh (0.3f));
    EXPECT_EQ (fastmath::tanh (9.0f), 1.0f);
    EXPECT_EQ (fastmath::tanh (-1e30f), -1.0f);
    EXPECT_EQ (fastmath::tanh (std::numeric_limits<float>::infinity()), 1.0f);
    EXPECT_TRUE (std::isnan (fastmath::tanh (std::numeric_limits<float>::quiet_NaN())));

    // Four at a time it gives the same values as one by one.
    const fastmath::Float4 four{-3.7f, -1e-6f, 0.25f, 6.5f};
    const auto fourAtOnce = fastmath::tanh (four);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ (fourAtOnce[lane], fastmath::tanh (four[lane])) << "lane " << lane;
}

// The compressors' level in dB and gain from dB: log2 over every positive normal float (every 97th bit
// pattern), exp2 over the range the gains use (from -17, 100 dB of reduction, to 0) and beyond; both four at
// a time as one by one.
TEST (FastLog2AndExp2, StayWithinTheirBounds)
{
    double worstLog = 0.0;
    for (std::uint64_t bits = 0x00800000u; bits < 0x7f800000u; bits += 97)
    {
        const float x = floatFromBits ((std::uint32_t)bits);
        // Within 2e-7 and the rounding of the float result (half its last bit, 6e-8 of its size).
        const double exact = std::log2 ((double)x);
        const double bound = 2.0e-7 + 6.0e-8 * std::abs (exact);
        worstLog = std::max (worstLog, std::abs ((double)fastmath::log2 (x) - exact) / bound);
    }
    EXPECT_LT (worstLog, 1.0);

    double worstExp = 0.0;
    for (double y = -126.0; y <= 126.0; y += 0.000731)
        worstExp = std::max (
            worstExp, std::abs ((double)fastmath::exp2 ((float)y) / std::exp2 ((double)(float)y) - 1.0));
    EXPECT_LT (worstExp, 2.0e-7);
    EXPECT_EQ (fastmath::exp2 (0.0f), 1.0f);
    EXPECT_EQ (fastmath::log2 (1.0f), 0.0f);

    const fastmath::Float4 levels{1.0e-5f, 0.3f, 1.0f, 1.0e30f};
    const fastmath::Float4 powers{-16.6f, -0.5f, 0.0f, 3.25f};
    const auto logs = fastmath::log2 (levels);
    const auto exps = fastmath::exp2 (powers);
    for (int lane = 0; lane < 4; ++lane)
    {
        EXPECT_EQ (logs[lane], fastmath::log2 (levels[lane])) << "lane " << lane;
        EXPECT_EQ (exps[lane], fastmath::exp2 (powers[lane])) << "lane " << lane;
    }
}
