/*
 * Publishes a recomputed tail length through an atomic and reports changes to the host at a
 * limited rate.
 */
#include "plugin/TailReporter.h"

namespace quendrix
{
TailReporter::TailReporter (std::function<double()> compute, std::function<void()> tell)
    : computeSeconds (std::move (compute)), tellHost (std::move (tell))
{
    // What the host learns when it first asks: no telling needed for it.
    refresh();
    toldSeconds = seconds.load();

    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        startTimer (pollIntervalMs);
}

TailReporter::~TailReporter()
{
    // Ends the callbacks while the members they use still exist.
    stopTimer();
}

void TailReporter::refresh()
{
    seconds.store (computeSeconds());
}

void TailReporter::update (double nowMs)
{
    const double now = computeSeconds();
    if (now != seconds.load())
        seconds.store (now);

    // A change held back still differs from toldSeconds, so a later look tells it: told at 5000,
    // changed at 5300, told from 6000.
    if (now != toldSeconds && (!toldYet || nowMs - toldAtMs >= minimumTellIntervalMs))
    {
        toldSeconds = now;
        toldAtMs = nowMs;
        toldYet = true;
        tellings.fetch_add (1);
        tellHost();
    }

    // Counted last, so a new count means the look has finished.
    looks.fetch_add (1);
}

void TailReporter::timerCallback()
{
    update (juce::Time::getMillisecondCounterHiRes());
}
} // namespace quendrix
