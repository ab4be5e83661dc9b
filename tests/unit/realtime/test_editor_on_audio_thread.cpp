#include "support/AllocationTally.h"
#include "support/LockTally.h"

#include "editor/QuendrixAudioProcessorEditor.h"
#include "framework/params/ParameterAttachments.h"
#include "plugin/QuendrixAudioProcessor.h"
#include "support/ParamsTestSupport.h"
#include "support/Waiting.h"
#include "support/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

// The whole editor open while a host automates every parameter inside its audio callback: the editor's
// attachments, switches, selectors, meters and section actions add no heap call to the audio thread, and none
// of the locks that the audio thread takes is one that the message thread takes while it delivers the changes
// and paints the editor.
TEST (AudioThread, HostAutomationWithTheWholeEditorOpenNeitherAllocatesNorSharesALockWithItsPainting)
{
    if (!allocation_tally::seesMalloc() || !lock_tally::active())
        GTEST_SKIP() << "heap calls and mutex locks are not observable under this build";

    constexpr int blockSize = 256;
    quendrix::QuendrixAudioProcessor processor;
    processor.prepareToPlay (48000.0, blockSize);
    quendrix::QuendrixAudioProcessorEditor editor (
        processor, quendrix::editor_scale::DisplayInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96.0});

    const auto parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), 31);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    double phase = 0.0;

    // One host block: every parameter moved as automation moves it, then the audio (a sine, so that the
    // meters have something to show).
    auto block = [&] (int round)
    {
        for (int i = 0; i < parameters.size(); ++i)
            parameters[i]->setValueNotifyingHost ((float)((round * 7 + 3 + i) % 10) / 9.0f);

        for (int n = 0; n < blockSize; ++n)
        {
            const auto v = 0.5f * (float)std::sin (phase);
            phase += 0.0577;
            buffer.setSample (0, n, v);
            buffer.setSample (1, n, v);
        }

        processor.processBlock (buffer, midi);
    };

    auto deliverAndPaint = [&]
    {
        ASSERT_TRUE (testwait::deliverPostedMessages());
        quendrix::ParameterManagerAttachment::deliverPendingUpdates();
        widget_test::snapshot (editor);
    };

    params_test::AudioThread audio;

    // The first blocks run every change handler for the first time.
    audio.run (
        [&]
        {
            for (int round = 0; round < 4; ++round)
                block (round);
        });
    deliverAndPaint();

    std::int64_t heapCalls = 0;
    audio.run (
        [&]
        {
            allocation_tally::start();
            lock_tally::start();

            for (int round = 4; round < 54; ++round)
                block (round);

            lock_tally::stop();
            heapCalls = allocation_tally::stop().heapCalls();
        });
    EXPECT_EQ (heapCalls, 0);

    lock_tally::startRecording();
    deliverAndPaint();
    lock_tally::stopRecording();
    EXPECT_EQ (lock_tally::sharedMutexes(), 0);

    // The editor did follow: its controls show the last values the audio thread set.
    auto& main = editor.getMainComponent();

    for (const auto& [id, parameter] : {std::pair{"drive knob", "control_drive"},
                                        {"output gain slider", "output_gain"},
                                        {"tail knob", "flavour_reverb_tail"}})
    {
        auto* slider = dynamic_cast<juce::Slider*> (main.findChildWithID (id));
        ASSERT_NE (slider, nullptr) << id;
        EXPECT_FLOAT_EQ ((float)slider->getValue(),
                         processor.getParameterManager()->getParameterValue (parameter))
            << id;
    }

    const bool controlOn = processor.getParameterManager()->getParameterValue ("control_power") > 0.5f;
    EXPECT_EQ (main.findChildWithID ("drive knob")->isEnabled(), controlOn);
}
