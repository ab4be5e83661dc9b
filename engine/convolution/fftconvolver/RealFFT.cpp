#include "engine/convolution/fftconvolver/RealFFT.h"

#include <fftw3.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace fftconvolver
{
namespace
{
// FFTW's planner keeps global state (wisdom, the plan cache): only one thread at a time may plan or destroy.
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

bool isPowerOfTwo (std::size_t v)
{
    return v >= 2 && (v & (v - 1)) == 0;
}

fftwf_plan asPlan (void* p)
{
    return static_cast<fftwf_plan> (p);
}

fftwf_complex* asComplex (float* p)
{
    return reinterpret_cast<fftwf_complex*> (p);
}
} // namespace

RealFFT::~RealFFT()
{
    reset();
}

void RealFFT::reset()
{
    if (forwardPlan != nullptr || inversePlan != nullptr)
    {
        std::lock_guard<std::mutex> guard (plannerLock());

        if (forwardPlan != nullptr)
            fftwf_destroy_plan (asPlan (forwardPlan));
        if (inversePlan != nullptr)
            fftwf_destroy_plan (asPlan (inversePlan));
    }

    forwardPlan = nullptr;
    inversePlan = nullptr;
    n = 0;
    planAlignment = 0;
    timeScratch.release();
    complexScratch.release();
}

bool RealFFT::init (std::size_t fftSize)
{
    reset();

    if (!isPowerOfTwo (fftSize) || fftSize > (std::size_t (1) << 30))
        return false;

    timeScratch.resize (fftSize);
    complexScratch.resize (2 * (fftSize / 2 + 1));

    {
        std::lock_guard<std::mutex> guard (plannerLock());
        const int size = (int)fftSize;

        // Estimated plans: measuring costs most of a second on the first load of a process and gains next to
        // nothing here, where the spectrum products outweigh the transforms. The inverse may destroy its
        // input, which callers hand over as scratch (see inverse).
        forwardPlan = fftwf_plan_dft_r2c_1d (size, timeScratch.data(), asComplex (complexScratch.data()),
                                             FFTW_ESTIMATE);
        inversePlan = fftwf_plan_dft_c2r_1d (size, asComplex (complexScratch.data()), timeScratch.data(),
                                             FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    }

    if (forwardPlan == nullptr || inversePlan == nullptr)
    {
        reset();
        return false;
    }

    n = fftSize;
    planAlignment = fftwf_alignment_of (timeScratch.data());
    timeScratch.clear();
    complexScratch.clear();
    return true;
}

void RealFFT::forward (const float* input, float* spectrum) noexcept
{
    if (n == 0)
        return;

    // The new-array interface needs arrays aligned as the planning arrays were; others go through scratch.
    float* source = const_cast<float*> (input);
    if (fftwf_alignment_of (source) != planAlignment)
    {
        std::memcpy (timeScratch.data(), input, n * sizeof (float));
        source = timeScratch.data();
    }

    // An out-of-place real-to-complex transform leaves its input untouched.
    if (fftwf_alignment_of (spectrum) == planAlignment)
    {
        fftwf_execute_dft_r2c (asPlan (forwardPlan), source, asComplex (spectrum));
        return;
    }
    fftwf_execute_dft_r2c (asPlan (forwardPlan), source, asComplex (complexScratch.data()));
    std::memcpy (spectrum, complexScratch.data(), 2 * binCount() * sizeof (float));
}

void RealFFT::inverse (float* spectrum, float* output) noexcept
{
    if (n == 0)
        return;

    float* c = spectrum;
    if (fftwf_alignment_of (c) != planAlignment)
    {
        std::memcpy (complexScratch.data(), spectrum, 2 * binCount() * sizeof (float));
        c = complexScratch.data();
    }

    // A real signal's spectrum has no imaginary part at DC and Nyquist.
    c[1] = 0.0f;
    c[2 * (binCount() - 1) + 1] = 0.0f;

    if (fftwf_alignment_of (output) == planAlignment)
    {
        fftwf_execute_dft_c2r (asPlan (inversePlan), asComplex (c), output);
    }
    else
    {
        fftwf_execute_dft_c2r (asPlan (inversePlan), asComplex (c), timeScratch.data());
        std::memcpy (output, timeScratch.data(), n * sizeof (float));
    }
}
} // namespace fftconvolver
