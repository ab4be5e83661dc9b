#include "support/AllocationTally.h"
#include "support/StageRig.h"
#include "support/Waiting.h"

#include "engine/sections/FlavourModule.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace stagerig;
using testwait::pumpUntil;

namespace
{
/** Runs fn on a thread of its own (standing in for the host's audio thread) and waits for it. */
void onAudioThread (std::function<void()> fn)
{
    testwait::onOwnThread (std::move (fn), "the audio thread's work");
}

std::unique_ptr<FlavourModule> preparedModule (double sr = 48000.0)
{
    auto m = std::make_unique<FlavourModule>();
    m->setPower (true);
    m->setGain (0.0f);
    m->setDetune (100.0f);
    m->setReverbTail (4, true);
    m->prepare (sr, 2, 512);
    return m;
}

/** Runs the message loop until the module's poll has looked for posted changes three more times: a change
    posted before this call has then been loaded or dropped. */
void letThePollLookAFewTimes (const FlavourModule& m)
{
    const auto start = m.getNumLoadPolls();
    ASSERT_TRUE (pumpUntil ([&] { return m.getNumLoadPolls() >= start + 3; })) << "the poll does not run";
}

/** Shows that a change posted from the audio thread reaches this module, the positive case of the checks
    that something posted is dropped. */
void expectAPostedChangeArrives (FlavourModule& m, int index)
{
    ASSERT_NE (m.getLoadedIr(), index);
    onAudioThread ([&] { m.setReverbTail (index, false); });
    ASSERT_TRUE (pumpUntil ([&] { return m.getLoadedIr() == index; })) << "a posted change did not arrive";
}
} // namespace

TEST (FlavourLoads, ChangeOnTheMessageThreadLoadsAtOnce)
{
    auto m = preparedModule();
    EXPECT_EQ (m->getLoadedIr(), 4);
    m->setReverbTail (6, false);
    EXPECT_EQ (m->getLoadedIr(), 6);
    EXPECT_EQ (m->getLoadedIrLength(), ImpulseResponseBank::entryLength (6, 48000.0));
}

TEST (FlavourLoads, ChangeOnTheAudioThreadArrivesThroughTheMessageThread)
{
    auto m = preparedModule();
    const int loads = m->getNumIrLoads();

    onAudioThread ([&] { m->setReverbTail (7, false); });
    EXPECT_EQ (m->getSelectedIr(), 7);
    EXPECT_EQ (m->getLoadedIr(), 4); // not before the message thread has run the posted load

    EXPECT_TRUE (pumpUntil ([&] { return m->getLoadedIr() == 7; }));
    EXPECT_EQ (m->getNumIrLoads(), loads + 1);
}

TEST (FlavourLoads, OfflineChangeOnTheAudioThreadLoadsAtOnce)
{
    auto m = preparedModule();
    onAudioThread ([&] { m->setReverbTail (3, true); });
    EXPECT_EQ (m->getLoadedIr(), 3);
}

TEST (FlavourLoads, SeveralChangesBeforeDeliveryLoadOnlyTheLast)
{
    auto m = preparedModule();
    const int loads = m->getNumIrLoads();

    onAudioThread (
        [&]
        {
            m->setReverbTail (2, false);
            m->setReverbTail (8, false);
            m->setReverbTail (6, false);
        });

    ASSERT_TRUE (pumpUntil ([&] { return m->getLoadedIr() == 6; }));
    letThePollLookAFewTimes (*m); // 2 or 8 would have followed by now
    EXPECT_EQ (m->getLoadedIr(), 6);
    EXPECT_EQ (m->getNumIrLoads(), loads + 1);
}

TEST (FlavourLoads, PostedLoadOlderThanADirectLoadIsDropped)
{
    auto m = preparedModule();
    expectAPostedChangeArrives (*m, 3);

    onAudioThread ([&] { m->setReverbTail (2, false); });
    m->setReverbTail (5, true); // on the message thread, before the posted load arrives
    const int loads = m->getNumIrLoads();

    letThePollLookAFewTimes (*m);
    EXPECT_EQ (m->getLoadedIr(), 5);
    EXPECT_EQ (m->getNumIrLoads(), loads);
}

