/*
 * Drives rotary, vertical and horizontal parameter sliders with made-up mouse events and timer
 * ticks, then checks what comes out: the slider's position, the bound parameter, the caption or
 * value text sent to listeners, the gestures a host would record, opacity and drawn pixels.
 * Sliders are built on the manager of a ParameterRig, so the rig is declared first and outlives
 * them. Most timer ticks are delivered by calling timerCallback directly, which keeps the tests
 * off the clock; only the end of the hover test waits for the real timer. Text listeners are
 * removed by hand, because they are destroyed before the slider they listen to.
 */
#include "editor/base/SliderAttachedLabel.h"
#include "editor/base/SliderBases.h"
#include "editor/base/WidgetSupport.h"
#include "support/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using editor_test::ParameterRig;
using widget_test::HostRecorder;
using widget_test::leftButton;
using widget_test::leftButtonShift;
using Kind = widget_test::HostRecorder::Kind;

namespace
{
// Passed to each slider as its hold time; the hover test expects the timer interval of 500 to come
// from it.
constexpr float holdMs = 500.0f;

enum class SliderKind
{
    rotary,
    vertical,
    horizontal
};

// Returns the concrete slider through its common base, so that table-driven tests can treat the
// three kinds alike. Calls that leave out fillMode pass 0, as the directly built sliders do.
std::unique_ptr<quendrix::ParameterSliderBase>
makeSlider (SliderKind kind, quendrix::ParameterManager& manager, const juce::String& id, int fillMode = 0)
{
    switch (kind)
    {
    case SliderKind::rotary:
        return std::make_unique<quendrix::RotarySliderBase> (manager, id, "Caption", fillMode, holdMs);
    case SliderKind::vertical:
        return std::make_unique<quendrix::VerticalSliderBase> (manager, id, "Caption", fillMode, holdMs);
    case SliderKind::horizontal:
    // Sharing the default label with the horizontal case means that every path returns a slider,
    // never a null pointer.
    default:
        return std::make_unique<quendrix::HorizontalSliderBase> (manager, id, "Caption", fillMode, holdMs);
    }
}

double proportion (const juce::Slider& slider)
{
    // valueToProportionOfLength is not a const member of juce::Slider, hence the cast. It takes
    // the range's skew into account, so the result is the share of the travel from 0 to 1 and not
    // of the values: control_release at 100 ms gives 0.5.
    return const_cast<juce::Slider&> (slider).valueToProportionOfLength (slider.getValue());
}

/** A label that records what its emitter told it. */
struct TextRecorder : quendrix::ControlAttachedLabelEmitter::Listener
{
    void controlTextChanged (const juce::String& text) override { shown = text; }
    // Holds only the latest text, so a check made after several changes sees the last one.
    juce::String shown;
};
} // namespace

