#include "engine/convolution/TailWorker.h"

#include "engine/stage/SpinLock.h"
#include "framework/platform/Platform.h"

#include <thread>

//==================================================================================================================
bool TailWorker::ThreadStarter::startRealtime (juce::Thread& thread,
                                               const juce::Thread::RealtimeOptions& options)
{
    return thread.startRealtimeThread (options);
}

bool TailWorker::ThreadStarter::startNormal (juce::Thread& thread)
{
    return thread.startThread (juce::Thread::Priority::highest);
}

TailWorker::ThreadStarter& TailWorker::ThreadStarter::system()
{
    static ThreadStarter starter;
    return starter;
}

//==================================================================================================================
class TailWorker::Runner : public juce::Thread
{
public:
    explicit Runner (TailWorker& w) : juce::Thread ("Convolution Tails"), worker (w) {}

    void run() override { worker.serve(); }

private:
    TailWorker& worker;
};

TailWorker::TailWorker (ThreadStarter* starter) : runner (std::make_unique<Runner> (*this))
{
    auto& start = starter != nullptr ? *starter : ThreadStarter::system();

    juce::Thread::RealtimeOptions options;
    options.priority = realtimePriority;
    options.workDurationMs = maximumProcessingTimeMs;

    if (start.startRealtime (*runner, options))
        workerKind = WorkerKind::realtime;
    else if (start.startNormal (*runner))
        workerKind = WorkerKind::normal;
    else
        workerKind = WorkerKind::none; // every job is then taken by the audio thread when it needs the result
}

TailWorker::~TailWorker()
{
    // A negative time-out waits as long as it takes: the thread is never killed in the middle of a job. The
    // exit flag comes first: a worker that raises its sleeping flag after this wake-up sees it before it
    // sleeps.
    runner->signalThreadShouldExit();
    sleeping.store (0);
    quendrix::platform::wakeWaiters (sleeping);
    runner->stopThread (-1);
}

bool TailWorker::attach (Client& client)
{
    const std::lock_guard<std::mutex> guard (clientsLock);
    for (auto& slot : clients)
        if (slot.load() == nullptr)
        {
            slot.store (&client);
            return true;
        }
    return false;
}

void TailWorker::detach (Client& client)
{
    // The worker holds the lock while it runs a job, so taking it waits for a job of this client.
    const std::lock_guard<std::mutex> guard (clientsLock);
    for (auto& slot : clients)
        if (slot.load() == &client)
            slot.store (nullptr);

    // An audio thread that looked at the slots before the store may still be running a job of the client:
    // once no look is in progress, none can reach it any more (sequentially consistent with the look's
    // announcement and its reads of the slots).
    while (callersLooking.load() != 0)
        std::this_thread::yield();
}

void TailWorker::request (Client& client) noexcept
{
    if (client.countedInTotals && isRenderingOffline())
    {
        // The previous job has been collected before a client asks again, so the job is idle here; should it
        // not be, the request goes to the thread as usual.
        int expected = Client::idle;
        if (client.jobState.compare_exchange_strong (expected, Client::running, std::memory_order_acquire))
        {
            runOnCaller (client);
            return;
        }
    }

    client.jobState.store (Client::requested);
    // Sequentially consistent with the worker's store to sleeping and its look at the jobs: either it sees
    // this request before it sleeps, or this sees it asleep (or about to be) and wakes it. One futex wake and
    // no lock: the first request of a sleep takes the flag down, the others of the same block find it down.
    if (sleeping.exchange (0) != 0)
        quendrix::platform::wakeWaiters (sleeping);
}

void TailWorker::finish (Client& client) noexcept
{
    int expected = Client::requested;
    if (client.jobState.compare_exchange_strong (expected, Client::running, std::memory_order_acquire))
    {
        // Not started (the worker is late, or there is none): compute it here.
        runOnCaller (client);
        return;
    }

    if (expected == Client::idle)
        return;

    client.waits.fetch_add (1, std::memory_order_relaxed);
    if (client.countedInTotals)
        totalWaits.fetch_add (1, std::memory_order_relaxed);
    takeOtherRequestedJobs (client);

    // A job about to end is caught by a short spin. Otherwise the caller sleeps until the worker ends the
    // job and wakes it: offline, far ahead of real time, the audio thread waits for long jobs often, and
    // spinning would burn that time. (The flag and the state are sequentially consistent on both sides:
    // either the worker sees the flag and wakes this thread, or this sees the job ended before it sleeps;
    // the futex also returns at once when the state is no longer the one it sleeps on. The time-out is a
    // safety net.)
    for (int attempt = 0; attempt < SpinLock::tightAttempts; ++attempt)
        if (client.jobState.load (std::memory_order_acquire) == Client::idle)
            return;

    for (;;)
    {
        client.callerSleeping.store (true);
        const int state = client.jobState.load();
        if (state == Client::idle)
            break;
        quendrix::platform::waitWhileEquals (client.jobState, state, 2000);
    }
    client.callerSleeping.store (false);
}

void TailWorker::takeOtherRequestedJobs (const Client& waitedFor) noexcept
{
    callersLooking.fetch_add (1);
    for (auto& slot : clients)
    {
        auto* other = slot.load();
        if (other == nullptr || other == &waitedFor || !other->countedInTotals)
            continue;
        int expected = Client::requested;
        if (other->jobState.compare_exchange_strong (expected, Client::running, std::memory_order_acquire))
            runOnCaller (*other);
    }
    callersLooking.fetch_sub (1);
}

void TailWorker::runOnCaller (Client& client) noexcept
{
    client.runJob();
    client.jobsByCaller.fetch_add (1, std::memory_order_relaxed);
    if (client.countedInTotals)
        totalByCaller.fetch_add (1, std::memory_order_relaxed);
    client.jobState.store (Client::idle, std::memory_order_release);
}

bool TailWorker::runRequestedJobs()
{
    bool ranAny = false;
    const std::lock_guard<std::mutex> guard (clientsLock);
    for (auto& slot : clients)
    {
        auto* client = slot.load();
        if (client == nullptr)
            continue;
        int expected = Client::requested;
        if (client->jobState.compare_exchange_strong (expected, Client::running))
        {
            client->runJob();
            client->jobsByWorker.fetch_add (1, std::memory_order_relaxed);
            if (client->countedInTotals)
                totalByWorker.fetch_add (1, std::memory_order_relaxed);
            // A client may ask again while its job runs; the request then stays for the next pass.
            int running = Client::running;
            client->jobState.compare_exchange_strong (running, Client::idle);
            if (client->callerSleeping.load())
                quendrix::platform::wakeWaiters (client->jobState);
            ranAny = true;
        }
    }
    return ranAny;
}

void TailWorker::serve()
{
    while (!runner->threadShouldExit())
    {
        // Run what is asked for until a pass finds nothing, then sleep: the sleeping flag is raised before
        // the last look, so a request made after that look wakes the thread.
        while (runRequestedJobs())
        {
        }

        sleeping.store (1);
        if (!runRequestedJobs() && !runner->threadShouldExit())
            quendrix::platform::waitWhileEquals (sleeping, 1, idleWakeMicroseconds);
        sleeping.store (0);
    }
}
