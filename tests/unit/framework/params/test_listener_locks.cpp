#include "support/ParamsTestSupport.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

using namespace params_test;

namespace
{
/** A one-way signal with a deadline on every wait. */
class Signal
{
public:
    void raise()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            raised = true;
        }
        cv.notify_all();
    }

    bool waitFor (std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock (mutex);
        return cv.wait_for (lock, timeout, [this] { return raised; });
    }

private:
    std::mutex mutex;
    std::condition_variable cv;
    bool raised = false;
};

/** A listener that holds its parameter's listener lock from inside its call until released, as a widget
    busy updating on the message thread would. */
struct HoldingListener : quendrix::ParameterManager::Listener
{
    void parameterValueChanged (const juce::String&, float) override {}

    void lfoAssignmentChanged (const juce::String&, int, float) override
    {
        entered.raise();
        release.waitFor (std::chrono::seconds (20));
    }

    Signal entered, release;
};

/** Holds the listener lock of a parameter on a thread of its own for as long as the scope lasts: there the
    parameter's modulation assignment changes, and that listener call does not return until the scope ends.
    (A value change made there would also hold JUCE's own lock of the host parameter, which the audio thread
    needs for a value change of the same parameter; the listener lock is the manager's own.) */
class ListenerLockHeld
{
public:
    ListenerLockHeld (quendrix::ParameterManager& m, const juce::String& parameterID)
        : manager (m), id (parameterID)
    {
        manager.addListener (id, &holder);
        changer.emplace ([this] { manager.setLfoAssignment (id, 1, 0.5f); });
        held = holder.entered.waitFor (std::chrono::seconds (10));
    }

    ~ListenerLockHeld()
    {
        letGo();
        changer.reset();
        manager.removeListener (id, &holder);
    }

    /** Lets the listener call return (a thread still waiting for the lock then gets it). */
    void letGo() { holder.release.raise(); }

    bool held = false;

private:
    quendrix::ParameterManager& manager;
    juce::String id;
    HoldingListener holder;
    std::optional<testwait::Thread> changer;
};

/** Runs fn as the audio thread does and tells whether it finished within the time. The thread is joined in
    any case (the test lets the lock holder go first, so a test that fails does not hang). */
struct AudioWork
{
    explicit AudioWork (std::function<void()> fn)
        : thread (
              [this, fn = std::move (fn)]
              {
                  fn();
                  done.raise();
              })
    {
    }

    bool finishesWithin (std::chrono::milliseconds timeout) { return done.waitFor (timeout); }

    Signal done;
    testwait::Thread thread;
};

} // namespace

TEST (ListenerLocks, TheAudioThreadNeverWaitsForAListenerLockHeldElsewhere)
{
    struct Case
    {
        const char* name;
        const char* heldId; // the parameter whose listener lock another thread holds
        std::function<void (quendrix::ParameterManager&)> onAudioThread;
    };

    const Case cases[] = {
        {"a change from another thread passed on", "mix",
         [] (quendrix::ParameterManager& m) { m.processPendingChanges(); }},
        {"a change made on the audio thread (host automation inside the callback)", "mix",
         [] (quendrix::ParameterManager& m)
         {
             m.processPendingChanges();
             m.setParameterValue ("mix", 70.0f);
         }},
        {"the partner of a linked parameter moved on the audio thread", "hi_cut",
         [] (quendrix::ParameterManager& m)
         {
             m.processPendingChanges();
             m.setNormalisedValue ("lo_cut", 0.8f);
         }},
    };

    for (const auto& c : cases)
    {
        Harness h;
        h.init (recordsWithLinkedCuts (h.manager));
        h.manager.setNormalisedValue ("hi_cut", 0.5f);
        h.block();

        // A change that waits for the next block, then the lock of the same parameter held by another thread.
        h.manager.setParameterValue ("mix", 20.0f);
        ListenerLockHeld lock (h.manager, c.heldId);
        ASSERT_TRUE (lock.held) << c.name;

        AudioWork audio ([&] { c.onAudioThread (h.manager); });
        EXPECT_TRUE (audio.finishesWithin (std::chrono::seconds (5))) << c.name;
        lock.letGo();
    }
}

TEST (ListenerLocks, AnAudioThreadChangeThatFindsTheLockHeldIsToldAtALaterBlock)
{
    Harness h;
    h.init (recordsWithLinkedCuts (h.manager));
    h.block();

    RecordingListener listener;
    h.manager.addListener ("mix", &listener);

    // Without anyone holding the lock, the audio thread tells the listeners of its own change at once.
    h.audio.run ([&] { h.manager.setParameterValue ("mix", 40.0f); });
    ASSERT_EQ (listener.countOn (h.audio.id()), 1);
    EXPECT_EQ (listener.changes.back().value, 40.0f);

    {
        ListenerLockHeld lock (h.manager, "mix");
        ASSERT_TRUE (lock.held);

        AudioWork audio (
            [&]
            {
                h.manager.processPendingChanges();
                h.manager.setParameterValue ("mix", 70.0f);
            });
        EXPECT_TRUE (audio.finishesWithin (std::chrono::seconds (5)));
        lock.letGo();
    }

    // The change on the audio thread was not told then (the lock was held); the next block tells it, with the
    // value the parameter has now, and only once.
    const auto toldBefore = listener.changes.size();
    AudioWork next ([&] { h.manager.processPendingChanges(); });
    ASSERT_TRUE (next.finishesWithin (std::chrono::seconds (5)));
    ASSERT_EQ (listener.changes.size(), toldBefore + 1);
    EXPECT_EQ (listener.changes.back().value, 70.0f);

    AudioWork after ([&] { h.manager.processPendingChanges(); });
    ASSERT_TRUE (after.finishesWithin (std::chrono::seconds (5)));
    EXPECT_EQ (listener.changes.size(), toldBefore + 1);

    h.manager.removeListener ("mix", &listener);
}