//==================================================================================================================
TEST (SliderBases, DragExtentsAtRestAndWithShift)
{
    struct Case
    {
        const char* name;
        SliderKind kind;
        const char* id;
        int width, height;
        juce::Point<float> move; // from the press, in pixels
        bool shift;
        double expectedProportion;
    };

    // The expected figure is pixels moved divided by the pixels for the full travel, and Shift
    // makes that distance three times as long. A fader 300 pixels high needs 900 with Shift, so
    // 300 pixels give 1/3; a slider 200 wide needs 600, so 100 pixels give 1/6. The knob's
    // distance is 250 whatever its size, and right and up add together: 50 + 75 = 125, or 0.5. For
    // the low cut, 150 of 300 pixels give 0.5, which is under its stop at 0.9.
    const Case cases[] = {
        {"fader, its whole 100-pixel height",
         SliderKind::vertical,
         "input_gain",
         20,
         100,
         {0, -100},
         false,
         1.0},
        {"fader with Shift: a third",
         SliderKind::vertical,
         "input_gain",
         20,
         100,
         {0, -100},
         true,
         1.0 / 3.0},
        {"fader, half its height", SliderKind::vertical, "input_gain", 20, 100, {0, -50}, false, 0.5},
        {"tall fader with Shift", SliderKind::vertical, "input_gain", 20, 300, {0, -300}, true, 1.0 / 3.0},
        {"fader moved sideways does nothing",
         SliderKind::vertical,
         "input_gain",
         20,
         100,
         {60, 0},
         false,
         0.0},
        {"knob, rightwards over 125 of 250 pixels",
         SliderKind::rotary,
         "input_gain",
         40,
         40,
         {125, 0},
         false,
         0.5},
        {"knob, upwards counts too", SliderKind::rotary, "input_gain", 40, 40, {0, -125}, false, 0.5},
        {"knob, right plus up", SliderKind::rotary, "input_gain", 40, 40, {50, -75}, false, 0.5},
        {"knob with Shift: 750 pixels", SliderKind::rotary, "input_gain", 40, 40, {150, 0}, true, 0.2},
        {"knob on a skewed range: mid travel is 100 ms",
         SliderKind::rotary,
         "control_release",
         40,
         40,
         {125, 0},
         false,
         0.5},
        {"horizontal, its whole width", SliderKind::horizontal, "input_gain", 200, 20, {200, 0}, false, 1.0},
        {"horizontal with Shift", SliderKind::horizontal, "input_gain", 200, 20, {100, 0}, true, 1.0 / 6.0},
        {"low cut stops at 0.9 of its travel",
         SliderKind::vertical,
         "control_locut",
         20,
         100,
         {0, -100},
         false,
         0.9},
        {"low cut with Shift, below the stop",
         SliderKind::vertical,
         "control_locut",
         20,
         100,
         {0, -150},
         true,
         0.5},
    };

    for (const auto& c : cases)
    {
        // A new rig for each case keeps the value left by one drag out of the next case.
        ParameterRig rig;
        auto slider = makeSlider (c.kind, rig.manager, c.id);
        slider->setBounds (0, 0, c.width, c.height);
        // Starting from the minimum makes the final proportion equal to the distance dragged. The
        // synchronous notification reaches the slider's listeners before setValue returns, so
        // nothing is still pending when the drag begins.
        slider->setValue (slider->getMinimum(), juce::sendNotificationSync);
        ASSERT_EQ (proportion (*slider), 0.0) << c.name;

        // Halfway across and one pixel above the bottom edge, for instance (10, 99) on a 20 by 100
        // fader. The press position itself must not set the value: the horizontal slider with
        // Shift is pressed at x = 100, its middle, and is still expected to end at 100/600.
        const juce::Point<float> from{(float)c.width / 2.0f, (float)c.height - 1.0f};
        widget_test::drag (*slider, from, {{c.move, c.shift ? leftButtonShift : leftButton}});

        EXPECT_NEAR (proportion (*slider), c.expectedProportion, 2e-3) << c.name;
        // The parameter has to follow the slider, so that a drag is not merely a change on screen.
        EXPECT_NEAR (rig.value (c.id), (float)slider->getValue(), 1e-3f) << c.name;
    }

    // The skewed range at mid travel, and the low cut's stop, as values.
    {
        ParameterRig rig;
        auto knob = makeSlider (SliderKind::rotary, rig.manager, "control_release");
        knob->setBounds (0, 0, 40, 40);
        knob->setValue (knob->getMinimum(), juce::sendNotificationSync);
        widget_test::drag (*knob, {20, 20}, {{{125, 0}, leftButton}});
        // Compared exactly, unlike the table's check: half the travel has to land on 100 itself.
        EXPECT_EQ (rig.value ("control_release"), 100.0f);

        // This slider is not set to its minimum first. Dragging up by its full height of 100
        // pixels adds the whole travel, which reaches the stop from any starting point.
        auto lo = makeSlider (SliderKind::vertical, rig.manager, "control_locut");
        lo->setBounds (0, 0, 20, 100);
        widget_test::drag (*lo, {10, 99}, {{{0, -100}, leftButton}});
        EXPECT_NEAR (rig.value ("control_locut"), 10023.7f, 0.1f);
    }
}

