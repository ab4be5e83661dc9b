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

/** The number of bins that spectrum arrays are padded to a multiple of. */
constexpr std::size_t binMultiple = 8;
} // namespace fftconvolver
