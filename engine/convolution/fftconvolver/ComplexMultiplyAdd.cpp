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

void portable (float* out, const float* base, const float* const* x, const float* const* h, int count,
               std::size_t bins) noexcept
{
    const std::size_t floats = 2 * bins;
    for (int first = 0; first < std::max (count, 1); first += segmentsPerPass)
    {
        const int n = std::min (segmentsPerPass, count - first);
        const float* from = first == 0 ? base : out;

        for (std::size_t i = 0; i < floats; i += 4)
        {
            Float4 p{}, q{};
            for (int k = 0; k < n; ++k)
            {
                if (i % 16 == 0) // once per cache line of each spectrum
                {
                    __builtin_prefetch (x[first + k] + i + prefetchDistance);
                    __builtin_prefetch (h[first + k] + i + prefetchDistance);
                }
                const Float4 xv = load4 (x[first + k] + i);
                const Float4 hv = load4 (h[first + k] + i);
                p += xv * __builtin_shufflevector (hv, hv, 0, 0, 2, 2);
                q += xv * __builtin_shufflevector (hv, hv, 1, 1, 3, 3);
            }
            const Float4 swapped = __builtin_shufflevector (q, q, 1, 0, 3, 2);
            Float4 sum = p + swapped * Float4{-1.0f, 1.0f, -1.0f, 1.0f};
            if (from != nullptr)
                sum = load4 (from + i) + sum;
            store4 (out + i, sum);
        }
    }
}

/* The pair: out = sum of x[k] h[k], ahead = sum of x[k] h[k + 1]. Each response is loaded once, used for the
   block after with one input and kept for this block with the next; out's sums run exactly as in the single
   kernel. */
void portablePair (float* out, float* ahead, const float* const* x, const float* const* h, int count,
                   std::size_t bins) noexcept
{
    const std::size_t floats = 2 * bins;
    const Float4 sign{-1.0f, 1.0f, -1.0f, 1.0f};
    for (int first = 0; first < count; first += segmentsPerPass)
    {
        const int n = std::min (segmentsPerPass, count - first);
        const bool added = first > 0;

        for (std::size_t i = 0; i < floats; i += 4)
        {
            Float4 p{}, q{}, r{}, t{};
            Float4 hv = load4 (h[first] + i);
            for (int k = 0; k < n; ++k)
            {
                const int segment = first + k;
                if (i % 16 == 0) // once per cache line of each spectrum
                    __builtin_prefetch (x[segment] + i + prefetchDistance);
                const Float4 xv = load4 (x[segment] + i);
                p += xv * __builtin_shufflevector (hv, hv, 0, 0, 2, 2);
                q += xv * __builtin_shufflevector (hv, hv, 1, 1, 3, 3);
                if (segment + 1 < count)
                {
                    if (i % 16 == 0)
                        __builtin_prefetch (h[segment + 1] + i + prefetchDistance);
                    hv = load4 (h[segment + 1] + i);
                    r += xv * __builtin_shufflevector (hv, hv, 0, 0, 2, 2);
                    t += xv * __builtin_shufflevector (hv, hv, 1, 1, 3, 3);
                }
            }
            Float4 sum = p + __builtin_shufflevector (q, q, 1, 0, 3, 2) * sign;
            Float4 next = r + __builtin_shufflevector (t, t, 1, 0, 3, 2) * sign;
            if (added)
            {
                sum = load4 (out + i) + sum;
                next = load4 (ahead + i) + next;
            }
            store4 (out + i, sum);
            store4 (ahead + i, next);
        }
    }
}

//------------------------------------------------------------------------------------------------------------
__attribute__ ((target ("avx2,fma"))) void fused (float* out, const float* base, const float* const* x,
                                                  const float* const* h, int count, std::size_t bins) noexcept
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
            for (int k = 0; k < n; ++k)
            {
                const float* xs = x[first + k] + i;
                const float* hs = h[first + k] + i;
                // Spectra are often cold (a tail job, or the first block after a pause): ask for them ahead.
                __builtin_prefetch (xs + prefetchDistance);
                __builtin_prefetch (hs + prefetchDistance);
                const __m256 x0 = _mm256_loadu_ps (xs), x1 = _mm256_loadu_ps (xs + 8);
                const __m256 h0 = _mm256_loadu_ps (hs), h1 = _mm256_loadu_ps (hs + 8);
                p0 = _mm256_fmadd_ps (x0, _mm256_moveldup_ps (h0), p0);
                q0 = _mm256_fmadd_ps (x0, _mm256_movehdup_ps (h0), q0);
                p1 = _mm256_fmadd_ps (x1, _mm256_moveldup_ps (h1), p1);
                q1 = _mm256_fmadd_ps (x1, _mm256_movehdup_ps (h1), q1);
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
        }
    }
}

