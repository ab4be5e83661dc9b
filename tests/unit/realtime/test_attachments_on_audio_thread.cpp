#include "support/AllocationTally.h"
#include "support/LockTally.h"

#include "editor/base/SliderAttachedLabel.h"
#include "editor/base/SliderBases.h"
#include "framework/params/ParameterAttachments.h"
#include "support/ParamsTestSupport.h"
#include "support/WidgetTestSupport.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

using namespace params_test;

namespace
{
/** A listener that tells the message thread by posting, as an attachment built on JUCE's asynchronous updater
    would: the contrast that shows the tallies see what posting from the audio thread costs. */
struct PostingListener : quendrix::ParameterManager::Listener, juce::AsyncUpdater
{
    void parameterValueChanged (const juce::String&, float) override { triggerAsyncUpdate(); }
    void handleAsyncUpdate() override { delivered = true; }
    bool delivered = false;
};

/** The widgets of an editor on the core parameters and two more, every one bound through an attachment. */
struct Widgets
{
    explicit Widgets (quendrix::ParameterManager& manager)
        : knob (manager, "input_gain", "Input", quendrix::ParameterSliderBase::fillFromCentre, 500.0f),
          label (knob, {}), fader (manager, "output_gain", "Output", 0, 500.0f),
          mixAttachment (manager, "mix", mix), powerAttachment (manager, "power", power),
          typeAttachment (manager, "drive_type", type)
    {
        type.addItemList ({"Mode1", "Mode2", "Mode3"}, 1);

        for (auto* c : std::initializer_list<juce::Component*>{&knob, &label, &fader, &mix, &power, &type})
            editor.addAndMakeVisible (c);

        editor.setBounds (0, 0, 300, 200);
        knob.setBounds (0, 0, 60, 60);
        label.setBounds (0, 60, 60, 20);
        fader.setBounds (70, 0, 20, 150);
        mix.setBounds (100, 0, 100, 20);
        power.setBounds (100, 30, 20, 20);
        type.setBounds (100, 60, 100, 20);
    }

    /** The message thread's work for an editor: deliver what waits, lay out, paint. */
    void deliverLayOutAndPaint()
    {
        quendrix::ParameterManagerAttachment::deliverPendingUpdates();
        editor.resized();
        widget_test::snapshot (editor);
    }

    juce::Component editor;
    quendrix::RotarySliderBase knob;
    quendrix::SliderAttachedLabel label;
    quendrix::VerticalSliderBase fader;
    juce::Slider mix;
    juce::ToggleButton power;
    juce::ComboBox type;
    quendrix::SliderAttachment mixAttachment;
    quendrix::ButtonAttachment powerAttachment;
    quendrix::ComboBoxAttachment typeAttachment;
};
} // namespace

TEST (AudioThread, ParameterChangesWithAttachmentsAliveNeitherAllocateNorWaitOnTheMessageThreadsLocks)
{
    if (!allocation_tally::seesMalloc() || !lock_tally::active())
        GTEST_SKIP() << "heap calls and mutex locks are not observable under this build";

    Harness h;
    auto list = coreRecords();
    list.add (choiceRecord ("drive_type", {"Mode1", "Mode2", "Mode3"}, 1));
    list.add (floatRecord ("posted", 0.0f, 1.0f, 0.0f));

    for (auto& record : list)
        record.onChange = [] (float) {}; // the harness's own log of handler calls would allocate

    h.init (list);
    h.block(); // the stand-in audio thread is the audio thread from its first block on

    Widgets widgets (h.manager);
    // The IDs and parameters are looked up beforehand: making a String from a literal would allocate.
    const juce::StringArray attached{"input_gain", "output_gain", "mix", "power", "drive_type"};
    std::vector<juce::RangedAudioParameter*> parameters;

    for (const auto& id : attached)
        parameters.push_back (h.manager.getParameter (id));

    // Automation inside the audio callback, in the two forms a host uses: the manager told directly (as the
    // value-tree state does), and the host parameter set as a host's automation sets it. Then the block.
    auto automation = [&] (int round, bool throughHostParameters)
    {
        for (int i = 0; i < attached.size(); ++i)
        {
            auto& parameter = *parameters[(size_t)i];
            const auto normalised = (float)((round * 7 + 3 + i) % 10) / 9.0f;

            if (throughHostParameters)
                parameter.setValueNotifyingHost (normalised);
            else
                h.manager.parameterChanged (attached[i], parameter.convertFrom0to1 (normalised));
        }

        h.manager.processPendingChanges();
    };

    struct Result
    {
        std::int64_t heapCalls = 0;
        std::int64_t blockingLocks = 0;
    };

    auto watchedOnAudioThread = [&] (std::function<void()> work)
    {
        Result result;
        h.audio.run (
            [&]
            {
                allocation_tally::start();
                lock_tally::start();
                work();
                result.blockingLocks = lock_tally::stop();
                result.heapCalls = allocation_tally::stop().heapCalls();
            });
        return result;
    };

    // The attachments' part (the manager told directly): not one heap call, not one blocking lock.
    {
        const auto result = watchedOnAudioThread (
            [&]
            {
                for (int round = 0; round < 50; ++round)
                    automation (round, false);
            });
        EXPECT_EQ (result.heapCalls, 0);
        EXPECT_EQ (result.blockingLocks, 0);
    }

    // Through the host parameters JUCE takes each parameter's own listener lock; none of the locks that the
    // audio thread takes is one that the message thread takes while it delivers, lays out and paints.
    {
        const auto result = watchedOnAudioThread (
            [&]
            {
                for (int round = 0; round < 50; ++round)
                    automation (round, true);
            });
        EXPECT_EQ (result.heapCalls, 0);

        lock_tally::startRecording();
        ASSERT_TRUE (testwait::pumpUntil (
            [&] { return !widgets.knob.getAttachment()->getAttachment().isUpdatePending(); }));
        widgets.deliverLayOutAndPaint();
        testwait::deliverPostedMessages();
        lock_tally::stopRecording();
        EXPECT_EQ (lock_tally::sharedMutexes(), 0);
    }

    // The widgets did follow: each shows the last value that the audio thread set.
    EXPECT_FLOAT_EQ ((float)widgets.knob.getValue(), h.manager.getParameterValue ("input_gain"));
    EXPECT_FLOAT_EQ ((float)widgets.fader.getValue(), h.manager.getParameterValue ("output_gain"));
    EXPECT_FLOAT_EQ ((float)widgets.mix.getValue(), h.manager.getParameterValue ("mix"));
    EXPECT_EQ (widgets.power.getToggleState(), h.manager.getParameterValue ("power") > 0.5f);
    EXPECT_EQ (widgets.type.getSelectedItemIndex(), (int)h.manager.getParameterValue ("drive_type"));

    // The same set-up sees posting: a listener that posts from the audio thread locks the message queue,
    // which the message thread locks as it takes the message.
    PostingListener posting;
    const juce::String posted ("posted");
    h.manager.addListener (posted, &posting);
    const auto result = watchedOnAudioThread ([&] { h.manager.parameterChanged (posted, 0.5f); });
    EXPECT_GT (result.blockingLocks, 0);

    lock_tally::startRecording();
    ASSERT_TRUE (testwait::pumpUntil ([&] { return posting.delivered; }));
    lock_tally::stopRecording();
    EXPECT_GT (lock_tally::sharedMutexes(), 0);
    h.manager.removeListener ("posted", &posting);
}
