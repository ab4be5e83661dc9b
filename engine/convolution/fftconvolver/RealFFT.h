#pragma once

#include "engine/convolution/fftconvolver/AlignedBuffer.h"

#include <cstddef>
#include <string>
#include <vector>

namespace fftconvolver
{
/** A single-precision real FFT of one power-of-two size, on FFTW.

    The plans are made by init with aligned scratch arrays and are then executed on the caller's arrays
    (FFTW's new-array interface), so one object serves any number of buffers. FFTW's planner is not
    thread-safe: every plan is made and destroyed under one process-wide lock. Planning allocates and can take
    milliseconds, so init and destruction belong on a non-real-time thread. forward and inverse allocate
    nothing and may run on any thread; different objects may run at the same time, one object serves one call
    at a time.

    Spectra are held interleaved, as FFTW writes them: size / 2 + 1 bins of a real and an imaginary part.

    Planning estimates a plan for each size, which costs little but leaves the large transforms slow. Before
    the first plan the planner is given the plans that tools/fftplans measured for the convolvers' sizes
    (MeasuredPlans.cpp); estimating then takes those where they exist. Where they do not apply (another FFTW,
    a processor without the instructions they use) FFTW refuses them and estimates as before. */
class RealFFT
{
public:
    RealFFT() = default;
    ~RealFFT();

    RealFFT (const RealFFT&) = delete;
    RealFFT& operator= (const RealFFT&) = delete;

    /** Makes the plans for a transform of fftSize points. Returns false (and holds no plan) when fftSize is
        not a power of two of at least 2 or FFTW cannot plan it. */
    bool init (std::size_t fftSize);

    /** Drops the plans; the object is as if never initialised. */
    void reset();

    std::size_t size() const noexcept { return n; }
    std::size_t binCount() const noexcept { return n > 0 ? n / 2 + 1 : 0; }

    /** Transforms size() real samples into binCount() interleaved bins. input is read only. */
    void forward (const float* input, float* spectrum) noexcept;

    /** Transforms binCount() interleaved bins back into size() real samples, scaled by size() (not
        normalised). The imaginary parts of the first and last bin are taken as 0. The spectrum is used as
        scratch: its contents are lost. */
    void inverse (float* spectrum, float* output) noexcept;

    /** Gives FFTW the shipped measured plans, once per process (init does it before its first plan). Returns
        whether FFTW took them. */
    static bool useMeasuredPlans();

    /** Measures plans for transforms of these sizes as init lays them out, the way FFTW does with the rigour
       of FFTW_PATIENT, and returns them as FFTW's wisdom text, with no other plans in it (for tools/fftplans;
       it takes seconds and forgets the process's other plans). */
    static std::string measurePlans (const std::vector<std::size_t>& sizes);

private:
    std::size_t n = 0;
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;
    int planAlignment = 0;
    AlignedBuffer timeScratch;
    AlignedBuffer complexScratch;
};
} // namespace fftconvolver
