#pragma once

#include <cstdint>

/** The engine's deterministic hash noise: the same counter and seed always give the same sequence. */
struct NoiseSource
{
    std::uint32_t counter = 0;
    std::uint32_t seed = 0;

    /** One value in [-1, 1); advances the counter. */
    float next() noexcept
    {
        std::uint32_t v = counter * 1759714717u + seed;
        ++counter;
        v ^= v >> 8;
        v *= 3039394381u;
        v ^= v << 8;
        v *= 458671337u;
        v ^= v >> 8;
        return ((float)v * 2.3283064365386963e-10f - 0.5f) * 2.0f;
    }

    void reset() noexcept { counter = 694200u; }
};
