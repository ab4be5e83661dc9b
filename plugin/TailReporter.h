#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

namespace quendrix
{
/** Keeps the plug-in's tail length for the host's questions, which come on any thread: a value worked out on
    the message thread and stored whole, so that answering takes one atomic load and nothing else.

    A timer on the message thread looks every pollIntervalMs: it works the tail out again from the current
    settings (reading only what other threads publish through atomics) and stores it when it differs. When the
    stored value differs from the one the host was last told, the host is told, at most once per
    minimumTellIntervalMs: the first change after a quiet spell at once, the changes of a sweep coalesced
    into one telling a second, the last one always. Nothing here runs on the audio thread.

    The timer runs once a message manager exists at construction; without one the value changes only
    through refresh. */
class TailReporter : private juce::Timer
{
public:
    static constexpr int pollIntervalMs = 100;
    static constexpr double minimumTellIntervalMs = 1000.0;

    /** computeSeconds works the tail out (any thread, no locks); tellHost tells the host it changed (message
        thread). Works the tail out once here. */
    TailReporter (std::function<double()> computeSeconds, std::function<void()> tellHost);
    ~TailReporter() override;

    /** The stored tail in seconds. Any thread. */
    double getSeconds() const noexcept { return seconds.load(); }

    /** Works the tail out and stores it, without telling the host: for the host's own calls that change the
        settings (a state restore, a prepare), so that its next question finds the new value. Any thread. */
    void refresh();

    /** One look: works the tail out, stores it, and tells the host when due. nowMs is the time on a
        millisecond clock. Message thread (the timer calls it). */
    void update (double nowMs);

    /** How many times the host has been told so far, and how many looks update has taken. */
    int getNumTellings() const noexcept { return tellings.load(); }
    int getNumLooks() const noexcept { return looks.load(); }

private:
    void timerCallback() override;

    std::function<double()> computeSeconds;
    std::function<void()> tellHost;
    std::atomic<double> seconds{0.0};
    static_assert (std::atomic<double>::is_always_lock_free);

    // Message thread only.
    double toldSeconds = 0.0;
    double toldAtMs = 0.0;
    bool toldYet = false;
    std::atomic<int> tellings{0};
    std::atomic<int> looks{0};
};
} // namespace quendrix
