/*
 * Checks how parameter changes travel from the thread that makes them, through id queues, to the
 * onChange handlers that run in the next audio block. Most tests build a Harness, run one block to
 * get the initial run of every handler out of the way, clear the log, make changes and then
 * compare the log after another block. Listeners are told where a change happens, while handlers
 * wait for the block and see only the latest value. Further tests cover the queue's limit,
 * recovery after an overflow, state loading and several threads at work together.
 */
#include "support/ParamsTestSupport.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using namespace params_test;

TEST (ChangeDelivery, TheFirstBlockRunsEveryHandlerOnceInListOrder)
{
    Harness h;
    auto list = coreRecords();
    list.add (choiceRecord ("drive_type", {"Mode1", "Mode2", "Mode3"}, 2));
    h.init (list);

    h.block();

    const char* order[] = {"power", "host_bypass",    "input_gain", "output_gain",
                           "mix",   "safety_limiter", "drive_type"};
    const float values[] = {1.0f, 0.0f, 0.0f, 0.0f, 100.0f, 1.0f, 2.0f};

    // Stops the test on a wrong count, because the loop below indexes the log by position.
    ASSERT_EQ (h.log.calls.size(), std::size (order));

    for (size_t i = 0; i < std::size (order); ++i)
    {
        EXPECT_EQ (h.log.calls[i].id, order[i]);
        EXPECT_EQ (h.log.calls[i].value, values[i]) << order[i];
    }

    h.log.clear();
    h.block();
    EXPECT_TRUE (h.log.calls.empty()); // nothing changed since
}

TEST (ChangeDelivery, ChangesBeforeTheFirstBlockRunTheirHandlerOnceWithTheNewValue)
{
    Harness h;
    h.init (coreRecords());

    h.manager.setParameterValue ("mix", 40.0f);
    h.manager.setParameterValue ("input_gain", -6.0f);
    h.block();

    // Six calls for six parameters: a change queued before the first block is merged into the
    // initial run instead of adding a second call.
    EXPECT_EQ (h.log.calls.size(), 6u);
    EXPECT_EQ (h.log.count ("mix"), 1);
    EXPECT_EQ (h.log.last ("mix"), 40.0f);
    EXPECT_EQ (h.log.count ("input_gain"), 1);
    EXPECT_EQ (h.log.last ("input_gain"), -6.0f);
}

TEST (ChangeDelivery, FiveMovesBetweenBlocksRunTheHandlerOnceWithTheLastValue)
{
    Harness h;
    h.init (coreRecords());
    h.block();
    h.log.clear();

    RecordingListener listener;
    h.manager.addListener ("output_gain", &listener);
    // Taken on the thread that makes the changes, so that listener calls can be told apart from
    // those on the audio thread.
    const auto messageThread = quendrix::platform::currentThreadId();

    for (const float v : {1.0f, 2.0f, 3.0f, 4.0f, 5.5f})
        h.manager.setParameterValue ("output_gain", v);

    EXPECT_TRUE (h.log.calls.empty()); // nothing runs before the block
    h.block();

    ASSERT_EQ (h.log.calls.size(), 1u);
    EXPECT_EQ (h.log.calls[0].id, "output_gain");
    EXPECT_EQ (h.log.calls[0].value, 5.5f);
    EXPECT_EQ (h.manager.getParamData ("output_gain").currentValue.load(), 5.5f);

    // Told five times where the changes happened; the audio thread runs the handler but tells nobody again
    // (it would have to wait for the listeners' lock, which the message thread holds while it tells them).
    EXPECT_EQ (listener.countOn (messageThread), 5);
    EXPECT_EQ (listener.countOn (h.audio.id()), 0);
    EXPECT_EQ (listener.changes.back().value, 5.5f);

    h.manager.removeListener ("output_gain", &listener);
}

