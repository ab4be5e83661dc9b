// A host that closes the editor as soon as it is told of a parameter change (JUCE's plug-in wrappers tell it
// inside the call that made the change): every user action that changes a parameter ends with the editor
// gone, the change made and the host's gesture closed, and nothing of the editor is touched afterwards. Under
// AddressSanitizer a touch of freed memory fails the program; in a plain build a timer left running on a
// destroyed knob aborts it when it fires.

#include "EditorRig.h"

#include "editor/skin/SkinPresets.h"

#include <algorithm>
#include <functional>
#include <vector>

using namespace editor_window_test;

namespace
{
/** The host's side: an AudioProcessorListener, as JUCE's VST3 and VST 2.4 wrappers are, that closes the
   editor when it is told of a value change (or, if so set, of a gesture's start or end) on the message
   thread. */
struct ClosingHost : private juce::AudioProcessorListener
{
    enum class ClosesOn
    {
        valueChange,
        gestureStart,
        gestureEnd
    };

    explicit ClosingHost (EditorRig& r, ClosesOn when = ClosesOn::valueChange) : rig (r), closesOn (when)
    {
        rig.processor.addListener (this);
    }

    ~ClosingHost() override { rig.processor.removeListener (this); }

    bool armed = false;
    int closedFor = -1; // the index of the parameter whose change closed the editor

private:
    void closeFor (ClosesOn event, int index)
    {
        if (!armed || event != closesOn || rig.editor == nullptr ||
            !juce::MessageManager::getInstance()->isThisTheMessageThread())
            return;

        closedFor = index;
        rig.close();
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        closeFor (ClosesOn::valueChange, index);
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        closeFor (ClosesOn::gestureStart, index);
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        closeFor (ClosesOn::gestureEnd, index);
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    EditorRig& rig;
    ClosesOn closesOn;
};

/** A press at a point of a component, as its mouse handling receives it. */
void pressAt (juce::Component& component, juce::Point<float> at)
{
    component.mouseDown (widget_test::mouseAt (component, at, widget_test::leftButton, at));
}

/** Waits until the editor is gone, running the message loop (clicks and Return keys are posted). */
void waitForClose (EditorRig& rig)
{
    ASSERT_TRUE (testwait::pumpUntil ([&] { return rig.editor == nullptr; })) << "the host did not close it";
}

void clickSelectorPosition (EditorRig& rig, const char* id, int position)
{
    auto& selector = rig.child<kelvrofx::ThreeStateButton> (id);
    pressAt (selector, selector.getAreas()[(size_t)position].getCentre());
}

void clickButton (EditorRig& rig, const char* id)
{
    rig.child<juce::Button> (id).triggerClick();
    waitForClose (rig);
}

/** Double-clicks the label, types the text into its editor and presses Return. */
void typeIntoLabel (EditorRig& rig, const char* labelId, const juce::String& text)
{
    auto& label = rig.child<quendrix::SliderAttachedLabel> (labelId);
    label.mouseDoubleClick (widget_test::mouseAt (label, {10, 8}, widget_test::leftButton, {10, 8}, 2));
    auto* editor = label.getLabel().getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    editor->setText (text, false);
    editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    waitForClose (rig);
}

/** Opens the browser and chooses the embedded default preset, as the user's clicks on its rows do. */
void chooseDefaultPresetInBrowser (EditorRig& rig)
{
    auto& browser = rig.child<kelvrofx::PresetWindow> ("preset browser");
    browser.setVisible (true);

    auto pressRow = [] (quendrix::ListComponentBase& list, const juce::String& text)
    {
        auto* wrapper = list.getWrapper();

        for (int i = 0; wrapper != nullptr && i < wrapper->getNumEntries(); ++i)
        {
            auto* entry = wrapper->getEntry (i);
            const auto value = entry->getPreset().getField (list.getField());

            if (const auto* t = std::get_if<juce::String> (&value); t != nullptr && *t == text)
            {
                pressAt (*entry, {5.0f, 5.0f});
                return true;
            }
        }

        return false;
    };

    ASSERT_TRUE (pressRow (*browser.getList (0), "Factory"));
    ASSERT_TRUE (pressRow (*browser.getList (1), "Default Preset"));
}

struct Action
{
    const char* name;
    const char* parameterID; // the parameter the action changes
    float before;            // its value when the editor opens
    float after;             // its value after the action
    std::function<void (EditorRig&)> run;
};

/** Every kind of user action in the editor that changes a parameter. */
std::vector<Action> actions()
{
    return {
        {"a click on the drive-type selector", "control_drive_type", 0.0f, 2.0f,
         [] (EditorRig& rig) { clickSelectorPosition (rig, "drive-type selector", 2); }},
        {"a click on the delay-type selector", "flavour_delay_repeats_type", 0.0f, 1.0f,
         [] (EditorRig& rig) { clickSelectorPosition (rig, "delay-type selector", 1); }},
        {"a click on the veil of a switched-off plug-in", "power", 0.0f, 1.0f,
         [] (EditorRig& rig) {
             pressAt (rig.child<quendrix::BypassComponent> ("bypass overlay"), {400.0f, 250.0f});
         }},
        {"a click on a section's power switch", "control_power", 1.0f, 0.0f,
         [] (EditorRig& rig) { clickButton (rig, "control power switch"); }},
        {"a click on the power switch", "power", 1.0f, 0.0f,
         [] (EditorRig& rig) { clickButton (rig, "power switch"); }},
        {"a value set on a knob", "control_drive", 50.0f, 20.0f,
         [] (EditorRig& rig)
         { rig.child<kelvrofx::RotarySlider> ("drive knob").setValue (20.0, juce::sendNotificationSync); }},
        {"a value set on a knob from a text", "control_drive", 50.0f, 20.0f,
         [] (EditorRig& rig) { rig.child<kelvrofx::RotarySlider> ("drive knob").setValueFromText ("20"); }},
        {"a value typed into a knob's label and confirmed with Return", "control_drive", 50.0f, 20.0f,
         [] (EditorRig& rig) { typeIntoLabel (rig, "drive label", "20"); }},
        {"a value typed into a fader's label and confirmed with Return", "output_gain", 0.0f, -6.0f,
         [] (EditorRig& rig) { typeIntoLabel (rig, "output gain label", "-6"); }},
        {"the default-preset button", "control_drive", 80.0f, 50.0f,
         [] (EditorRig& rig) { clickButton (rig, "default-preset button"); }},
        {"the next-preset button", "control_drive", 80.0f, 50.0f,
         [] (EditorRig& rig) { clickButton (rig, "next-preset button"); }},
        {"a preset chosen in the browser", "control_drive", 80.0f, 50.0f,
         [] (EditorRig& rig) { chooseDefaultPresetInBrowser (rig); }},
    };
}
} // namespace

TEST (HostClosesEditor, EveryActionThatChangesAParameterTouchesNothingOfTheClosedEditor)
{
    for (const auto& action : actions())
    {
        SCOPED_TRACE (action.name);
        EditorRig rig;
        ClosingHost host (rig);
        rig.parameters().setParameterValue (action.parameterID, action.before);
        ASSERT_EQ (rig.parameters().getParameterValue (action.parameterID), action.before);
        rig.open();

        auto* parameter = rig.parameters().getParameter (action.parameterID);
        ASSERT_NE (parameter, nullptr);
        widget_test::HostRecorder recorder (*parameter);

        host.armed = true;
        action.run (rig);

        EXPECT_EQ (rig.editor, nullptr) << "the host was never told of a change";
        EXPECT_GE (host.closedFor, 0);
        EXPECT_FLOAT_EQ (rig.parameters().getParameterValue (action.parameterID), action.after);

        // Every gesture the host saw started is ended, once.
        EXPECT_EQ (recorder.count (widget_test::HostRecorder::Kind::begin),
                   recorder.count (widget_test::HostRecorder::Kind::end));

        // Whatever the action left posted runs now, with the editor gone.
        ASSERT_TRUE (testwait::deliverPostedMessages());
    }
}

TEST (HostClosesEditor, AHostThatClosesAtAGesturesStartOrEndMeetsNothingFreedEither)
{
    using ClosesOn = ClosingHost::ClosesOn;
    const std::vector<Action> all = actions();

    for (const auto when : {ClosesOn::gestureStart, ClosesOn::gestureEnd})
    {
        // The actions that open a gesture of their own around their change.
        for (const auto* name : {"a click on the drive-type selector", "a click on a section's power switch",
                                 "a value typed into a knob's label and confirmed with Return"})
        {
            const auto& action = *std::find_if (
                all.begin(), all.end(), [&] (const Action& a) { return juce::String (a.name) == name; });
            SCOPED_TRACE (juce::String (name) +
                          (when == ClosesOn::gestureStart ? ", at the start" : ", at the end"));
            EditorRig rig;
            ClosingHost host (rig, when);
            rig.parameters().setParameterValue (action.parameterID, action.before);
            rig.open();
            widget_test::HostRecorder recorder (*rig.parameters().getParameter (action.parameterID));

            host.armed = true;
            action.run (rig);

            EXPECT_EQ (rig.editor, nullptr);
            EXPECT_EQ (recorder.count (widget_test::HostRecorder::Kind::begin), 1);
            EXPECT_EQ (recorder.count (widget_test::HostRecorder::Kind::end), 1);

            // Closed at the end, the change is made; closed at the start, the editor is gone before it.
            if (when == ClosesOn::gestureEnd)
                EXPECT_FLOAT_EQ (rig.parameters().getParameterValue (action.parameterID), action.after);

            ASSERT_TRUE (testwait::deliverPostedMessages());
        }
    }
}

namespace
{
/** A timer that notes its first tick: started after another timer, and with a longer period, it ticks after
    that one would have. */
struct Marker : private juce::Timer
{
    explicit Marker (int periodMs) { startTimer (periodMs); }
    ~Marker() override { stopTimer(); }

