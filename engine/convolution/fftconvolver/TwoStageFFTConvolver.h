#pragma once

#include "engine/convolution/fftconvolver/AlignedBuffer.h"
#include "engine/convolution/fftconvolver/FFTConvolver.h"

#include <array>
#include <cstddef>
#include <initializer_list>

namespace fftconvolver
{
/** Partitioned FFT convolution at zero latency: a short head block for the start of the impulse response and
    one or more longer blocks for the rest, whose work can run on another thread.

    With head block H and background blocks B1 < B2 < ... (powers of two, B1 >= H), the response is cut so:
    - samples [0, 2 B1) are convolved in H-sample blocks on the caller's thread as the input arrives (one
      uniform partition: one forward and one inverse transform per head block);
    - samples [2 Bk, 2 Bk+1) are convolved in Bk-sample blocks by doBackgroundProcessing (the last stage to
      the end of the response), two Bk periods late. Each time B1 input samples are complete, process waits
      for the previous job (waitForBackgroundProcessing), takes its results, and requests the next one
      (startBackgroundProcessing), which computes every stage whose period has just ended. A job's results
      are heard from one B1 period after its request at the earliest, so a worker thread has a whole B1
      period to compute it.
    Longer blocks cost less per sample (fewer, longer spectra to multiply), shorter ones keep the caller's
    share small; the stages cover the response with a few spectra each.

    A subclass that runs the jobs on a thread overrides startBackgroundProcessing (signal the thread) and
    waitForBackgroundProcessing (return once the job is done); its thread calls doBackgroundProcessing. The
    defaults compute the job at once on the caller's thread. Responses of at most 2 B1 samples request no
    jobs.

    init and reset allocate and plan FFTs: call them from a non-real-time thread while no job runs. process
    allocates nothing; one thread calls it. */
class TwoStageFFTConvolver
{
public:
    static constexpr int maxBackgroundStages = 4;

    TwoStageFFTConvolver() = default;
    virtual ~TwoStageFFTConvolver() = default;

    TwoStageFFTConvolver (const TwoStageFFTConvolver&) = delete;
    TwoStageFFTConvolver& operator= (const TwoStageFFTConvolver&) = delete;

    /** Loads an impulse response with one background stage (two stages in all). Block sizes are rounded up
        to powers of two and the tail block to at least the head block. Trailing samples of magnitude below
        FFTConvolver::trimThreshold are ignored; a response with nothing left gives silence. Returns false,
        holding no response, when a block size is 0 or an FFT cannot be made. */
    bool init (std::size_t headBlockSize, std::size_t tailBlockSize, const float* ir, std::size_t irLength);

    /** The same with background stages of the given block sizes (up to maxBackgroundStages, increasing after
        rounding; a block that is not larger than the one before is dropped). */
    bool init (std::size_t headBlockSize, std::initializer_list<std::size_t> backgroundBlockSizes,
               const float* ir, std::size_t irLength);

    /** The same with a head block shorter than lateHeadBlockSize (S, a power of two up to B1): the head then
        covers [0, S) only, and [S, 2 B1) is convolved in S-sample blocks on the caller's thread one block
        late, its products of earlier blocks spread over the calls of each S period. Small host blocks then
        transform short head blocks instead of a whole H block at every call. With S not above H this is the
        init above. */
    bool init (std::size_t headBlockSize, std::size_t lateHeadBlockSize,
               std::initializer_list<std::size_t> backgroundBlockSizes, const float* ir,
               std::size_t irLength);

    /** Convolves length samples (any number, including 0); writes (not adds) them into output, which may be
        the input. */
    void process (const float* input, float* output, std::size_t length) noexcept;

    /** Drops the impulse response and all state (waiting for a running job first); process gives silence. */
    void reset();

    /** Forgets the input so far and keeps the response (waiting for a running job first): the output goes on
        as if the input had been silent until now. Allocates nothing. */
    void clearHistory();

    std::size_t getHeadBlockSize() const noexcept { return headBlock; }
    /** The block of the one-block-late part of the head (S), 0 when the head covers [0, 2 B1) itself. */
    std::size_t getLateHeadBlockSize() const noexcept { return lateBlock; }
    /** The first background block (B1). */
    std::size_t getTailBlockSize() const noexcept { return tailBlock; }
    bool hasBackgroundTail() const noexcept { return numStages > 0; }
    /** The background stages that hold part of the response, and their block sizes. */
    int getNumBackgroundStages() const noexcept { return numStages; }
    std::size_t getBackgroundBlockSize (int stage) const noexcept { return stages[(size_t)stage].block; }

protected:
    /** Called by process when a job is ready; the default runs it at once. */
    virtual void startBackgroundProcessing();

    /** Called by process before it uses the last job's results; returns once that job is done. The default
        returns at once. */
    virtual void waitForBackgroundProcessing();

    /** Computes the requested job. Called by the worker, or through startBackgroundProcessing. */
    virtual void doBackgroundProcessing();

private:
    struct Stage
    {
        FFTConvolver convolver;    // its part of the response
        std::size_t block = 0;     // Bk
        std::size_t fill = 0;      // input samples of its current period received so far
        bool inJob = false;        // its period ended with the requested job
        AlignedBuffer periodInput; // this period's input
        AlignedBuffer jobInput;    // the input period of its job
        AlignedBuffer jobOutput;   // its job's result
        AlignedBuffer now;         // its output for this period
    };

    bool initStages (std::size_t headBlockSize, std::size_t lateHeadBlockSize, const std::size_t* blocks,
                     std::size_t numBlocks, const float* ir, std::size_t irLength);
    void runLateHead (std::size_t count) noexcept;
    void endTailPeriod() noexcept;

    std::size_t headBlock = 0;
    std::size_t tailBlock = 0;
    std::size_t tailFill = 0; // input samples of the current B1 period received so far

    FFTConvolver head; // response [0, 2 B1), or [0, S) with a late head

    FFTConvolver lateHead; // response [S, 2 B1), one S block late
    std::size_t lateBlock = 0;
    std::size_t lateFill = 0; // input samples of the current S period received so far
    AlignedBuffer lateInput;  // this S period's input
    AlignedBuffer lateNow;    // the late head's output for this S period

    std::array<Stage, maxBackgroundStages> stages;
    int numStages = 0;
};
} // namespace fftconvolver
