/*
 * Runs parameter changes through a manager holding one linked pair and checks where both partners
 * end up. A setter stores the moved value, and the partner follows when the next block processes
 * the pending changes, so the tests alternate setting and processing a block. Which side gives way
 * depends on the mode, on the domain the gap is measured in and on which parameter moved. Loading
 * state is the exception: loaded values and offsets stay as loaded until a later change. The last
 * test interleaves such a load with a block already running on a second thread.
 */
#include "support/ParamsTestSupport.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace params_test;

namespace
{
/** Low and high cut on the logarithmic 20 Hz to 20 kHz range, the low cut below position 0.9 and the high cut
    above 0.1, linked with a minimum gap of 0.1 in normalised form. */
struct CutHarness : Harness
{
    // The first block after init runs the handlers for the initial values. Running it here keeps
    // that round out of what a test measures later.
    CutHarness()
    {
        init (recordsWithLinkedCuts (manager));
        block();
    }

    // Both cuts are set before the one block, so give positions at least 0.1 apart, as the callers
    // do; a closer pair would be corrected here and the test would start from other values.
    // Clearing the log last means that later handler counts start at zero.
    void setPositions (float lo, float hi)
    {
        manager.setNormalisedValue ("lo_cut", lo);
        manager.setNormalisedValue ("hi_cut", hi);
        block();
        log.clear();
    }
};

/** Two plain 0..1 parameters and a switch, linked with the given mode in normalised form. */
struct PairHarness : Harness
{
    // Domain 1 measures the gap in normalised positions and domain 0 in plain values, so a gap of
    // 10 goes with an end of 100. Mode 3 is the minimum gap and works without a switch, hence its
    // empty switch ID; the other modes act while link_on is on. The group is registered before
    // init because the host parameters are created there with their meta flag.
    explicit PairHarness (int mode, int domain = 1, float end = 1.0f, float gap = 0.1f)
    {
        auto list = coreRecords();
        list.add (floatRecord ("first", 0.0f, end, 0.0f));
        list.add (floatRecord ("second", 0.0f, end, 0.0f));
        list.add (boolRecord ("link_on", false));

        LinkedGroup group;
        group.firstID = "first";
        group.secondID = "second";
        group.switchID = mode == 3 ? juce::String() : juce::String ("link_on");
        group.mode = mode;
        group.domain = domain;
        group.minimumGap = gap;
        manager.registerLinkedGroup (group);

        init (list);
        block();
    }

    // One block for each change lets the link see a single moved parameter at a time. Two changes
    // in one block would leave open which of the two is the partner that has to follow.
    void set (const char* id, float value)
    {
        manager.setParameterValue (id, value);
        block();
    }

    float get (const char* id) const { return manager.getParameterValue (id); }
};
} // namespace

TEST (LinkedGroups, MinimumGapPushesThePartnerAtTheNextBlock)
{
    struct Case
    {
        const char* name;
        float lo, hi;
        const char* moved;
        float to;
        float expectedLo, expectedHi;
    };

    // The moved cut keeps its new position and the partner ends exactly one gap away. Low cut to
    // 0.55 with the high cut at 0.6 leaves 0.05, so the high cut goes to 0.55 + 0.1 = 0.65. High
    // cut to 0.35 with the low cut at 0.3 sends the low cut to 0.35 - 0.1 = 0.25.
    const Case cases[] = {
        {"low cut into the gap pushes the high cut up", 0.3f, 0.6f, "lo_cut", 0.55f, 0.55f, 0.65f},
        {"high cut into the gap pushes the low cut down", 0.3f, 0.6f, "hi_cut", 0.35f, 0.25f, 0.35f},
        {"outside the gap nothing moves", 0.3f, 0.8f, "lo_cut", 0.5f, 0.5f, 0.8f},
        {"high cut near the top pushes the low cut from its highest position", 0.9f, 1.0f, "hi_cut", 0.95f,
         0.85f, 0.95f},
        {"low cut past the high cut", 0.2f, 0.4f, "lo_cut", 0.7f, 0.7f, 0.8f},
    };

    for (const auto& c : cases)
    {
        CutHarness h;
        h.setPositions (c.lo, c.hi);
        h.manager.setNormalisedValue (c.moved, c.to);
        h.block();

        EXPECT_NEAR (h.manager.getNormalisedValue ("lo_cut"), c.expectedLo, 1e-4f) << c.name;
        EXPECT_NEAR (h.manager.getNormalisedValue ("hi_cut"), c.expectedHi, 1e-4f) << c.name;

        // The pushed partner's handler runs in the same block, with its new value.
        const bool pushed = std::abs (c.expectedLo - c.lo) > 1e-3f && std::abs (c.expectedHi - c.hi) > 1e-3f;
        const char* partner = juce::String (c.moved) == "lo_cut" ? "hi_cut" : "lo_cut";

        // A push shows as both cuts differing from their start. In the row from 0.3 and 0.8 the
        // low cut alone changes, to 0.5, which leaves a gap of 0.3, so the partner's handler must
        // stay silent.
        if (pushed)
        {
            EXPECT_EQ (h.log.count (partner), 1) << c.name;
            EXPECT_FLOAT_EQ (h.log.last (partner), h.manager.getParameterValue (partner)) << c.name;
        }
        else
        {
            EXPECT_EQ (h.log.count (partner), 0) << c.name;
        }
    }
}