//------------------------------------------------------------------------------------------------------------
__attribute__ ((target ("avx2,fma"))) void fusedPair (float* out, float* ahead, const float* const* x,
                                                      const float* const* h, int count,
                                                      std::size_t bins) noexcept
{
    const std::size_t floats = 2 * bins;
    for (int first = 0; first < count; first += segmentsPerPass)
    {
        const int n = std::min (segmentsPerPass, count - first);
        const bool added = first > 0;

        for (std::size_t i = 0; i < floats; i += 16)
        {
            __m256 p0 = _mm256_setzero_ps(), p1 = _mm256_setzero_ps();
            __m256 q0 = _mm256_setzero_ps(), q1 = _mm256_setzero_ps();
            __m256 r0 = _mm256_setzero_ps(), r1 = _mm256_setzero_ps();
            __m256 t0 = _mm256_setzero_ps(), t1 = _mm256_setzero_ps();
            __builtin_prefetch (h[first] + i + prefetchDistance);
            __m256 h0 = _mm256_loadu_ps (h[first] + i), h1 = _mm256_loadu_ps (h[first] + i + 8);
            for (int k = 0; k < n; ++k)
            {
                const int segment = first + k;
                const float* xs = x[segment] + i;
                __builtin_prefetch (xs + prefetchDistance);
                const __m256 x0 = _mm256_loadu_ps (xs), x1 = _mm256_loadu_ps (xs + 8);
                p0 = _mm256_fmadd_ps (x0, _mm256_moveldup_ps (h0), p0);
                q0 = _mm256_fmadd_ps (x0, _mm256_movehdup_ps (h0), q0);
                p1 = _mm256_fmadd_ps (x1, _mm256_moveldup_ps (h1), p1);
                q1 = _mm256_fmadd_ps (x1, _mm256_movehdup_ps (h1), q1);
                if (segment + 1 < count)
                {
                    const float* hs = h[segment + 1] + i;
                    __builtin_prefetch (hs + prefetchDistance);
                    h0 = _mm256_loadu_ps (hs);
                    h1 = _mm256_loadu_ps (hs + 8);
                    r0 = _mm256_fmadd_ps (x0, _mm256_moveldup_ps (h0), r0);
                    t0 = _mm256_fmadd_ps (x0, _mm256_movehdup_ps (h0), t0);
                    r1 = _mm256_fmadd_ps (x1, _mm256_moveldup_ps (h1), r1);
                    t1 = _mm256_fmadd_ps (x1, _mm256_movehdup_ps (h1), t1);
                }
            }
            __m256 s0 = _mm256_addsub_ps (p0, _mm256_permute_ps (q0, 0xb1));
            __m256 s1 = _mm256_addsub_ps (p1, _mm256_permute_ps (q1, 0xb1));
            __m256 a0 = _mm256_addsub_ps (r0, _mm256_permute_ps (t0, 0xb1));
            __m256 a1 = _mm256_addsub_ps (r1, _mm256_permute_ps (t1, 0xb1));
            if (added)
            {
                s0 = _mm256_add_ps (_mm256_loadu_ps (out + i), s0);
                s1 = _mm256_add_ps (_mm256_loadu_ps (out + i + 8), s1);
                a0 = _mm256_add_ps (_mm256_loadu_ps (ahead + i), a0);
                a1 = _mm256_add_ps (_mm256_loadu_ps (ahead + i + 8), a1);
            }
            _mm256_storeu_ps (out + i, s0);
            _mm256_storeu_ps (out + i + 8, s1);
            _mm256_storeu_ps (ahead + i, a0);
            _mm256_storeu_ps (ahead + i + 8, a1);
        }
    }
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
