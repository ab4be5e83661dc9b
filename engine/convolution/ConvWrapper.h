#pragma once

#include "engine/convolution/fftconvolver/TwoStageFFTConvolver.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

/** A two-stage FFT convolver for one channel whose tail work runs on its own thread, "Background
    Convolution".

    The thread is started by the constructor as a real-time thread; when the system refuses real-time
    scheduling it falls back to a normal thread of the highest priority. One atomic job state (idle,
    requested, running) hands the tail work over: the audio thread requests a job and wakes the thread; the
    thread takes a requested job by moving it to running and marks it idle when done. When the audio thread
    needs the result and the job is still only requested (the thread is late, or never started), it takes the
    job and computes it itself, so a missing thread costs time but never hangs the audio.

    Construction, init, reset and destruction allocate and start or stop a thread: never on the audio thread.
    The destructor asks the thread to stop and waits for it, never cutting off a job. */
class ConvWrapper : public fftconvolver::TwoStageFFTConvolver, public juce::Thread
{
public:
    /** How the worker thread is started; replaceable so that refused scheduling can be reproduced. */
    class ThreadStarter
    {
    public:
        virtual ~ThreadStarter() = default;
        virtual bool startRealtime (juce::Thread& thread, const juce::Thread::RealtimeOptions& options);
        virtual bool startNormal (juce::Thread& thread);

        /** The starter that asks the system (used when none is given). */
        static ThreadStarter& system();
    };

    /** The scheduling the worker thread ended up with. */
    enum class WorkerKind
    {
        realtime,
        normal,
        none
    };

    explicit ConvWrapper (ThreadStarter* starter = nullptr);
    ~ConvWrapper() override;

    /** Asks the worker to stop and waits until it has (a job in progress is finished first). A subclass that
        overrides doBackgroundProcessing must not let the constructor start the thread (pass a starter that
        refuses, and start it at the end of its own constructor) and calls this in its own destructor. */
    void stopWorker();

    WorkerKind getWorkerKind() const noexcept { return workerKind; }

    /** Tail jobs computed by the worker thread and by the audio thread itself (diagnostics). */
    std::uint64_t getJobsByWorker() const noexcept { return jobsByWorker.load (std::memory_order_relaxed); }
    std::uint64_t getJobsByCaller() const noexcept { return jobsByCaller.load (std::memory_order_relaxed); }

    static constexpr int realtimePriority = 10;
    static constexpr std::uint32_t maximumProcessingTimeMs = 50;
    static constexpr int idleWaitMs = 10;

protected:
    void startBackgroundProcessing() override;
    void waitForBackgroundProcessing() override;

private:
    void run() final;

    enum JobState : int
    {
        idle,
        requested,
        running
    };

    std::atomic<int> jobState{idle};
    std::atomic<std::uint64_t> jobsByWorker{0};
    std::atomic<std::uint64_t> jobsByCaller{0};
    WorkerKind workerKind = WorkerKind::none;
};