TEST (ChangeDelivery, ChangesFromAnyThreadReachTheNextBlockOnce)
{
    Harness h;
    h.init (coreRecords());
    h.block();
    h.log.clear();

    struct Case
    {
        const char* name;
        std::function<void (Harness&)> change;
        int expectedCalls;
        float expectedValue;
    };

    // The cases build on each other in one harness: the last one repeats the 62 left by the case
    // before it, so it counts as no change.
    const Case cases[] = {
        {"message thread", [] (Harness& x) { x.manager.setParameterValue ("mix", 12.0f); }, 1, 12.0f},
        {"other thread",
         [] (Harness& x) { testwait::onOwnThread ([&x] { x.manager.setParameterValue ("mix", 34.0f); }); }, 1,
         34.0f},
        {"audio thread between blocks",
         [] (Harness& x) { x.audio.run ([&x] { x.manager.setParameterValue ("mix", 56.0f); }); }, 1, 56.0f},
        {"audio thread and message thread",
         [] (Harness& x)
         {
             // The three changes come one after another from three threads, so 62 is the latest
             // value, and one handler call must cover them all.
             x.audio.run ([&x] { x.manager.setParameterValue ("mix", 60.0f); });
             x.manager.setParameterValue ("mix", 61.0f);
             testwait::onOwnThread ([&x] { x.manager.setParameterValue ("mix", 62.0f); });
         },
         1, 62.0f},
        {"same value again", [] (Harness& x) { x.manager.setParameterValue ("mix", 62.0f); }, 0, 0.0f},
    };

    for (const auto& c : cases)
    {
        c.change (h);
        h.block();
        EXPECT_EQ (h.log.count ("mix"), c.expectedCalls) << c.name;
        EXPECT_EQ ((int)h.log.calls.size(), c.expectedCalls) << c.name;

        if (c.expectedCalls > 0)
            EXPECT_EQ (h.log.last ("mix"), c.expectedValue) << c.name;

        h.log.clear();
        // A second block shows that the change was used up and is not delivered again.
        h.block();
        EXPECT_TRUE (h.log.calls.empty()) << c.name;
    }
}

TEST (ChangeDelivery, HandlersRunInOrderOfFirstArrivalWithoutDuplicates)
{
    Harness h;
    h.init (coreRecords());
    h.block();
    h.log.clear();

    struct Move
    {
        const char* id;
        float value;
    };

    // Repeated ids keep the place of their first arrival but take their last value: "mix" arrives
    // first with 10 and is handled first, with 1.
    for (const auto& m : {Move{"mix", 10.0f}, Move{"input_gain", 5.0f}, Move{"mix", 20.0f},
                          Move{"power", 0.0f}, Move{"input_gain", 2.0f}, Move{"mix", 1.0f}})
        h.manager.setParameterValue (m.id, m.value);

    h.block();

    ASSERT_EQ (h.log.calls.size(), 3u);
    EXPECT_EQ (h.log.calls[0].id, "mix");
    EXPECT_EQ (h.log.calls[1].id, "input_gain");
    EXPECT_EQ (h.log.calls[2].id, "power");
    EXPECT_EQ (h.log.calls[0].value, 1.0f);
    EXPECT_EQ (h.log.calls[1].value, 2.0f);
    EXPECT_EQ (h.log.calls[2].value, 0.0f);
}

TEST (ChangeDelivery, NoHandlerEverSeesANonFiniteValue)
{
    Harness h;
    h.init (coreRecords());
    h.block();
    h.log.clear();

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        const char* id;
        float from;       // plain value before
        float normalised; // given straight to the host parameter, as a faulty host might
        float expectedHandlerValue;
    };

    // Only a NaN gets through the host parameter's own clamping; an infinity is clamped to the range's end.
    // A switch given NaN reads off.
    const Case cases[] = {
        {"mix", 0.0f, nan, 100.0f},
        {"input_gain", -24.0f, nan, 0.0f},
        {"host_bypass", 1.0f, nan, 0.0f},
        {"output_gain", -24.0f, inf, 24.0f},
    };

    RecordingListener listener;

    for (const auto& c : cases)
    {
        // The starting value is delivered and cleared from the log first, so the one call checked
        // below comes from the host's value alone.
        h.manager.setParameterValue (c.id, c.from);
        h.block();
        h.log.clear();

        h.manager.addListener (c.id, &listener);
        h.manager.getParameter (c.id)->setValueNotifyingHost (c.normalised);
        h.block();
        h.manager.removeListener (c.id, &listener);

        ASSERT_EQ (h.log.calls.size(), 1u) << c.id;
        EXPECT_EQ (h.log.calls[0].id, c.id);
        EXPECT_EQ (h.log.calls[0].value, c.expectedHandlerValue) << c.id;

        h.log.clear();
    }

    for (const auto& change : listener.changes)
        EXPECT_TRUE (std::isfinite (change.value)) << change.id;
}

