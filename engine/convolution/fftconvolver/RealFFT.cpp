#include "engine/convolution/fftconvolver/RealFFT.h"

#include "engine/convolution/fftconvolver/MeasuredPlans.h"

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

// A power of two from 2 to 2^30.
bool isPlannableSize (std::size_t v)
{
    return v >= 2 && (v & (v - 1)) == 0 && v <= (std::size_t (1) << 30);
}

fftwf_plan asPlan (void* p)
{
    return static_cast<fftwf_plan> (p);
}

fftwf_complex* asComplex (float* p)
{
    return reinterpret_cast<fftwf_complex*> (p);
}

// The plans of one size, on arrays laid out as init's: an out-of-place forward transform and an inverse that
// may destroy its input. Under the planner lock.
bool makePlans (std::size_t fftSize, unsigned rigour, void*& forward, void*& inverse, AlignedBuffer& time,
                AlignedBuffer& complex)
{
    time.resize (fftSize);
    complex.resize (2 * (fftSize / 2 + 1));
    const int size = (int)fftSize;
    forward = fftwf_plan_dft_r2c_1d (size, time.data(), asComplex (complex.data()), rigour);
    inverse =
        fftwf_plan_dft_c2r_1d (size, asComplex (complex.data()), time.data(), rigour | FFTW_DESTROY_INPUT);
    return forward != nullptr && inverse != nullptr;
}

// Under the planner lock.
bool importMeasuredPlans()
{
    static const bool imported = fftwf_import_wisdom_from_string (measuredPlans) != 0;
    return imported;
}
} // namespace

bool RealFFT::useMeasuredPlans()
{
    std::lock_guard<std::mutex> guard (plannerLock());
    return importMeasuredPlans();
}

std::string RealFFT::measurePlans (const std::vector<std::size_t>& sizes)
{
    std::lock_guard<std::mutex> guard (plannerLock());
    fftwf_forget_wisdom();

    for (const auto size : sizes)
    {
        if (!isPlannableSize (size))
            continue;
        void* forward = nullptr;
        void* inverse = nullptr;
        AlignedBuffer time, complex;
        makePlans (size, FFTW_PATIENT, forward, inverse, time, complex);
        if (forward != nullptr)
            fftwf_destroy_plan (asPlan (forward));
        if (inverse != nullptr)
            fftwf_destroy_plan (asPlan (inverse));
    }

    std::string text;
    if (char* exported = fftwf_export_wisdom_to_string())
    {
        text = exported;
        fftwf_free (exported);
    }
    return text;
}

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

    if (!isPlannableSize (fftSize))
        return false;

    bool planned = false;
    {
        // Estimated plans, or the shipped measured ones where they exist: measuring here would cost seconds
        // on the first load of a process. The inverse may destroy its input, which callers hand over as
        // scratch (see inverse).
        std::lock_guard<std::mutex> guard (plannerLock());
        importMeasuredPlans();
        planned = makePlans (fftSize, FFTW_ESTIMATE, forwardPlan, inversePlan, timeScratch, complexScratch);
    }

    if (!planned)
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
