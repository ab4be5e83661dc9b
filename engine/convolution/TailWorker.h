#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

/** One thread, "Convolution Tails", that computes the tail jobs of every two-stage convolver of one effect
    instance (the reverb's and the smear's, both channels), so that the instance wakes one thread per tail
    period instead of one per convolver.

    The thread is started by the constructor as a real-time thread; when the system refuses real-time
    scheduling it falls back to a normal thread of the highest priority, and without any thread every job is
    computed by the audio thread when it needs the result.

    Each convolver is a Client with one atomic job state (idle, requested, running). The audio thread
    requests a job (request) and, a tail period later, collects it (finish): a job still only requested is
    taken and computed there; a job the worker is running is waited for, which is counted. The thread sleeps
    until a request wakes it (no polling); a request finds it awake or wakes it with one signal.

    Construction, attach, detach and destruction allocate, lock and start or stop the thread: never on the
    audio thread. request and finish never allocate and never lock. */
class TailWorker
{
public:
    /** How the thread is started; replaceable so that refused scheduling can be reproduced. */
    class ThreadStarter
    {
    public:
        virtual ~ThreadStarter() = default;
        virtual bool startRealtime (juce::Thread& thread, const juce::Thread::RealtimeOptions& options);
        virtual bool startNormal (juce::Thread& thread);

        /** The starter that asks the system (used when none is given). */
        static ThreadStarter& system();
    };

    /** The scheduling the thread ended up with. */
    enum class WorkerKind
    {
        realtime,
        normal,
        none
    };

    /** What the worker computes the jobs of: one two-stage convolver. */
    class Client
    {
    public:
        virtual ~Client() = default;

        /** Tail jobs computed by the worker and by the audio thread, and the times the audio thread found the
            job it needed still running on the worker and waited for it (diagnostics). */
        std::uint64_t getJobsByWorker() const noexcept
        {
            return jobsByWorker.load (std::memory_order_relaxed);
        }
        std::uint64_t getJobsByCaller() const noexcept
        {
            return jobsByCaller.load (std::memory_order_relaxed);
        }
        std::uint64_t getWaits() const noexcept { return waits.load (std::memory_order_relaxed); }

    protected:
        /** Computes the requested job (on the worker thread, or on the audio thread when it takes it). */
        virtual void runJob() = 0;

        /** False for a client whose jobs are not convolution tails: they stay out of the worker's totals, and
            the audio thread never runs them while it waits for another client's job. */
        bool countedInTotals = true;

    private:
        friend class TailWorker;
        enum JobState : int
        {
            idle,
            requested,
            running
        };
        std::atomic<int> jobState{idle};
        std::atomic<bool> callerSleeping{false}; // the caller sleeps until the worker ends its job
        std::atomic<std::uint64_t> jobsByWorker{0};
        std::atomic<std::uint64_t> jobsByCaller{0};
        std::atomic<std::uint64_t> waits{0};
    };

    explicit TailWorker (ThreadStarter* starter = nullptr);

    /** Stops the thread (a job in progress is finished first). Every client must have detached. */
    ~TailWorker();

    TailWorker (const TailWorker&) = delete;
    TailWorker& operator= (const TailWorker&) = delete;

    /** Makes the worker serve a client. Returns false when it already serves maxClients. */
    bool attach (Client& client);

    /** Stops serving a client, waiting for a job of it that the worker is running. */
    void detach (Client& client);

    /** Audio thread: asks for the client's job and wakes the worker if it sleeps. While the host renders
        offline (setRenderingOffline), a convolution tail job is computed here at once instead. */
    void request (Client& client) noexcept;

    /** The host renders offline, far ahead of real time: the audio thread would only hand each job to the
        thread and then wait for it, so it computes the convolution tail jobs itself, as they are requested
        (counted as taken by the audio thread). The sound is the same either way. Any thread; it takes
        effect at the next request. */
    void setRenderingOffline (bool offline) noexcept
    {
        renderingOffline.store (offline, std::memory_order_relaxed);
    }
    bool isRenderingOffline() const noexcept { return renderingOffline.load (std::memory_order_relaxed); }

    /** Returns once the client's requested job is done: computes it here when the worker has not started it,
        waits for it when the worker is running it. While it waits it computes the convolution tail jobs of
        other clients that the worker has not started yet (the worker would run them after this one), so the
        wait is short and spent on work that is needed anyway. */
    void finish (Client& client) noexcept;

    WorkerKind getWorkerKind() const noexcept { return workerKind; }

    /** Every client's jobs since the worker was made: computed by the worker, taken by the audio thread, and
        waited for while the worker ran them (diagnostics; safe from any thread). */
    struct JobCounts
    {
        std::uint64_t byWorker = 0, byCaller = 0, waited = 0;
    };
    JobCounts getJobCounts() const noexcept
    {
        return {totalByWorker.load (std::memory_order_relaxed),
                totalByCaller.load (std::memory_order_relaxed), totalWaits.load (std::memory_order_relaxed)};
    }

    static constexpr int maxClients = 16;
    static constexpr int realtimePriority = 10;
    static constexpr std::uint32_t maximumProcessingTimeMs = 50;

private:
    class Runner;

    /** The worker's loop: sleeps until woken, then runs every requested job until none is left. */
    void serve();
    bool runRequestedJobs();

    /** On the audio thread while it waits: runs the tail jobs that other clients have requested and the
        worker has not started. */
    void takeOtherRequestedJobs (const Client& waitedFor) noexcept;

    /** On the audio thread: runs a job it claimed (now running) and counts it as the caller's. */
    void runOnCaller (Client& client) noexcept;

    std::mutex clientsLock; // attach, detach and the worker's passes over the clients
    // Changed under clientsLock; the audio thread reads them without it while it waits for a job, announced
    // in callersLooking, and detach waits until no such look can still hold the client it removed.
    std::array<std::atomic<Client*>, maxClients> clients{};
    std::atomic<int> callersLooking{0};
    // 1 while the worker sleeps or is about to; a request takes it down and wakes the worker (a futex word).
    std::atomic<int> sleeping{0};
    std::atomic<bool> renderingOffline{false};
    // A sleeping worker looks again after this long even without a request (a safety net).
    static constexpr int idleWakeMicroseconds = 1000000;
    std::atomic<std::uint64_t> totalByWorker{0}, totalByCaller{0}, totalWaits{0};
    std::unique_ptr<Runner> runner;
    WorkerKind workerKind = WorkerKind::none;
};
