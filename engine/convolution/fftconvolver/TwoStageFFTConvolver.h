#pragma once

#include "engine/convolution/fftconvolver/AlignedBuffer.h"
#include "engine/convolution/fftconvolver/FFTConvolver.h"

#include <cstddef>

namespace fftconvolver
{
/** Two-stage FFT convolution at zero latency: a short head block for the start of the impulse response and a
    long tail block for the rest, whose work can run on another thread.

    With head block H and tail block T (powers of two, T >= H), the response is cut in three:
    - samples [0, T) are convolved in H-sample blocks on the caller's thread as the input arrives;
    - samples [T, 2T) are convolved in H-sample blocks on the caller's thread, one block each time H input
      samples are complete, and heard one tail period later;
    - samples [2T, end) are convolved in T-sample blocks by doBackgroundProcessing. Each time T input samples
      are complete, process waits for the previous tail job (waitForBackgroundProcessing), takes its result,
      and requests the next one (startBackgroundProcessing). A job's result is heard from one tail period
      after its request, so a worker thread has a whole period to compute it.

    A subclass that runs the tail on a thread overrides startBackgroundProcessing (signal the thread) and
    waitForBackgroundProcessing (return once the job is done); its thread calls doBackgroundProcessing. The
    defaults compute the job at once on the caller's thread. Responses of at most 2T samples request no jobs.

    init and reset allocate and plan FFTs: call them from a non-real-time thread while no job runs. process
    allocates nothing; one thread calls it. */
class TwoStageFFTConvolver
{
public:
    TwoStageFFTConvolver() = default;
    virtual ~TwoStageFFTConvolver() = default;

    TwoStageFFTConvolver (const TwoStageFFTConvolver&) = delete;
    TwoStageFFTConvolver& operator= (const TwoStageFFTConvolver&) = delete;

    /** Loads an impulse response. Block sizes are rounded up to powers of two and the tail block to at least
        the head block. Trailing samples of magnitude below FFTConvolver::trimThreshold are ignored; a
        response with nothing left gives silence. Returns false, holding no response, when a block size is 0
        or an FFT cannot be made. */
    bool init (std::size_t headBlockSize, std::size_t tailBlockSize, const float* ir, std::size_t irLength);

    /** Convolves length samples (any number, including 0); writes (not adds) them into output, which may be
        the input. */
    void process (const float* input, float* output, std::size_t length) noexcept;

    /** Drops the impulse response and all state (waiting for a running job first); process gives silence. */
    void reset();

    /** Forgets the input so far and keeps the response (waiting for a running job first): the output goes on
        as if the input had been silent until now. Allocates nothing. */
    void clearHistory();

    std::size_t getHeadBlockSize() const noexcept { return headBlock; }
    std::size_t getTailBlockSize() const noexcept { return tailBlock; }
    bool hasBackgroundTail() const noexcept { return tail.getSegmentCount() > 0; }

protected:
    /** Called by process when a tail job is ready; the default runs it at once. */
    virtual void startBackgroundProcessing();

    /** Called by process before it uses the last job's result; returns once that job is done. The default
        returns at once. */
    virtual void waitForBackgroundProcessing();

    /** Computes the requested tail job. Called by the worker, or through startBackgroundProcessing. */
    virtual void doBackgroundProcessing();

private:
    void endTailPeriod() noexcept;

    std::size_t headBlock = 0;
    std::size_t tailBlock = 0;
    std::size_t tailFill = 0; // input samples of the current tail period received so far

    FFTConvolver head;  // response [0, T)
    FFTConvolver early; // response [T, 2T), one tail period late
    FFTConvolver tail;  // response [2T, end), two tail periods late, in jobs

    AlignedBuffer periodInput; // this tail period's input
    AlignedBuffer earlyNext;   // early part's output for the next period, filled block by block
    AlignedBuffer earlyNow;    // early part's output for this period
    AlignedBuffer tailNow;     // tail output for this period (the job before last)
    AlignedBuffer jobInput;    // the input period of the requested job
    AlignedBuffer jobOutput;   // its result
};
} // namespace fftconvolver