TEST (SliderBases, ShiftPressedOrReleasedDuringADragGoesOnWithoutAJumpInOneGesture)
{
    ParameterRig rig;
    quendrix::VerticalSliderBase fader (rig.manager, "input_gain", "Input", 0, holdMs);
    fader.setBounds (0, 0, 20, 100);
    fader.setValue (fader.getMinimum(), juce::sendNotificationSync);
    // Created after the fader is set to its minimum, so that this preparing change is not among
    // the recorded events.
    HostRecorder host (rig.hostParameter ("input_gain"));

    // The press point goes into every event of the drag unchanged, while the current position
    // moves.
    const juce::Point<float> from{10, 90};
    fader.mouseDown (widget_test::mouseAt (fader, from, leftButton, from));
    fader.mouseDrag (widget_test::mouseAt (fader, {10, 60}, leftButton, from)); // 30 pixels at 100: +0.3
    EXPECT_NEAR (proportion (fader), 0.3, 2e-3);

    // The pointer stays at y = 60 and only the modifier changes. If all 30 pixels since the press
    // were rescaled to the 300-pixel distance, the proportion would fall from 0.3 to 0.1; the
    // fader has to count on from where it stands.
    fader.mouseDrag (widget_test::mouseAt (fader, {10, 60}, leftButtonShift, from)); // Shift: no jump
    EXPECT_NEAR (proportion (fader), 0.3, 2e-3);
    EXPECT_TRUE (fader.isFineDragActive());

    fader.mouseDrag (widget_test::mouseAt (fader, {10, 30}, leftButtonShift, from)); // 30 pixels at 300: +0.1
    EXPECT_NEAR (proportion (fader), 0.4, 2e-3);

    // The same rule in the other direction: 60 pixels from the press, rescaled to the 100-pixel
    // distance, would jump from 0.4 to 0.6.
    fader.mouseDrag (widget_test::mouseAt (fader, {10, 30}, leftButton, from)); // Shift let go: no jump
    EXPECT_NEAR (proportion (fader), 0.4, 2e-3);
    fader.mouseDrag (widget_test::mouseAt (fader, {10, 20}, leftButton, from)); // 10 pixels at 100: +0.1
    EXPECT_NEAR (proportion (fader), 0.5, 2e-3);

    fader.mouseUp (widget_test::mouseAt (fader, {10, 20}, leftButton, from));
    EXPECT_FALSE (fader.isFineDragActive());

    // Changing the drag distance halfway must not close and reopen the gesture, or a host would
    // see one drag as several edits.
    EXPECT_EQ (host.count (Kind::begin), 1);
    EXPECT_EQ (host.count (Kind::end), 1);
    EXPECT_TRUE (host.valuesInsideUnnestedGestures());
}

TEST (SliderBases, AZeroSizeSliderDragsToFiniteValues)
{
    ParameterRig rig;

    for (const auto kind : {SliderKind::vertical, SliderKind::horizontal, SliderKind::rotary})
    {
        auto slider = makeSlider (kind, rig.manager, "output_gain");
        slider->setBounds (0, 0, 0, 0);
        // The sensitivity is the number of pixels for the full travel. Taken straight from a
        // height or width of 0 it would be 0, and a drag would divide by it, so at least 1 is
        // required.
        EXPECT_GE (slider->getMouseDragSensitivity(), 1);

        // One move without Shift and one with it, so that both drag distances are tried on the
        // empty bounds.
        widget_test::drag (*slider, {0, 0}, {{{3, -3}, leftButton}, {{7, -7}, leftButtonShift}});
        EXPECT_TRUE (std::isfinite (slider->getValue()));
        EXPECT_TRUE (std::isfinite (rig.value ("output_gain")));
        EXPECT_GE (slider->getValue(), slider->getMinimum());
        EXPECT_LE (slider->getValue(), slider->getMaximum());
    }
}

//==================================================================================================================
TEST (SliderBases, ValueTextsPerParameterKind)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };

    // The text depends on the value as well as on the parameter: a gain above zero gets a plus
    // sign but zero gets none, and a frequency of 999 stays in hz while 2500 becomes 2.5khz. The
    // choice parameter counts from 0, so value 1 reads Mode2.
    const Case cases[] = {
        {"control_gain", -3.2f, "-3.2db"},
        {"control_gain", 1.5f, "+1.5db"},
        {"control_gain", 0.0f, "0.0db"},
        {"control_hicut", 2500.0f, "2.5khz"},
        {"control_hicut", 999.0f, "999hz"},
        {"control_hicut", 20000.0f, "20.0khz"},
        {"control_drive", 33.0f, "33%"},
        {"control_release", 100.0f, "100ms"},
        {"control_drive_type", 1.0f, "Mode2"},
        {"control_power", 0.0f, "Off"},
        {"mix", 50.0f, "50%"},
    };

    ParameterRig rig;

    for (const auto& c : cases)
    {
        // The knob exists before the value is set, so its text has to follow later changes and not
        // just the value found at construction. It is not hovered either: getCurrentText gives the
        // value text even while listeners would be shown the caption.
        quendrix::RotarySliderBase knob (rig.manager, c.id, "Caption", 0, holdMs);
        rig.manager.setParameterValue (c.id, c.value);
        EXPECT_EQ (knob.getCurrentText(), c.text) << c.id << " " << c.value;
    }
}