TEST (FlavourLoads, TheLoadedResponseSelectedAgainOutranksALoadWaitingForDelivery)
{
    // Another response is selected from the audio thread and then, before the message thread has loaded it,
    // the one that is playing: the last selection is what ends up loaded, and as it is already loaded,
    // nothing is loaded at all.
    struct Case
    {
        const char* what;
        bool againFromTheAudioThread;
    };

    for (const auto& c :
         {Case{"again from the audio thread", true}, Case{"again on the message thread", false}})
    {
        auto m = preparedModule();
        expectAPostedChangeArrives (*m, 7);
        const int loads = m->getNumIrLoads();

        onAudioThread (
            [&]
            {
                m->setReverbTail (2, false);
                if (c.againFromTheAudioThread)
                    m->setReverbTail (7, false);
            });
        if (!c.againFromTheAudioThread)
            m->setReverbTail (7, false);

        letThePollLookAFewTimes (*m);
        EXPECT_EQ (m->getSelectedIr(), 7) << c.what;
        EXPECT_EQ (m->getLoadedIr(), 7) << c.what;
        EXPECT_EQ (m->getNumIrLoads(), loads) << c.what;
    }
}

TEST (FlavourLoads, ALoadWaitingWhenTheModuleGoesIsDroppedWithIt)
{
    // Another module keeps the message thread's polls observable; the bank is shared by both.
    auto other = preparedModule();
    const auto bank = other->getImpulseResponseBank();
    const long heldWithoutTheModule = bank.use_count();

    for (int round = 0; round < 3; ++round)
    {
        auto m = preparedModule();
        expectAPostedChangeArrives (*m, 6 + round);

        onAudioThread ([&] { m->setReverbTail (round, false); });
        EXPECT_GT (bank.use_count(), heldWithoutTheModule);
        m.reset();

        // Everything the module held, the waiting load's bank included, went with it; polls keep running
        // without touching it (a sanitizer build checks the memory).
        EXPECT_EQ (bank.use_count(), heldWithoutTheModule) << "round " << round;
        letThePollLookAFewTimes (*other);
    }
    EXPECT_EQ (other->getLoadedIr(), 4);
}

TEST (FlavourLoads, PrepareBetweenPostingAndDeliveryWins)
{
    auto m = preparedModule (44100.0);
    expectAPostedChangeArrives (*m, 7);
    onAudioThread ([&] { m->setReverbTail (2, false); });

    // The host prepares at a new rate before the message thread gets to the posted load: the prepare loads
    // the selection from the new rate's bank, and the load posted with the old bank is dropped.
    m->prepare (96000.0, 2, 512);
    const int loads = m->getNumIrLoads();
    EXPECT_EQ (m->getLoadedIrLength(), ImpulseResponseBank::entryLength (2, 96000.0));

    letThePollLookAFewTimes (*m);
    EXPECT_EQ (m->getNumIrLoads(), loads);
    EXPECT_EQ (m->getLoadedIrLength(), ImpulseResponseBank::entryLength (2, 96000.0));
}

