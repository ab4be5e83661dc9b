/*
 * Counts the heap calls made while the manager hands pending changes to its handlers on an audio
 * thread, and expects none. One manager serves all the cases: each case makes its changes on the
 * test thread, then a block works them off between the start and stop of the tally. Setup and the
 * changes themselves lie outside that window and may allocate. The checks at the end show that the
 * blocks really delivered values.
 */
#include "support/AllocationTally.h"
#include "support/ParamsTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>

using namespace params_test;

namespace
{
/** A listener that only counts, so that it does not allocate itself. */
struct CountingListener : quendrix::ParameterManager::Listener
{
    void parameterValueChanged (const juce::String&, float) override { calls.fetch_add (1); }
    std::atomic<int> calls{0};
};
} // namespace

TEST (AudioThread, ChangeDeliveryNeverTouchesTheHeap)
{
    // Every heap call passes through the allocation tally, malloc and free included; a sanitizer brings its
    // own allocator, and the check is left out there.
    if (!allocation_tally::seesMalloc())
        GTEST_SKIP() << "the heap is not observable under this build";

    // The core records take indices 0 to 5, so "lo" is 6, "hi" is 7 and "hidden_amount" is 8; the
    // checks on handled rely on these positions.
    auto list = coreRecords();
    list.add (floatRecord ("lo", 0.0f, 1.0f, 0.0f));
    list.add (floatRecord ("hi", 0.0f, 1.0f, 1.0f));
    auto hidden = floatRecord ("hidden_amount", 0.0f, 10.0f, 2.0f);
    hidden.hostParameter = false;
    list.add (hidden);

    std::array<float, 16> handled{};
    std::array<int, 16> handledCount{};

    // Handlers write into fixed arrays, so they add no heap calls of their own to the count.
    for (int i = 0; i < list.size(); ++i)
        list.getReference (i).onChange = [&handled, &handledCount, i] (float v)
        {
            handled[(size_t)i] = v;
            ++handledCount[(size_t)i];
        };

    TestProcessor processor;
    quendrix::ParameterManager manager;
    manager.registerLinkedGroup (LinkedGroup ("lo", "hi", {}, 0.1f));
    manager.init (list, processor, "Tarvolen_state");

    CountingListener listener;
    manager.addListener ("mix", &listener);
    manager.addListener ("hi", &listener);

    AudioThread audio;

    // The count is read straight after run, which therefore has to return only once the block is
    // over.
    auto blockCountingHeapCalls = [&]
    {
        int calls = 0;
        audio.run (
            [&]
            {
                allocation_tally::start();
                manager.processPendingChanges();
                calls = (int)allocation_tally::stop().heapCalls();
            });
        return calls;
    };

    struct Case
    {
        const char* name;
        std::function<void()> changes;
    };

    const Case cases[] = {
        {"first block", [] {}},
        {"nothing pending", [] {}},
        {"changes from the message thread",
         [&]
         {
             for (int i = 0; i < 50; ++i)
                 manager.setParameterValue ("mix", (float)i);

             manager.setParameterValue ("input_gain", 5.0f);
             manager.setParameterValue ("hidden_amount", 7.0f);
         }},
        {"a linked partner pushed on the audio thread",
         [&]
         {
             // With "hi" at 0.5 and a gap of 0.1, "lo" may reach 0.4 at most, so 0.45 has to be
             // corrected.
             manager.setParameterValue ("hi", 0.5f);
             manager.setParameterValue ("lo", 0.45f);
         }},
        {"a removed modulation assignment",
         [&]
         {
             manager.setLfoAssignment ("output_gain", 1, 0.5f);
             manager.setLfoAssignment ("output_gain", -1, 0.0f);
         }},
        {"a full queue",
         [&]
         {
             // A queue holds 2047 ids, so 2100 changes overflow it.
             for (int i = 0; i < 2100; ++i)
                 manager.setParameterValue ("mix", (float)(i % 100));
         }},
    };

    // Order matters: the first case must meet a manager that has not yet run a block.
    for (const auto& c : cases)
    {
        c.changes();
        EXPECT_EQ (blockCountingHeapCalls(), 0) << c.name;
    }

    // The blocks did their work.
    // The high cut arrived first and pushed the low one down to keep the gap.
    EXPECT_NEAR (manager.getParameterValue ("lo"), 0.4f, 1e-5f);
    EXPECT_EQ (handled[6], manager.getParameterValue ("lo"));
    EXPECT_EQ (handled[8], 7.0f);
    EXPECT_GT (listener.calls.load(), 0);

    manager.removeListener ("mix", &listener);
    manager.removeListener ("hi", &listener);
}