TEST (SliderBases, ABoundSliderNamesItsParameterAndAnUnboundOneOnlyShowsItsCaption)
{
    ParameterRig rig;
    quendrix::RotarySliderBase bound (rig.manager, "control_drive", "Drive", 0, holdMs);
    EXPECT_EQ (bound.getProperties()[quendrix::COMPONENT_ATTACHED_PARAM_ID].toString(), "control_drive");
    EXPECT_NE (bound.getAttachment(), nullptr);
    EXPECT_TRUE (bound.getParameterRange().has_value());

    // An empty parameter id is what makes a slider unbound: it gets no attachment, no range and no
    // id property.
    quendrix::RotarySliderBase unbound (rig.manager, {}, "Free", 0, holdMs);
    EXPECT_FALSE (unbound.getProperties().contains (quendrix::COMPONENT_ATTACHED_PARAM_ID));
    EXPECT_EQ (unbound.getAttachment(), nullptr);
    EXPECT_FALSE (unbound.getParameterRange().has_value());

    TextRecorder label;
    unbound.addListener (&label);
    // On a bound slider, hovering and then changing the value would show the value text. Here
    // neither may replace the caption, and the tick delivered by hand below must not either.
    unbound.mouseEnter (widget_test::mouseAt (unbound, {1, 1}));
    unbound.setValue (0.7, juce::sendNotificationSync);
    EXPECT_EQ (label.shown, "Free");
    unbound.mouseExit (widget_test::mouseAt (unbound, {-5, -5}));
    unbound.timerCallback();
    EXPECT_EQ (label.shown, "Free");
    // The label is declared after the slider and so destroyed before it; without this call the
    // slider would be left with a pointer to a dead listener.
    unbound.removeListener (&label);
}

//==================================================================================================================
TEST (SliderBases, HoverShowsTheValueAtOnceAndTheCaptionReturnsAtTheNextHoldTick)
{
    ParameterRig rig;
    quendrix::RotarySliderBase knob (rig.manager, "control_drive", "Drive", 0, holdMs);
    knob.setBounds (0, 0, 40, 40);
    TextRecorder label;
    knob.addListener (&label);
    // Adding a listener hands it the current text at once, so a label needs no first event to fill
    // it.
    EXPECT_EQ (label.shown, "Drive");

    // Automation while the pointer is elsewhere changes nothing visible.
    rig.manager.setParameterValue ("control_drive", 64.0f);
    EXPECT_EQ (label.shown, "Drive");

    knob.mouseEnter (widget_test::mouseAt (knob, {20, 20}));
    EXPECT_EQ (label.shown, "64%");
    EXPECT_TRUE (knob.isTimerRunning());
    EXPECT_EQ (knob.getTimerInterval(), 500);

    // While shown, ticks change nothing and every new value shows at once.
    knob.timerCallback();
    EXPECT_EQ (label.shown, "64%");
    rig.manager.setParameterValue ("control_drive", 65.0f);
    EXPECT_EQ (label.shown, "65%");

    // Leaving keeps the value until the next tick, which brings the caption back and stops the timer.
    knob.mouseExit (widget_test::mouseAt (knob, {-5, 20}));
    EXPECT_EQ (label.shown, "65%");
    knob.timerCallback();
    EXPECT_EQ (label.shown, "Drive");
    EXPECT_FALSE (knob.isTimerRunning());

    // With the real timer: the caption returns within the hold time's ticks, waited for as a condition.
    knob.mouseEnter (widget_test::mouseAt (knob, {20, 20}));
    knob.mouseExit (widget_test::mouseAt (knob, {-5, 20}));
    // No messages are pumped between leaving and this check, so the real timer has had no chance
    // to tick and the value is still up.
    EXPECT_EQ (label.shown, "65%");
    EXPECT_TRUE (testwait::pumpUntil ([&] { return label.shown == "Drive"; }));
    knob.removeListener (&label);
}