TEST (FlavourLoads, AudioThreadDoesNotAllocateToPostALoadOrSwapIt)
{
    auto m = preparedModule();
    Stereo block (512);
    block.left = noise (512, 0.2f, 1);
    block.right = noise (512, 0.2f, 2);

    auto processBlocks = [&] (int count)
    {
        for (int i = 0; i < count; ++i)
        {
            Stereo b = block;
            float* channels[2]{b.left.data(), b.right.data()};
            m->process (channels, 2, 512);
        }
    };

    // Once through, so that the message queue has room.
    onAudioThread (
        [&]
        {
            processBlocks (20);
            m->setReverbTail (1, false);
        });
    ASSERT_TRUE (pumpUntil ([&] { return m->getLoadedIr() == 1; }));
    onAudioThread ([&] { processBlocks (20); });

    Stereo copy = block; // the copies the blocks are made from, outside the counted part
    long allocations = -1;
    onAudioThread (
        [&]
        {
            std::vector<float> left (copy.left), right (copy.right);
            allocation_tally::start();
            for (int i = 0; i < 10; ++i)
            {
                float* channels[2]{left.data(), right.data()};
                m->process (channels, 2, 512);
            }
            m->setReverbTail (5, false);
            m->setDetune (50.0f);
            allocations = allocation_tally::stop().total();
        });
    EXPECT_EQ (allocations, 0) << "posting";

    ASSERT_TRUE (pumpUntil ([&] { return m->getLoadedIr() == 5; }));

    onAudioThread (
        [&]
        {
            std::vector<float> left (copy.left), right (copy.right);
            allocation_tally::start();
            for (int i = 0; i < 30; ++i) // fade out, swap, fade in
            {
                float* channels[2]{left.data(), right.data()};
                m->process (channels, 2, 512);
            }
            allocations = allocation_tally::stop().total();
        });
    EXPECT_EQ (allocations, 0) << "swapping";
}

TEST (FlavourLoads, TailChangesWhileAudioRunsEndOnTheLastSelection)
{
    // The audio thread keeps processing and changing the tail while the message thread delivers the loads.
    auto m = preparedModule();
    std::atomic<bool> done{false};
    std::atomic<int> lastSelected{-1};

    testwait::Thread audio (
        [&]
        {
            Stereo block (256);
            juce::Random random (5);
            for (int b = 0; b < 600; ++b)
            {
                block.left = noise (256, 0.2f, b);
                block.right = block.left;
                float* channels[2]{block.left.data(), block.right.data()};
                m->process (channels, 2, 256);
                if (b % 25 == 0)
                {
                    const int index = random.nextInt (FlavourModule::numReverbTails);
                    m->setReverbTail (index, false);
                    lastSelected = index;
                }
                if (!allFinite (block.left))
                    lastSelected = -100;
            }
            done = true;
        });

    ASSERT_TRUE (pumpUntil ([&] { return done.load(); }, std::chrono::seconds (120)));
    audio.join ("the audio thread");
    ASSERT_GE (lastSelected.load(), 0) << "non-finite output";

    EXPECT_TRUE (pumpUntil ([&] { return m->getLoadedIr() == lastSelected.load(); }));
}

// A module with a running tail worker does not look for posted changes every 20 ms: a change posted from the
// audio thread wakes the worker, which has the message thread look. While nothing is posted, its looks stay
// where they are, while a module without a worker keeps looking in the same time.
TEST (FlavourLoads, WithATailWorkerPostedChangesArriveWithoutPolling)
{
    auto worker = std::make_shared<TailWorker>();
    if (worker->getWorkerKind() == TailWorker::WorkerKind::none)
        GTEST_SKIP() << "no thread could be started";

    auto m = std::make_unique<FlavourModule>();
    m->setTailWorker (worker);
    m->setPower (true);
    m->setReverbTail (4, true);
    m->prepare (48000.0, 2, 512);
    auto polling = preparedModule();

    const auto looksBefore = m->getNumLoadPolls();
    onAudioThread ([&] { m->setReverbTail (7, false); });
    ASSERT_TRUE (pumpUntil ([&] { return m->getLoadedIr() == 7; })) << "a posted change did not arrive";
    EXPECT_GT (m->getNumLoadPolls(), looksBefore);

    // Let every look that the post asked for finish, then watch both modules for a while.
    ASSERT_TRUE (testwait::deliverPostedMessages());
    const auto looks = m->getNumLoadPolls();
    const auto otherLooks = polling->getNumLoadPolls();
    ASSERT_TRUE (pumpUntil ([&] { return polling->getNumLoadPolls() >= otherLooks + 5; }));
    EXPECT_EQ (m->getNumLoadPolls(), looks);
}
