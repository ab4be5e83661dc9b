#pragma once

#include "support/Deadline.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace juce
{
// The platform's message dispatch step (JUCE offers no public way to run the loop briefly without modal
// loops).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

/** Waiting in tests: always on the condition itself, with a deadline far beyond what the wait takes when all
    is well (so that a loaded machine never reaches it), never for a fixed number of sleeps or pumps. */
namespace testwait
{
// Milliseconds, generous and until: support/Deadline.h.

/** Runs the message loop (this thread is the message thread) until the condition holds or the time runs out;
    returns the condition. */
inline bool pumpUntil (const std::function<bool()>& condition, Milliseconds timeout = generous)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return condition();
        juce::dispatchNextMessageOnSystemQueue (true);
        std::this_thread::sleep_for (Milliseconds (1));
    }
    return true;
}

/** Runs the message loop until every message posted to the message thread before this call has been
    delivered: it posts a marker of its own and waits for it, and the queue delivers in order. Returns false
    when the marker did not arrive in time. (Timers are not messages: a wait for timer callbacks waits on what
    the callbacks do.) */
inline bool deliverPostedMessages (Milliseconds timeout = generous)
{
    auto delivered = std::make_shared<std::atomic<bool>> (false);
    if (!juce::MessageManager::callAsync ([delivered] { delivered->store (true); }))
        return false;
    return pumpUntil ([&] { return delivered->load(); }, timeout);
}

/** Ends the test program with a message: for a thread that has not finished its work in time, which can
    neither be stopped nor left running on the test's objects. */
[[noreturn]] inline void abandon (const std::string& what)
{
    ADD_FAILURE() << what << " did not finish within " << generous.count() / 1000
                  << " s: the test program stops here";
    std::fflush (stdout);
    std::abort();
}

/** A thread for a test's concurrent work whose join is bounded: one that does not end in time fails the test
    (and ends the program, see abandon) instead of hanging it. */
class Thread
{
public:
    Thread() = default;

    explicit Thread (std::function<void()> work)
        : state (std::make_shared<std::atomic<bool>> (false)), thread (
                                                                   [work = std::move (work), finished = state]
                                                                   {
                                                                       work();
                                                                       finished->store (true);
                                                                   })
    {
    }

    Thread (Thread&&) = default;
    Thread& operator= (Thread&&) = delete;

    ~Thread()
    {
        if (thread.joinable())
            join();
    }

    /** Waits until the work has ended (at most the generous deadline) and joins the thread. */
    void join (const char* what = "a test thread")
    {
        if (!until ([this] { return state->load(); }))
            abandon (what);
        thread.join();
    }

private:
    std::shared_ptr<std::atomic<bool>> state;
    std::thread thread;
};

/** Runs the work on a thread of its own (standing in for another thread of the host) and waits for it, at
   most the generous deadline. */
inline void onOwnThread (std::function<void()> work, const char* what = "work on its own thread")
{
    Thread thread (std::move (work));
    thread.join (what);
}
} // namespace testwait