TEST (SliderBases, TheValueTextNeverSticks)
{
    struct Case
    {
        const char* name;
        // Runs while the value text is on show and does the thing that might leave it stuck there.
        std::function<void (quendrix::RotarySliderBase&, juce::Component& parent)> afterShowing;
    };

    const Case cases[] = {
        {"the control is disabled", [] (auto& knob, auto&) { knob.setEnabled (false); }},
        {"a parent is disabled", [] (auto&, auto& parent) { parent.setEnabled (false); }},
        {"the control is disabled, then left",
         [] (auto& knob, auto&)
         {
             knob.setEnabled (false);
             knob.mouseExit (widget_test::mouseAt (knob, {-5, 20}));
         }},
    };

    for (const auto& c : cases)
    {
        ParameterRig rig;
        juce::Component parent;
        quendrix::RotarySliderBase knob (rig.manager, "control_drive", "Drive", 0, holdMs);
        parent.addAndMakeVisible (knob);
        TextRecorder label;
        knob.addListener (&label);

        knob.mouseEnter (widget_test::mouseAt (knob, {20, 20}));
        // A new rig's control_drive reads 50%. The check is an ASSERT because the rest proves
        // nothing unless the value was showing first.
        ASSERT_EQ (label.shown, "50%") << c.name;
        c.afterShowing (knob, parent);
        // The showing state has to end with the change itself, while the caption is only required
        // back after the next tick.
        EXPECT_FALSE (knob.isShowingValue()) << c.name;
        knob.timerCallback();
        EXPECT_EQ (label.shown, "Drive") << c.name;

        // Hovering a disabled control shows nothing.
        knob.mouseEnter (widget_test::mouseAt (knob, {20, 20}));
        EXPECT_EQ (label.shown, "Drive") << c.name;
        knob.removeListener (&label);
    }
}

TEST (SliderBases, DisabledControlsTakeHalfOpacityWhenTheirStateChangesNotWhenPainted)
{
    ParameterRig rig;
    juce::Component parent;
    quendrix::RotarySliderBase knob (rig.manager, "control_drive", "Drive", 0, holdMs);
    quendrix::VerticalSliderBase fader (rig.manager, "control_gain", "Gain", 0, holdMs);
    parent.addAndMakeVisible (knob);
    parent.addAndMakeVisible (fader);
    EXPECT_EQ (knob.getAlpha(), 1.0f);

    // Nothing is painted anywhere in this test, so the opacity can only come from the change of
    // state.
    knob.setEnabled (false);
    // juce::Component stores its opacity in 8 bits, so one half reads back as a close value and
    // not exactly 0.5.
    EXPECT_NEAR (knob.getAlpha(), 0.5f, 0.005f);
    EXPECT_EQ (fader.getAlpha(), 1.0f);
    knob.setEnabled (true);
    EXPECT_EQ (knob.getAlpha(), 1.0f);

    // The children's own enabled flags stay set; in JUCE a component counts as disabled while any
    // parent is, and both children have to react to that.
    parent.setEnabled (false);
    EXPECT_NEAR (knob.getAlpha(), 0.5f, 0.005f);
    EXPECT_NEAR (fader.getAlpha(), 0.5f, 0.005f);

    // A control moved into a disabled parent takes its state from there.
    quendrix::RotarySliderBase late (rig.manager, "control_mix", "Mix", 0, holdMs);
    EXPECT_EQ (late.getAlpha(), 1.0f);
    parent.addAndMakeVisible (late);
    EXPECT_NEAR (late.getAlpha(), 0.5f, 0.005f);

    parent.setEnabled (true);
    EXPECT_EQ (knob.getAlpha(), 1.0f);
    EXPECT_EQ (late.getAlpha(), 1.0f);
}

TEST (SliderBases, ATypedValueIsOneGestureAndNonFiniteTextIsIgnored)
{
    ParameterRig rig;
    quendrix::RotarySliderBase knob (rig.manager, "control_hicut", "HiCut", 0, holdMs);
    HostRecorder host (rig.hostParameter ("control_hicut"));
    TextRecorder label;
    knob.addListener (&label);

    // Without any hover, typing shows the value text by itself, and one tick is enough to bring
    // the caption back.
    knob.setValueFromText ("2.5khz");
    EXPECT_NEAR (rig.value ("control_hicut"), 2500.0f, 0.5f);
    EXPECT_EQ (host.count (Kind::begin), 1);
    EXPECT_TRUE (host.valuesInsideUnnestedGestures());
    EXPECT_EQ (label.shown, "2.5khz"); // shown for the hold time
    knob.timerCallback();
    EXPECT_EQ (label.shown, "HiCut");

    // From here on the recorder must stay empty, so the events of the accepted value are dropped
    // first.
    host.clear();

    // 1e999 is well-formed but too large for a double and becomes infinity, so checking for the
    // words nan and inf alone would not catch it. The last entry adds a unit to the same number.
    for (const char* typed : {"nan", "inf", "-inf", "1e999", "1e999khz"})
    {
        knob.setValueFromText (typed);
        EXPECT_NEAR (rig.value ("control_hicut"), 2500.0f, 0.5f) << typed;
    }

    // No events at all: refused text must not even open and close an empty gesture.
    EXPECT_TRUE (host.events.empty());
    knob.removeListener (&label);
}

