#pragma once

#include <cstddef>

namespace fftconvolver
{
/** The spectrum products of the convolvers, on interleaved spectra (a real and an imaginary part per bin):

        out = base + x[0] h[0] + x[1] h[1] + ... + x[count - 1] h[count - 1]

    bin by bin over bins bins (a multiple of 8), with base 0 when it is null; out may be base. The products of
    several segments are summed in registers before out is written, so out is read and written once per eight
    segments. Runs the AVX2/FMA kernel where the processor has those (chosen once, at the first call) and the
    SSE2 one elsewhere. */
void multiplyAccumulate (float* out, const float* base, const float* const* x, const float* const* h,
                         int count, std::size_t bins) noexcept;

/** The two kernels, for tests and the benchmark: the portable one, and the AVX2/FMA one (null where the
    processor lacks those). */
using MultiplyAccumulateKernel = void (*) (float*, const float*, const float* const*, const float* const*,
                                           int, std::size_t) noexcept;
MultiplyAccumulateKernel portableMultiplyAccumulate() noexcept;
MultiplyAccumulateKernel fusedMultiplyAccumulate() noexcept;

/** Two blocks' sums in one pass over the spectra:

        out   = x[0] h[0] + x[1] h[1] + ... + x[count - 1] h[count - 1]
        ahead = x[0] h[1] + x[1] h[2] + ... + x[count - 2] h[count - 1]

    (ahead is 0 for a count of 1). With x the input spectra from the newest back and h the response's
    segments, ahead is the next block's sum but for its newest input, which does not exist yet. Every x and
    h is read once for both, where two calls of multiplyAccumulate would read the spectra twice; out is the
    same, bit for bit, as multiplyAccumulate's without a base. count is at least 1. */
void multiplyAccumulatePair (float* out, float* ahead, const float* const* x, const float* const* h,
                             int count, std::size_t bins) noexcept;

using PairKernel = void (*) (float*, float*, const float* const*, const float* const*, int,
                             std::size_t) noexcept;
PairKernel portableMultiplyAccumulatePair() noexcept;
PairKernel fusedMultiplyAccumulatePair() noexcept;

/** The number of bins that spectrum arrays are padded to a multiple of. */
constexpr std::size_t binMultiple = 8;
} // namespace fftconvolver