TEST (LinkedGroups, ConstrainKeepsASliderInsideTheGapItCanReach)
{
    CutHarness h;
    const auto& loRange = h.manager.getParamData ("lo_cut").range;
    const auto& hiRange = h.manager.getParamData ("hi_cut").range;

    // The call takes and returns plain values, so the position is converted to hertz and back. The
    // low cut stops at 0.9 because the high cut can reach 1.0 at most and needs 0.1 above it; the
    // high cut stops at 0.1 for the mirrored reason.
    EXPECT_NEAR (
        loRange.convertTo0to1 (h.manager.constrainLinkedValue ("lo_cut", loRange.convertFrom0to1 (0.95f))),
        0.9f, 1e-4f);
    EXPECT_NEAR (
        hiRange.convertTo0to1 (h.manager.constrainLinkedValue ("hi_cut", hiRange.convertFrom0to1 (0.05f))),
        0.1f, 1e-4f);

    PairHarness plain (3, 0, 100.0f, 10.0f);

    struct Case
    {
        const char* id;
        float value;
        float expected;
    };

    // The limit depends on how far the partner could travel, not on where it stands now. With a
    // range of 0 to 100 and a gap of 10, first may reach 90 and second may go down to 10. A
    // request of 150 is both outside the range and beyond the limit, and still gives 90.
    const Case cases[] = {
        {"first", 95.0f, 90.0f},  {"first", 40.0f, 40.0f},  {"second", 5.0f, 10.0f},
        {"second", 60.0f, 60.0f}, {"first", 150.0f, 90.0f}, {"mix", 33.3f, 33.0f}, // not linked: snapped only
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (plain.manager.constrainLinkedValue (c.id, c.value), c.expected)
            << c.id << " " << c.value;

    PairHarness offset (1);
    EXPECT_FLOAT_EQ (offset.manager.constrainLinkedValue ("first", 0.99f), 0.99f); // only the gap mode limits
}

TEST (LinkedGroups, MinimumGapInPlainValuesUsesThePartnersRange)
{
    PairHarness h (3, 0, 100.0f, 10.0f);
    // The steps build on each other. With second at 50, moving first to 45 leaves a gap of 5, so
    // second is pushed to 45 + 10 = 55.
    h.set ("second", 50.0f);
    h.set ("first", 45.0f);
    EXPECT_FLOAT_EQ (h.get ("second"), 55.0f);

    h.set ("first", 95.0f); // no room above: the moved one is held back and the partner goes to the end
    EXPECT_FLOAT_EQ (h.get ("first"), 90.0f);
    EXPECT_FLOAT_EQ (h.get ("second"), 100.0f);

    // The same limit at the lower end: first would have to go to 5 - 10 = -5, so it stops at 0 and
    // second is held at 10.
    h.set ("second", 5.0f);
    EXPECT_FLOAT_EQ (h.get ("second"), 10.0f);
    EXPECT_FLOAT_EQ (h.get ("first"), 0.0f);
}

TEST (LinkedGroups, SwitchedModesFollowTheirRules)
{
    struct Step
    {
        const char* id;
        float value;
    };

    struct Case
    {
        const char* name;
        int mode;
        std::vector<Step> steps;
        float expectedFirst, expectedSecond, expectedAmount;
    };

    // The amount is first minus second, captured when the switch goes on: 0.2 - 0.5 = -0.3. Mode 1
    // keeps it, so first at 0.4 gives second 0.4 + 0.3 = 0.7. Mode 2 keeps the sum of 0.7 instead,
    // so first at 0.3 gives second 0.4, and the stored amount becomes the new difference, -0.1.
    // Mode 0 leaves the amount at 0.
    const Case cases[] = {
        {"same value: switching on copies the first",
         0,
         {{"first", 0.2f}, {"second", 0.5f}, {"link_on", 1.0f}},
         0.2f,
         0.2f,
         0.0f},
        {"same value: moving either moves both",
         0,
         {{"link_on", 1.0f}, {"first", 0.3f}, {"second", 0.6f}},
         0.6f,
         0.6f,
         0.0f},
        {"offset: switching on stores the offset, moving keeps it",
         1,
         {{"first", 0.2f}, {"second", 0.5f}, {"link_on", 1.0f}, {"first", 0.4f}},
         0.4f,
         0.7f,
         -0.3f},
        {"offset: moving the second keeps the offset",
         1,
         {{"first", 0.2f}, {"second", 0.5f}, {"link_on", 1.0f}, {"second", 0.9f}},
         0.6f,
         0.9f,
         -0.3f},
        {"mirrored: the second moves the other way",
         2,
         {{"first", 0.2f}, {"second", 0.5f}, {"link_on", 1.0f}, {"first", 0.3f}},
         0.3f,
         0.4f,
         -0.1f},
        {"mirrored: the first moves the other way",
         2,
         {{"first", 0.2f}, {"second", 0.5f}, {"link_on", 1.0f}, {"second", 0.4f}},
         0.3f,
         0.4f,
         -0.1f},
        {"switched off: nothing is linked",
         1,
         {{"first", 0.2f}, {"second", 0.5f}, {"first", 0.4f}},
         0.4f,
         0.5f,
         0.0f},
        {"switching off does nothing",
         0,
         {{"link_on", 1.0f}, {"first", 0.3f}, {"link_on", 0.0f}, {"second", 0.9f}},
         0.3f,
         0.9f,
         0.0f},
        {"unknown mode does nothing",
         7,
         {{"first", 0.2f}, {"second", 0.5f}, {"link_on", 1.0f}, {"first", 0.4f}},
         0.4f,
         0.5f,
         0.0f},
    };

    for (const auto& c : cases)
    {
        PairHarness h (c.mode);

        for (const auto& s : c.steps)
            h.set (s.id, s.value);

        EXPECT_NEAR (h.get ("first"), c.expectedFirst, 1e-5f) << c.name;
        EXPECT_NEAR (h.get ("second"), c.expectedSecond, 1e-5f) << c.name;
        EXPECT_NEAR (h.manager.getLinkedGroups()[0].amount.load(), c.expectedAmount, 1e-5f) << c.name;
    }
}

TEST (LinkedGroups, LinkedParametersAreMetaAndTheSwitchToo)
{
    PairHarness h (1);

    // Moving one of these can change another parameter, which is what the host's meta flag
    // announces. The switch counts too, since turning it on can move the second parameter.
    for (const char* id : {"first", "second", "link_on"})
    {
        EXPECT_TRUE (h.manager.isLinked (id)) << id;
        EXPECT_TRUE (h.manager.getParameter (id)->isMetaParameter()) << id;
    }

    EXPECT_FALSE (h.manager.isLinked ("mix"));
    EXPECT_FALSE (h.manager.isLinked ("First"));
    EXPECT_FALSE (h.manager.isLinked (""));
}

TEST (LinkedGroups, TheStoredOffsetTravelsInTheStateTree)
{
    PairHarness h (1);
    h.set ("first", 0.2f);
    h.set ("second", 0.5f);
    h.set ("link_on", 1.0f); // the amount is set on the audio thread

    const auto saved = Harness::toTree (h.save());
    ASSERT_TRUE (saved.hasProperty ("link_on_delta"));
    EXPECT_NEAR ((double)saved.getProperty ("link_on_delta"), -0.3, 1e-6);

    // A loaded offset replaces the current one; a tree without one clears it.
    auto withOffset = saved.createCopy();
    withOffset.setProperty ("link_on_delta", 0.25, nullptr);
    ASSERT_TRUE (h.load (withOffset));
    EXPECT_FLOAT_EQ (h.manager.getLinkedGroups()[0].amount.load(), 0.25f);

    // This block takes in the load's changes before the next move. The loaded values 0.2 and 0.5
    // do not match the loaded offset of 0.25, and the block must not capture the offset afresh.
    // The move then gives 0.6 - 0.25 = 0.35; a recaptured -0.3 would have given 0.9.
    h.block();
    h.set ("first", 0.6f);
    EXPECT_NEAR (h.get ("second"), 0.35f, 1e-5f);

    auto withoutOffset = saved.createCopy();
    withoutOffset.removeProperty ("link_on_delta", nullptr);
    ASSERT_TRUE (h.load (withoutOffset));
    EXPECT_EQ (h.manager.getLinkedGroups()[0].amount.load(), 0.0f);
    // An amount of zero is left out of the saved tree, which reads back the same because a missing
    // property loads as zero.
    EXPECT_FALSE (Harness::toTree (h.save()).hasProperty ("link_on_delta"));

    auto nanOffset = saved.createCopy();
    nanOffset.setProperty ("link_on_delta", std::numeric_limits<double>::quiet_NaN(), nullptr);
    ASSERT_TRUE (h.load (nanOffset));
    EXPECT_EQ (h.manager.getLinkedGroups()[0].amount.load(), 0.0f);
}

TEST (LinkedGroups, LoadedValuesAreTakenUncorrectedUntilTheNextChange)
{
    CutHarness h;
    h.setPositions (0.3f, 0.6f);

    auto tree = Harness::toTree (h.save());
    const auto& loRange = h.manager.getParamData ("lo_cut").range;
    const auto& hiRange = h.manager.getParamData ("hi_cut").range;

    // A ValueTree is a handle to shared data, so setting a property on the copied child changes
    // the tree itself. The low cut ends up above the high cut, which the link would not permit for
    // a normal change.
    for (auto child : tree)
    {
        if (child.getProperty ("id") == "lo_cut")
            child.setProperty ("value", (double)loRange.convertFrom0to1 (0.7f), nullptr);
        if (child.getProperty ("id") == "hi_cut")
            child.setProperty ("value", (double)hiRange.convertFrom0to1 (0.6f), nullptr);
    }

    ASSERT_TRUE (h.load (tree));
    h.block();
    EXPECT_NEAR (h.manager.getNormalisedValue ("lo_cut"), 0.7f, 1e-4f);
    EXPECT_NEAR (h.manager.getNormalisedValue ("hi_cut"), 0.6f, 1e-4f);

    // An idle block separates the load from the next change. After it, the move to 0.72 is an
    // ordinary one and the gap applies again: 0.72 + 0.1 = 0.82.
    h.block();
    h.manager.setNormalisedValue ("lo_cut", 0.72f);
    h.block();
    EXPECT_NEAR (h.manager.getNormalisedValue ("hi_cut"), 0.82f, 1e-4f);
}

TEST (LinkedGroups, ABlockThatBeganBeforeALoadDoesNotLetTheLoadedCutsMove)
{
    // A block is running its handlers when a preset load replaces the state on the message thread; the load's
    // changes reach the block after. The loaded cuts (closer than the gap) must arrive as loaded.
    CutHarness h;
    h.setPositions (0.3f, 0.6f);

    auto tree = Harness::toTree (h.save());
    for (auto child : tree)
    {
        if (child.getProperty ("id") == "lo_cut")
            child.setProperty (
                "value", (double)h.manager.getParamData ("lo_cut").range.convertFrom0to1 (0.7f), nullptr);
        if (child.getProperty ("id") == "hi_cut")
            child.setProperty (
                "value", (double)h.manager.getParamData ("hi_cut").range.convertFrom0to1 (0.6f), nullptr);
    }

    // The output gain's handler holds the block up until the load is done.
    std::mutex mutex;
    std::condition_variable cv;
    bool inHandler = false, loadDone = false;
    // Waiting releases the mutex, so the test thread can see inHandler and later set loadDone. The
    // flag stays true, so if a later block runs this handler again it returns at once. The time
    // limit ends the wait even if the load never finishes.
    h.manager.getParamData ("output_gain").onChange = [&] (float)
    {
        std::unique_lock<std::mutex> lock (mutex);
        inHandler = true;
        cv.notify_all();
        cv.wait_for (lock, std::chrono::seconds (20), [&] { return loadDone; });
    };

    h.manager.setParameterValue ("output_gain", 3.0f);
    testwait::Thread audio ([&] { h.manager.processPendingChanges(); });
    {
        std::unique_lock<std::mutex> lock (mutex);
        ASSERT_TRUE (cv.wait_for (lock, std::chrono::seconds (10), [&] { return inHandler; }));
    }

    // The result is kept and asserted after the join. Returning from the test here would leave the
    // audio thread waiting in the handler until its time limit.
    const bool loaded = h.load (tree);
    {
        const std::lock_guard<std::mutex> lock (mutex);
        loadDone = true;
    }
    cv.notify_all();
    audio.join ("the block held up by the handler");
    ASSERT_TRUE (loaded);

    h.block(); // the load's changes
    EXPECT_NEAR (h.manager.getNormalisedValue ("lo_cut"), 0.7f, 1e-4f);
    EXPECT_NEAR (h.manager.getNormalisedValue ("hi_cut"), 0.6f, 1e-4f);
}
