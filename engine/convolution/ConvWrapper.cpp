#include "engine/convolution/ConvWrapper.h"

#include "engine/stage/SpinLock.h"

bool ConvWrapper::ThreadStarter::startRealtime (juce::Thread& thread,
                                                const juce::Thread::RealtimeOptions& options)
{
    return thread.startRealtimeThread (options);
}

bool ConvWrapper::ThreadStarter::startNormal (juce::Thread& thread)
{
    return thread.startThread (juce::Thread::Priority::highest);
}

ConvWrapper::ThreadStarter& ConvWrapper::ThreadStarter::system()
{
    static ThreadStarter starter;
    return starter;
}

ConvWrapper::ConvWrapper (ThreadStarter* starter) : juce::Thread ("Background Convolution")
{
    auto& start = starter != nullptr ? *starter : ThreadStarter::system();

    juce::Thread::RealtimeOptions options;
    options.priority = realtimePriority;
    options.workDurationMs = maximumProcessingTimeMs;

    if (start.startRealtime (*this, options))
        workerKind = WorkerKind::realtime;
    else if (start.startNormal (*this))
        workerKind = WorkerKind::normal;
    else
        workerKind = WorkerKind::none; // every job is then taken by the audio thread when it needs the result
}

ConvWrapper::~ConvWrapper()
{
    stopWorker();
}

void ConvWrapper::stopWorker()
{
    // A negative time-out waits as long as it takes: the thread is never killed in the middle of a job.
    signalThreadShouldExit();
    notify();
    stopThread (-1);
}

void ConvWrapper::startBackgroundProcessing()
{
    jobState.store (requested, std::memory_order_release);
    notify();
}

void ConvWrapper::waitForBackgroundProcessing()
{
    int expected = requested;
    if (jobState.compare_exchange_strong (expected, running, std::memory_order_acquire))
    {
        // The worker has not taken the job (late, or not running at all): compute it here.
        doBackgroundProcessing();
        jobsByCaller.fetch_add (1, std::memory_order_relaxed);
        jobState.store (idle, std::memory_order_release);
        return;
    }

    SpinLock::waitUntil ([this] { return jobState.load (std::memory_order_acquire) == idle; });
}

void ConvWrapper::run()
{
    while (!threadShouldExit())
    {
        if (jobState.load (std::memory_order_acquire) != requested)
            wait (idleWaitMs);

        int expected = requested;
        if (jobState.compare_exchange_strong (expected, running, std::memory_order_acquire))
        {
            doBackgroundProcessing();
            jobsByWorker.fetch_add (1, std::memory_order_relaxed);
            jobState.store (idle, std::memory_order_release);
        }
    }
}