//==================================================================================================================
namespace
{
/** The colour IDs a slider's drawing reads, set on the slider's parent. */
struct Painted
{
    juce::Colour background, fill;
};

// Both colours are fully opaque, so a pixel painted with one reads back unchanged and can be
// compared exactly.
constexpr juce::uint32 parentBody = 0xFF204080u;
constexpr juce::uint32 parentArc = 0xFFE0C010u;
} // namespace

TEST (SliderBases, DefaultDrawingsTakeTheParentsColoursAndTheirOwnWithoutAParent)
{
    ParameterRig rig;

    struct Case
    {
        const char* name;
        SliderKind kind;
        int trackId, fillId;
        int width, height;
        juce::Point<int> trackPixel, fillPixel; // a point on the track only, and one on the bar or arc
    };

    // At a quarter of the travel the fader's value lies near y = 75 and its centre at y = 50, so
    // its bar covers y = 60 but not y = 10. The horizontal bar runs from 0 to about x = 25, which
    // covers x = 10 but not x = 90. The knob's odd size of 41 gives it a true centre pixel at (20,
    // 20), on the body, while (20, 2) is on the ring near the top edge.
    const Case cases[] = {
        {"fader",
         SliderKind::vertical,
         quendrix::VerticalSliderBase::trackColourId,
         quendrix::VerticalSliderBase::fillColourId,
         20,
         100,
         {10, 10},
         {10, 60}},
        {"horizontal",
         SliderKind::horizontal,
         quendrix::HorizontalSliderBase::trackColourId,
         quendrix::HorizontalSliderBase::fillColourId,
         100,
         20,
         {90, 10},
         {10, 10}},
        {"knob",
         SliderKind::rotary,
         quendrix::RotarySliderBase::bodyColourId,
         quendrix::RotarySliderBase::arcColourId,
         41,
         41,
         {20, 20},
         {20, 2}},
    };

    for (const auto& c : cases)
    {
        // Values a quarter of the way up: the fader (which fills from its centre) shows its bar below the
        // middle, the horizontal slider from its start, the knob its ring.
        auto slider = makeSlider (c.kind, rig.manager, "input_gain");
        slider->setBounds (0, 0, c.width, c.height);
        // Going through the slider's own conversion puts it at a quarter of its travel even if the
        // range is skewed.
        slider->setValue (slider->proportionOfLengthToValue (0.25), juce::sendNotificationSync);

        // Without a parent: the slider's own look-and-feel (the framework defaults) draws it.
        const auto alone = widget_test::snapshot (*slider);
        EXPECT_EQ (alone.getPixelAt (c.fillPixel.x, c.fillPixel.y).getARGB(),
                   quendrix::QuendrixLookAndFeel::baseColour().getARGB())
            << c.name;

        // With a parent: the parent's colours; one set on the slider itself is not what it draws.
        juce::Component parent;
        parent.setBounds (0, 0, c.width, c.height);
        parent.addAndMakeVisible (*slider);
        parent.setColour (c.trackId, juce::Colour (parentBody));
        parent.setColour (c.fillId, juce::Colour (parentArc));
        // White is a decoy: if the slider looked up its own colour first, the fill pixel would
        // come out white.
        slider->setColour (c.fillId, juce::Colours::white);

        const auto inParent = widget_test::snapshot (*slider);
        EXPECT_EQ (inParent.getPixelAt (c.trackPixel.x, c.trackPixel.y).getARGB(), parentBody) << c.name;
        EXPECT_EQ (inParent.getPixelAt (c.fillPixel.x, c.fillPixel.y).getARGB(), parentArc) << c.name;
        // The parent is declared after the slider and destroyed first, so the two are separated
        // while both still exist.
        parent.removeChildComponent (slider.get());
    }
}
