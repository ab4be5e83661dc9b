#include "engine/convolution/fftconvolver/ComplexMultiplyAdd.h"

#include "engine/stage/FastMath.h"

#include <immintrin.h>

#include <algorithm>

namespace fftconvolver
{
namespace
{
constexpr int segmentsPerPass = 8;
constexpr int prefetchDistance = 128; // floats ahead in each spectrum (eight cache lines)

/* For x = a + ib and h = c + id the product is (ac - bd) + i(bc + ad). With x interleaved as (a, b) and h
   as (c, d), the sums  P = sum of x (c, c)  and  Q = sum of x (d, d)  hold (ac, bc) and (ad, bd) bin by bin;
   the result is (P.re - Q.im, P.im + Q.re): Q with its two parts swapped, subtracted from P in the real slot
   and added in the imaginary one. So every segment costs two multiply-adds per bin, and the swap and the
   sign come once per pass. */

//------------------------------------------------------------------------------------------------------------
using fastmath::Float4;
using fastmath::load4;
using fastmath::store4;

/** Adds x times h to the sums of two bins: p gets x times h's real parts, q x times its imaginary parts. */
inline void addProducts (Float4 xv, Float4 hv, Float4& p, Float4& q) noexcept
{
    p += xv * __builtin_shufflevector (hv, hv, 0, 0, 2, 2);
    q += xv * __builtin_shufflevector (hv, hv, 1, 1, 3, 3);
}

/* One pass computes out = base + sum of x[k] h[k] and, withAhead, also ahead = sum of x[k] h[k + 1]: each
   response is then loaded once, used for the block after with one input and kept for this block with the
   next. out's sums run the same either way. */
template <bool withAhead>
void portableSums (float* out, const float* base, float* ahead, const float* const* x, const float* const* h,
                   int count, std::size_t bins) noexcept
{
    const std::size_t floats = 2 * bins;
    const Float4 sign{-1.0f, 1.0f, -1.0f, 1.0f};
    for (int first = 0; first < std::max (count, 1); first += segmentsPerPass)
    {
        const int n = std::min (segmentsPerPass, count - first);
        const float* from = first == 0 ? base : out;

        for (std::size_t i = 0; i < floats; i += 4)
        {
            Float4 p{}, q{}, r{}, t{}, hv{};
            if constexpr (withAhead)
                hv = load4 (h[first] + i);
            for (int k = 0; k < n; ++k)
            {
                const int segment = first + k;
                if (i % 16 == 0) // once per cache line of each spectrum
                {
                    __builtin_prefetch (x[segment] + i + prefetchDistance);
                    if (!withAhead || segment + 1 < count)
                        __builtin_prefetch (h[segment + (withAhead ? 1 : 0)] + i + prefetchDistance);
                }
                const Float4 xv = load4 (x[segment] + i);
                if constexpr (!withAhead)
                    hv = load4 (h[segment] + i);
                addProducts (xv, hv, p, q);
                if constexpr (withAhead)
                    if (segment + 1 < count)
                    {
                        hv = load4 (h[segment + 1] + i);
                        addProducts (xv, hv, r, t);
                    }
            }
            Float4 sum = p + __builtin_shufflevector (q, q, 1, 0, 3, 2) * sign;
            if (from != nullptr)
                sum = load4 (from + i) + sum;
            store4 (out + i, sum);
            if constexpr (withAhead)
            {
                Float4 next = r + __builtin_shufflevector (t, t, 1, 0, 3, 2) * sign;
                if (first > 0)
                    next = load4 (ahead + i) + next;
                store4 (ahead + i, next);
            }
        }
    }
}

//------------------------------------------------------------------------------------------------------------
/** Adds x times h to the sums of eight bins in two registers each: p gets x times h's real parts, q x times
    its imaginary parts. */
__attribute__ ((target ("avx2,fma"), always_inline)) inline void addProducts (__m256 x0, __m256 x1, __m256 h0,
                                                                              __m256 h1, __m256& p0,
                                                                              __m256& q0, __m256& p1,
                                                                              __m256& q1) noexcept
{
    p0 = _mm256_fmadd_ps (x0, _mm256_moveldup_ps (h0), p0);
    q0 = _mm256_fmadd_ps (x0, _mm256_movehdup_ps (h0), q0);
    p1 = _mm256_fmadd_ps (x1, _mm256_moveldup_ps (h1), p1);
    q1 = _mm256_fmadd_ps (x1, _mm256_movehdup_ps (h1), q1);
}

template <bool withAhead>
__attribute__ ((target ("avx2,fma"))) void fusedSums (float* out, const float* base, float* ahead,
                                                      const float* const* x, const float* const* h, int count,
                                                      std::size_t bins) noexcept
{
    const std::size_t floats = 2 * bins;
    for (int first = 0; first < std::max (count, 1); first += segmentsPerPass)
    {
        const int n = std::min (segmentsPerPass, count - first);
        const float* from = first == 0 ? base : out;

        // Sixteen floats (eight bins) at a time: two registers for each sum.
        for (std::size_t i = 0; i < floats; i += 16)
        {
            __m256 p0 = _mm256_setzero_ps(), p1 = _mm256_setzero_ps();
            __m256 q0 = _mm256_setzero_ps(), q1 = _mm256_setzero_ps();
            __m256 r0 = _mm256_setzero_ps(), r1 = _mm256_setzero_ps();
            __m256 t0 = _mm256_setzero_ps(), t1 = _mm256_setzero_ps();
            __m256 h0 = _mm256_setzero_ps(), h1 = _mm256_setzero_ps();
            if constexpr (withAhead)
            {
                __builtin_prefetch (h[first] + i + prefetchDistance);
                h0 = _mm256_loadu_ps (h[first] + i);
                h1 = _mm256_loadu_ps (h[first] + i + 8);
            }
            for (int k = 0; k < n; ++k)
            {
                const int segment = first + k;
                const float* xs = x[segment] + i;
                // Spectra are often cold (a tail job, or the first block after a pause): ask for them ahead.
                __builtin_prefetch (xs + prefetchDistance);
                const __m256 x0 = _mm256_loadu_ps (xs), x1 = _mm256_loadu_ps (xs + 8);
                if constexpr (!withAhead)
                {
                    const float* hs = h[segment] + i;
                    __builtin_prefetch (hs + prefetchDistance);
                    h0 = _mm256_loadu_ps (hs);
                    h1 = _mm256_loadu_ps (hs + 8);
                }
                addProducts (x0, x1, h0, h1, p0, q0, p1, q1);
                if constexpr (withAhead)
                    if (segment + 1 < count)
                    {
                        const float* hs = h[segment + 1] + i;
                        __builtin_prefetch (hs + prefetchDistance);
                        h0 = _mm256_loadu_ps (hs);
                        h1 = _mm256_loadu_ps (hs + 8);
                        addProducts (x0, x1, h0, h1, r0, t0, r1, t1);
                    }
            }
            // P -+ swapped Q: addsub subtracts in the even (real) slots and adds in the odd ones.
            __m256 s0 = _mm256_addsub_ps (p0, _mm256_permute_ps (q0, 0xb1));
            __m256 s1 = _mm256_addsub_ps (p1, _mm256_permute_ps (q1, 0xb1));
            if (from != nullptr)
            {
                s0 = _mm256_add_ps (_mm256_loadu_ps (from + i), s0);
                s1 = _mm256_add_ps (_mm256_loadu_ps (from + i + 8), s1);
            }
            _mm256_storeu_ps (out + i, s0);
            _mm256_storeu_ps (out + i + 8, s1);
            if constexpr (withAhead)
            {
                __m256 a0 = _mm256_addsub_ps (r0, _mm256_permute_ps (t0, 0xb1));
                __m256 a1 = _mm256_addsub_ps (r1, _mm256_permute_ps (t1, 0xb1));
                if (first > 0)
                {
                    a0 = _mm256_add_ps (_mm256_loadu_ps (ahead + i), a0);
                    a1 = _mm256_add_ps (_mm256_loadu_ps (ahead + i + 8), a1);
                }
                _mm256_storeu_ps (ahead + i, a0);
                _mm256_storeu_ps (ahead + i + 8, a1);
            }
        }
    }
}

void portable (float* out, const float* base, const float* const* x, const float* const* h, int count,
               std::size_t bins) noexcept
{
    portableSums<false> (out, base, nullptr, x, h, count, bins);
}

void portablePair (float* out, float* ahead, const float* const* x, const float* const* h, int count,
                   std::size_t bins) noexcept
{
    portableSums<true> (out, nullptr, ahead, x, h, count, bins);
}

__attribute__ ((target ("avx2,fma"))) void fused (float* out, const float* base, const float* const* x,
                                                  const float* const* h, int count, std::size_t bins) noexcept
{
    fusedSums<false> (out, base, nullptr, x, h, count, bins);
}

__attribute__ ((target ("avx2,fma"))) void fusedPair (float* out, float* ahead, const float* const* x,
                                                      const float* const* h, int count,
                                                      std::size_t bins) noexcept
{
    fusedSums<true> (out, nullptr, ahead, x, h, count, bins);
}

bool hasFusedMultiplyAdd() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}

MultiplyAccumulateKernel chosen() noexcept
{
    static const MultiplyAccumulateKernel kernel = hasFusedMultiplyAdd() ? &fused : &portable;
    return kernel;
}

PairKernel chosenPair() noexcept
{
    static const PairKernel kernel = hasFusedMultiplyAdd() ? &fusedPair : &portablePair;
    return kernel;
}
} // namespace

MultiplyAccumulateKernel portableMultiplyAccumulate() noexcept
{
    return &portable;
}

MultiplyAccumulateKernel fusedMultiplyAccumulate() noexcept
{
    return hasFusedMultiplyAdd() ? &fused : nullptr;
}

PairKernel portableMultiplyAccumulatePair() noexcept
{
    return &portablePair;
}

PairKernel fusedMultiplyAccumulatePair() noexcept
{
    return hasFusedMultiplyAdd() ? &fusedPair : nullptr;
}

void multiplyAccumulate (float* out, const float* base, const float* const* x, const float* const* h,
                         int count, std::size_t bins) noexcept
{
    chosen() (out, base, x, h, count, bins);
}
void multiplyAccumulatePair (float* out, float* ahead, const float* const* x, const float* const* h,
                             int count, std::size_t bins) noexcept
{
    chosenPair() (out, ahead, x, h, count, bins);
}
} // namespace fftconvolver