    bool ticked = false;

private:
    void timerCallback() override
    {
        ticked = true;
        stopTimer();
    }
};
} // namespace

TEST (HostClosesEditor, TheHoldTimerOfAKnobWhoseEditorTheHostClosedNeverFires)
{
    // With the editor staying, the typed value's hold ends: the caption comes back, before a marker timer
    // started after Return with a longer period ticks. With the host closing the editor, the same wait passes
    // with no timer left on the destroyed knob (one that fired would abort the program, or AddressSanitizer
    // would report it).
    const auto holdMs = (int)quendrix::QuendrixEditorComponent::labelHoldMs;

    for (const bool hostCloses : {false, true})
    {
        SCOPED_TRACE (hostCloses ? "the host closes the editor" : "the editor stays");
        EditorRig rig;
        ClosingHost host (rig);
        rig.open();
        auto& label = rig.child<quendrix::SliderAttachedLabel> ("drive label");
        juce::Component::SafePointer<quendrix::SliderAttachedLabel> labelAlive (&label);
        host.armed = hostCloses;

        label.mouseDoubleClick (widget_test::mouseAt (label, {10, 8}, widget_test::leftButton, {10, 8}, 2));
        auto* editor = label.getLabel().getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        editor->setText ("20", false);
        editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (
            testwait::pumpUntil ([&] { return labelAlive == nullptr || !label.getLabel().isBeingEdited(); }));

        Marker marker (holdMs + 100);
        ASSERT_TRUE (testwait::pumpUntil ([&] { return marker.ticked; }));

        EXPECT_FLOAT_EQ (rig.parameters().getParameterValue ("control_drive"), 20.0f);

        if (hostCloses)
            EXPECT_EQ (rig.editor, nullptr);
        else
            EXPECT_EQ (label.getText(), "drive") << "the hold never ended";
    }
}
