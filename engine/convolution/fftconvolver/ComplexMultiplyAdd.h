#pragma once

#include <cstddef>

namespace fftconvolver
{
/** acc += a * b, bin by bin, for split complex arrays of n bins. */
inline void multiplyAccumulate (float* __restrict accRe, float* __restrict accIm, const float* __restrict aRe,
                                const float* __restrict aIm, const float* __restrict bRe,
                                const float* __restrict bIm, std::size_t n) noexcept
{
    for (std::size_t i = 0; i < n; ++i)
    {
        accRe[i] += aRe[i] * bRe[i] - aIm[i] * bIm[i];
        accIm[i] += aRe[i] * bIm[i] + aIm[i] * bRe[i];
    }
}
} // namespace fftconvolver