//==================================================================================================================
TEST (ParameterIdQueue, HoldsAtMost2047IdsInArrivalOrder)
{
    quendrix::ParameterManager::ParameterIdQueue queue;
    const juce::String a ("a"), b ("b");

    // Alternating two ids makes a lost or swapped entry show up when they are popped.
    for (int i = 0; i < 2047; ++i)
        ASSERT_TRUE (queue.push (i % 2 == 0 ? a : b)) << i;

    EXPECT_EQ (queue.numReady(), 2047);
    EXPECT_FALSE (queue.push (a));
    EXPECT_EQ (queue.numReady(), 2047);

    juce::String out;

    for (int i = 0; i < 2047; ++i)
    {
        ASSERT_TRUE (queue.pop (out));
        ASSERT_EQ (out, i % 2 == 0 ? a : b) << i;
    }

    // A pop from an empty queue must leave the caller's string as it was.
    out = "unchanged";
    EXPECT_FALSE (queue.pop (out));
    EXPECT_EQ (out, "unchanged");

    // Across the end of the slots and back.
    for (int round = 0; round < 3000; ++round)
    {
        // 6000 ids pass through a queue that holds 2047, with at most two waiting at a time, so
        // the positions have to wrap round.
        ASSERT_TRUE (queue.push (juce::String (round)));
        ASSERT_TRUE (queue.push (juce::String (round + 1)));
        ASSERT_TRUE (queue.pop (out));
        ASSERT_EQ (out.getIntValue(), round);
        ASSERT_TRUE (queue.pop (out));
        ASSERT_EQ (out.getIntValue(), round + 1);
    }
}

TEST (ChangeDelivery, AFullQueueMakesTheNextBlockRunEveryHandler)
{
    struct Case
    {
        const char* name;
        bool fromAudioThread;
    };

    // Changes made on the audio thread go into a queue of their own, so each of the two is
    // overflowed in turn with a fresh harness.
    for (const auto& c : {Case{"other-thread queue", false}, Case{"audio-thread queue", true}})
    {
        Harness h;
        h.init (coreRecords());
        h.block();
        h.log.clear();

        // Neighbouring values differ, also where 99 is followed by 0, so every step is a real
        // change that takes a slot. The last one is 2046 % 100 = 46, the value expected for "mix"
        // below.
        auto flood = [&h]
        {
            // 2047 changes fill the queue; the changes after them are dropped.
            for (int i = 0; i < 2047; ++i)
                h.manager.setParameterValue ("mix", (float)(i % 100));

            h.manager.setParameterValue ("input_gain", 7.0f);
            h.manager.setParameterValue ("host_bypass", 1.0f);
        };

        if (c.fromAudioThread)
            h.audio.run (flood);
        else
            flood();

        // The ids of "input_gain" and "host_bypass" found no room, so the block can't learn of
        // them from the queue; it has to run every handler from the current values.
        h.block();

        // Every handler runs once, with every parameter's current value: the dropped ones are not lost.
        EXPECT_EQ (h.log.calls.size(), 6u) << c.name;

        for (const char* id : {"power", "host_bypass", "input_gain", "output_gain", "mix", "safety_limiter"})
            EXPECT_EQ (h.log.count (id), 1) << c.name << " " << id;

        EXPECT_EQ (h.log.last ("input_gain"), 7.0f) << c.name;
        EXPECT_EQ (h.log.last ("host_bypass"), 1.0f) << c.name;
        EXPECT_EQ (h.log.last ("mix"), 46.0f) << c.name;
        EXPECT_EQ (h.manager.getParamData ("input_gain").currentValue.load(), 7.0f) << c.name;

        h.log.clear();
        h.block();
        EXPECT_TRUE (h.log.calls.empty()) << c.name;
    }
}

TEST (ChangeDelivery, ParametersNotRestoredOnLoadAreLeftAloneWhileAStateIsApplied)
{
    auto list = coreRecords();
    auto kept = floatRecord ("kept", 0.0f, 10.0f, 1.0f);
    kept.restoredOnStateLoad = false;
    list.add (kept);

    Harness h;
    h.init (list);
    // The state is saved with 3 and 30, then both values move to 8 and 80. After loading, "mix"
    // must be back at 30 while "kept" stays at 8.
    h.manager.setParameterValue ("kept", 3.0f);
    h.manager.setParameterValue ("mix", 30.0f);
    h.block();
    const auto saved = h.save();

    h.manager.setParameterValue ("kept", 8.0f);
    h.manager.setParameterValue ("mix", 80.0f);
    // Delivers 8 and 80 before the load, so that the calls counted at the end come from the load.
    h.block();
    h.log.clear();

    RecordingListener listener;
    h.manager.addListener ("kept", &listener);
    ASSERT_TRUE (h.load (saved));
    h.manager.removeListener ("kept", &listener);

    EXPECT_EQ (h.manager.getParameterValue ("kept"), 8.0f);
    EXPECT_EQ (h.manager.getParameterValue ("mix"), 30.0f);

    for (const auto& change : listener.changes)
        EXPECT_EQ (change.value, 8.0f); // the loaded 3 was never told

    h.block();
    EXPECT_EQ (h.log.count ("mix"), 1);
    EXPECT_EQ (h.log.last ("mix"), 30.0f);

    // The handler of "kept" still runs once after the load, with the value it already had.
    EXPECT_EQ (h.log.count ("kept"), 1);
    EXPECT_EQ (h.log.last ("kept"), 8.0f);
}

TEST (ChangeDelivery, AWriterThreadAndTheAudioThreadWorkTheQueuesAtOnce)
{
    Harness h;
    h.init (coreRecords());

    std::atomic<bool> writing{true};
    std::atomic<int> blocks{0};

    // This thread stands in for the harness's audio thread and is joined before h.block() is used
    // again, so two threads do not process changes at the same time.
    testwait::Thread audio (
        [&]
        {
            while (writing.load())
            {
                h.manager.processPendingChanges();
                blocks.fetch_add (1);
                std::this_thread::yield();
            }
        });

    testwait::Thread writer (
        [&]
        {
            for (int i = 0; i < 20000; ++i)
            {
                // The values stay within the ranges, 0 to 100 for "mix" and -24 to 23 for
                // "input_gain", so none is clamped and the final ones can be computed.
                h.manager.setParameterValue ("mix", (float)(i % 101));
                h.manager.setParameterValue ("input_gain", (float)(i % 48) - 24.0f);
            }
        });

    // Adds and removes a listener on "mix" while the writer's changes are being told, so the
    // listener list changes under load.
    testwait::Thread listenerChurn (
        [&]
        {
            RecordingListener listener;

            for (int i = 0; i < 2000; ++i)
            {
                h.manager.addListener ("mix", &listener);
                h.manager.removeListener ("mix", &listener);
            }
        });

    // The flag may drop only after the writer and the listener thread are done, and it must drop
    // before the audio thread is joined, whose loop would not end otherwise.
    writer.join();
    listenerChurn.join();
    writing = false;
    audio.join();

    h.log.clear();
    h.block();

    // Whatever was dropped or merged, the last values arrive; a block with nothing new runs nothing.
    const auto finalMix = (float)(19999 % 101);
    // 19999 is the last index written: 19999 % 101 = 1 for "mix", and 19999 % 48 = 31 gives 31 -
    // 24 = 7 for the gain.
    const auto finalGain = (float)(19999 % 48) - 24.0f;
    EXPECT_EQ (h.manager.getParameterValue ("mix"), finalMix);

    // The audio loop may have delivered the last "mix" value before it stopped, so this block may
    // have no call to log; currentValue must be right in both cases.
    if (h.log.count ("mix") > 0)
        EXPECT_EQ (h.log.last ("mix"), finalMix);

    EXPECT_EQ (h.manager.getParamData ("mix").currentValue.load(), finalMix);
    EXPECT_EQ (h.manager.getParamData ("input_gain").currentValue.load(), finalGain);
    EXPECT_GT (blocks.load(), 0);

    h.log.clear();
    h.block();
    EXPECT_TRUE (h.log.calls.empty());
}
