/*
 * Ties sliders, a toggle button and a combo box to parameters through attachments and checks both
 * directions of travel. A typical test builds a Rig, then the widget, then its attachment, so that
 * destruction takes the attachment away before the widget and the manager it works on. A
 * HostRecorder on the host parameter counts the gestures and values the host sees, and is created
 * or cleared just before the action under test. Changes made on the message thread show at once,
 * while those from another thread wait for a delivery, so such tests pump the message loop or call
 * deliverPendingUpdates themselves.
 */
#include "framework/params/ParameterAttachments.h"
#include "support/ParamsTestSupport.h"
#include "support/WidgetTestSupport.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using namespace params_test;
using widget_test::HostRecorder;
using Kind = widget_test::HostRecorder::Kind;

namespace
{
/** The core parameters, a drive (0 to 100 %, default 50, whole steps), a three-way drive type, a whole-number
    parameter and the linked low and high cuts. */
juce::Array<ParamData> attachmentRecords (quendrix::ParameterManager& manager)
{
    auto list = recordsWithLinkedCuts (manager);

    auto drive = floatRecord ("control_drive", 0.0f, 100.0f, 50.0f, 1.0f, "%");
    // Rounds to a whole number and ignores the second argument, so 33.0 prints as "33%". The
    // slider tests compare against exactly this text.
    drive.floatToText = [] (float v, int) { return juce::String (juce::roundToInt (v)) + "%"; };
    list.add (drive);
    // The default is index 1, "Mode2", so a widget that shows it has taken it from the parameter
    // and is not just resting on its first item.
    list.add (choiceRecord ("control_drive_type", {"Mode1", "Mode2", "Mode3"}, 1));
    list.add (intRecord ("steps", 0.0f, 10.0f, 3.0f));
    return list;
}

struct Rig
{
    // The member h is complete before this body runs, so its manager can be passed to the record
    // builder and then receive the records.
    Rig() { h.init (attachmentRecords (h.manager)); }

    juce::RangedAudioParameter& hostParameter (const juce::String& id)
    {
        // The pointer is dereferenced unchecked, so the ID must be one of the records the rig was
        // initialised with.
        return *h.manager.getParameter (id);
    }

    Harness h;
};

/** A slider that counts its change notifications to itself. */
struct CountingSlider : juce::Slider
{
    // JUCE calls this for a change that is to be notified, and not for one set with
    // dontSendNotification, so the count shows notifications rather than mere differences in
    // value.
    void valueChanged() override { ++changes; }
    int changes = 0;
};

// The point is in the component's own coordinates: (10, 50) for the 20 by 100 sliders below.
juce::Point<float> centre (juce::Component& c)
{
    return c.getLocalBounds().getCentre().toFloat();
}
} // namespace

//==================================================================================================================
TEST (SliderAttachment, ShowsTheCurrentValueAtOnceAndRunsValueChangedOnce)
{
    Rig rig;

    // A value the fresh slider does not have, and one it has already (0).
    for (const float value : {70.0f, 0.0f})
    {
        // Set before the slider exists, so the slider can learn the value only from its
        // attachment's constructor.
        rig.h.manager.setParameterValue ("control_drive", value);

        CountingSlider slider;
        quendrix::SliderAttachment attachment (rig.h.manager, "control_drive", slider);

        EXPECT_EQ (slider.getValue(), (double)value);
        // A new slider already stands at 0, and setting 0 again would notify nobody. The count of
        // 1 in that pass therefore shows that the attachment runs valueChanged even when the value
        // stays the same.
        EXPECT_EQ (slider.changes, 1) << value;
        EXPECT_EQ (slider.getTextFromValue (slider.getValue()), juce::String ((int)value) + "%");
    }
}

TEST (SliderAttachment, PrintsAndReadsValuesAsTheParameterDoesForEveryKind)
{
    Rig rig;

    struct Case
    {
        const char* id;
        double value;
        const char* text;  // the slider's text for the value; none: the slider's own formatting
        const char* typed; // a text the user types
        double read;       // the value the slider reads from it
    };

    const Case cases[] = {
        {"control_drive", 33.0, "33%", "61", 61.0},
        {"control_drive_type", 1.0, "Mode2", "mode3", 2.0},
        {"control_drive_type", 1.9, "Mode2", "Mode1", 0.0}, // a choice prints its truncated index
        {"safety_limiter", 1.0, "On", "off", 0.0},
        {"safety_limiter", 0.0, "Off", "On", 1.0},
        {"host_bypass", std::nan (""), "On", "yes", 1.0}, // a switch reads NaN as on
        {"steps", 4.0, nullptr, "7", 7.0},                // whole numbers keep the slider's own conversions
    };

    for (const auto& c : cases)
    {
        juce::Slider slider;
        quendrix::SliderAttachment attachment (rig.h.manager, c.id, slider);

        juce::Slider own; // a slider of the same range with no conversions of its own
        // The range is read after the attachment has set it. The interval matters too, since JUCE
        // derives the number of printed decimals from it.
        own.setRange (slider.getMinimum(), slider.getMaximum(), slider.getInterval());
        const auto expected = c.text != nullptr ? juce::String (c.text) : own.getTextFromValue (c.value);
        // The conversion is called directly, without setValue, so values the slider could not hold
        // reach it unsnapped: 1.9 is cut to index 1 and prints "Mode2", and NaN prints "On".
        EXPECT_EQ (slider.getTextFromValue (c.value), expected) << c.id << " " << c.value;
        // Case does not matter in the choice and switch texts: "mode3" reads as index 2 and "off"
        // as 0.
        EXPECT_EQ (slider.getValueFromText (c.typed), c.read) << c.id << " " << c.typed;
    }
}

// A double ends near 1.8e308, so "1e999" and "-1e400hz" overflow to infinity although they look
// like ordinary numbers. The texts with a space or a unit show that neither hides a non-finite
// number from the check.
TEST (SliderAttachment, TypedNonFiniteNumbersLeaveTheSliderWhereItIs)
{
    Rig rig;

    for (const char* id : {"control_drive", "lo_cut", "control_drive_type"})
    {
        juce::Slider slider;
        quendrix::SliderAttachment attachment (rig.h.manager, id, slider);
        // Reading a text only converts it and does not move the slider, so the value expected back
        // is the one the slider has now. A NaN that slipped through would fail the comparison, as
        // NaN equals nothing.
        const auto before = slider.getValue();

        for (const char* typed : {"nan", "inf", "-inf", "1e999", " NaN%", "-1e400hz"})
            EXPECT_EQ (slider.getValueFromText (typed), before) << id << " " << typed;
    }
}

TEST (SliderAttachment, ASliderThatOutlivesItsAttachmentStillIgnoresNonFiniteTexts)
{
    // The slider keeps the text conversions its attachment gave it, and they hold nothing of the attachment.
    struct Case
    {
        const char* name;
        const char* id;
        // Returns the attachment as its listener base, so that one table can hold both attachment
        // classes. Deleting through that pointer is fine because the JUCE listener has a virtual
        // destructor.
        std::function<std::unique_ptr<juce::Slider::Listener> (Rig&, juce::Slider&, const char*)> attach;
    };

    const Case cases[] = {
        {"slider attachment", "control_drive",
         [] (Rig& rig, juce::Slider& slider, const char* id)
         { return std::make_unique<quendrix::SliderAttachment> (rig.h.manager, id, slider); }},
        {"slider attachment, choice", "control_drive_type",
         [] (Rig& rig, juce::Slider& slider, const char* id)
         { return std::make_unique<quendrix::SliderAttachment> (rig.h.manager, id, slider); }},
        {"linked slider attachment", "lo_cut",
         [] (Rig& rig, juce::Slider& slider, const char* id)
         { return std::make_unique<quendrix::LinkedSliderAttachment> (rig.h.manager, id, slider); }},
    };

    Rig rig;

    for (const auto& c : cases)
    {
        juce::Slider slider;
        // The attachment is built and destroyed within this line while the slider lives on. A text
        // conversion that kept a pointer to the attachment would use freed memory in the loop
        // below.
        c.attach (rig, slider, c.id).reset();
        const auto before = slider.getValue();

        for (const char* typed : {"nan", "inf", "-inf", "1e999"})
            EXPECT_EQ (slider.getValueFromText (typed), before) << c.name << " " << typed;
    }
}

TEST (SliderAttachment, TheSliderMapsPositionsAndSnapsAsTheHostParameterDoes)
{
    Rig rig;
    juce::Slider lo;
    quendrix::SliderAttachment attachment (rig.h.manager, "lo_cut", lo);
    auto& parameter = rig.hostParameter ("lo_cut");

    // Positions map as the parameter's own (logarithmic) range does.
    for (const double position : {0.0, 0.25, 0.5, 0.75})
        EXPECT_NEAR (lo.proportionOfLengthToValue (position),
                     parameter.getNormalisableRange().convertFrom0to1 ((float)position), 1e-3)
            << position;

    // The low cut never goes above 0.9 of its travel: a value above snaps to 10023.7 Hz there.
    lo.setValue (15000.0, juce::sendNotificationSync);
    // A logarithmic range from 20 to 20000 Hz gives this number: 20 * 1000^0.9 = 10023.7. The
    // slider itself must show the snapped value, not the 15000 it was given.
    EXPECT_NEAR (lo.getValue(), 10023.7, 0.1);
    EXPECT_NEAR (lo.valueToProportionOfLength (lo.getValue()), 0.9, 1e-5);
    EXPECT_NEAR (rig.h.manager.getParameterValue ("lo_cut"), 10023.7f, 0.1f);
}

TEST (SliderAttachment, ADoubleClickOrAnAltClickReturnsToTheDefaultInOneGesture)
{
    Rig rig;

    for (const bool altClick : {false, true})
    {
        // Set in each pass, because the first pass leaves the parameter at its default of 50 and
        // the second would then have no change to show.
        rig.h.manager.setParameterValue ("control_drive", 80.0f);
        juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
        slider.setBounds (0, 0, 20, 100);
        quendrix::SliderAttachment attachment (rig.h.manager, "control_drive", slider);
        // Attached after the value was set and the slider connected, so the counts hold just what
        // the click causes.
        HostRecorder host (rig.hostParameter ("control_drive"));

        if (altClick)
            slider.mouseDown (widget_test::mouseAt (
                slider, centre (slider),
                juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier),
                centre (slider)));
        else
            slider.mouseDoubleClick (
                widget_test::mouseAt (slider, centre (slider), widget_test::leftButton, centre (slider), 2));

        EXPECT_EQ (rig.h.manager.getParameterValue ("control_drive"), 50.0f) << altClick;
        EXPECT_EQ (host.count (Kind::begin), 1) << altClick;
        EXPECT_TRUE (host.valuesInsideUnnestedGestures()) << altClick;
    }
}

TEST (SliderAttachment, EveryUserChangeIsOneUnnestedHostGesture)
{
    Rig rig;
    juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    slider.setBounds (0, 0, 20, 100);
    // With snapping on, the press alone would make the value jump to the mouse position. Off, the
    // value moves only by the distance dragged.
    slider.setSliderSnapsToMousePosition (false);
    quendrix::SliderAttachment attachment (rig.h.manager, "control_drive", slider);
    HostRecorder host (rig.hostParameter ("control_drive"));

    struct Case
    {
        const char* name;
        std::function<void()> change;
    };

    const Case cases[] = {
        {"a drag",
         [&]
         {
             // Three moves with the button held must share a single gesture, although each may
             // send a value of its own.
             widget_test::drag (slider, {10.0f, 50.0f},
                                {{{0.0f, -5.0f}, widget_test::leftButton},
                                 {{0.0f, -12.0f}, widget_test::leftButton},
                                 {{0.0f, -20.0f}, widget_test::leftButton}});
         }},
        {"a mouse-wheel move",
         [&]
         {
             // The braces zero the fields that are not set here, such as the horizontal movement
             // and the reversed flag, which would otherwise be indeterminate.
             juce::MouseWheelDetails wheel{};
             wheel.deltaY = 0.5f;
             slider.mouseWheelMove (widget_test::mouseAt (slider, centre (slider)), wheel);
         }},
        {"a value set outside a drag (a typed value)",
         [&] { slider.setValue (12.0, juce::sendNotificationSync); }},
    };

    for (const auto& c : cases)
    {
        host.clear();
        // The cases run in order on the same slider, so each starts from the value the one before
        // it left. The value is read anew to prove that this case really moved it.
        const auto before = rig.h.manager.getParameterValue ("control_drive");
        c.change();

        EXPECT_NE (rig.h.manager.getParameterValue ("control_drive"), before) << c.name;
        EXPECT_EQ (rig.h.manager.getParameterValue ("control_drive"), (float)slider.getValue()) << c.name;
        EXPECT_EQ (host.count (Kind::begin), 1) << c.name;
        EXPECT_EQ (host.count (Kind::end), 1) << c.name;
        // A drag may send several values, so only the gesture counts are exact.
        EXPECT_GE (host.count (Kind::value), 1) << c.name;
        EXPECT_TRUE (host.valuesInsideUnnestedGestures()) << c.name;
    }
}

TEST (SliderAttachment, ChangesFromTheParameterComeBackWithoutAnEcho)
{
    Rig rig;
    CountingSlider slider;
    slider.setSliderStyle (juce::Slider::LinearVertical);
    slider.setSliderSnapsToMousePosition (false);
    slider.setBounds (0, 0, 20, 100);
    quendrix::SliderAttachment attachment (rig.h.manager, "hi_cut", slider);
    HostRecorder host (rig.hostParameter ("hi_cut"));

    // Automation made on the message thread: the slider follows at once, and the attachment neither writes
    // the value back nor opens a gesture for it.
    slider.changes = 0;
    rig.h.manager.setParameterValue ("hi_cut", 1234.5f);
    EXPECT_NEAR (slider.getValue(), 1234.5, 0.01);
    EXPECT_EQ (slider.changes, 1);
    // The one value is the change made above. An attachment that wrote it back would raise the
    // count to 2.
    EXPECT_EQ (host.count (Kind::value), 1);
    EXPECT_EQ (host.count (Kind::begin), 0);

    // A drag: each move sets the parameter once; the snapped value that comes back is not sent again.
    host.clear();
    widget_test::drag (slider, {10.0f, 50.0f},
                       {{{0.0f, -3.0f}, widget_test::leftButton}, {{0.0f, -7.0f}, widget_test::leftButton}});
    EXPECT_EQ (host.count (Kind::value), 2);
    EXPECT_EQ (host.count (Kind::begin), 1);
    EXPECT_FLOAT_EQ (rig.h.manager.getParameterValue ("hi_cut"), (float)slider.getValue());
}

TEST (SliderAttachment, TenChangesFromAnotherThreadGiveOneUpdateWithTheLastValue)
{
    struct Case
    {
        const char* thread;
        bool audioThread;
    };

    for (const auto& c : {Case{"a host thread", false}, Case{"the audio thread", true}})
    {
        // A new rig for each case, so the parameter starts from its default again and the second
        // case does not inherit the first one's value.
        Rig rig;
        rig.h.block(); // the stand-in audio thread is known as such from its first block
        CountingSlider slider;
        quendrix::SliderAttachment attachment (rig.h.manager, "control_drive", slider);
        // Connecting the slider has already run valueChanged once, so the count starts again from
        // here.
        slider.changes = 0;

        auto tenChanges = [&]
        {
            auto& parameter = rig.hostParameter ("control_drive");

            // The values run 7, 14 and so on up to 70. None equals the default of 50, so each is a
            // real change, and only the last may reach the slider.
            for (int i = 1; i <= 10; ++i)
                parameter.setValueNotifyingHost (parameter.convertTo0to1 ((float)(i * 7)));
        };

        // The message thread (this one) is busy meanwhile, so nothing can be delivered before all ten are in.
        if (c.audioThread)
            rig.h.audio.run (tenChanges);
        else
            testwait::onOwnThread (tenChanges);

        EXPECT_EQ (slider.changes, 0) << c.thread << ": the widget is touched only on the message thread";
        ASSERT_TRUE (testwait::pumpUntil ([&] { return slider.changes > 0; })) << c.thread;
        // The ten changes collapse into one update that carries the latest value, instead of ten
        // updates waiting in a queue.
        EXPECT_EQ (slider.changes, 1) << c.thread;
        EXPECT_EQ (slider.getValue(), 70.0) << c.thread;

        // Nothing more arrives: several delivery periods later there is still the one update.
        const auto until = juce::Time::getMillisecondCounter() +
                           (juce::uint32) (8 * quendrix::ParameterManagerAttachment::deliveryIntervalMs);
        // The condition is just a clock, so this keeps the message loop running for eight delivery
        // intervals, and the result is of no interest.
        testwait::pumpUntil ([&] { return juce::Time::getMillisecondCounter() > until; });
        EXPECT_EQ (slider.changes, 1) << c.thread;
    }
}

TEST (ParameterManagerAttachment, NothingIsDeliveredAfterDestruction)
{
    Rig rig;
    // The callbacks hold these counters by shared pointer, so a late call would still count in
    // valid memory and show up as a failed expectation.
    auto deliveredToGone = std::make_shared<int> (0);
    auto deliveredToKept = std::make_shared<int> (0);

    auto gone = std::make_unique<quendrix::ParameterManagerAttachment> (
        rig.h.manager, "control_drive", [deliveredToGone] (float) { ++*deliveredToGone; });
    quendrix::ParameterManagerAttachment kept (rig.h.manager, "control_drive",
                                               [deliveredToKept] (float) { ++*deliveredToKept; });

    testwait::onOwnThread ([&] { rig.h.manager.setParameterValue ("control_drive", 12.0f); });
    // Without an update waiting at this moment the test would prove nothing, since there would be
    // none to drop when the attachment goes.
    ASSERT_TRUE (gone->isUpdatePending());
    gone.reset();

    // The attachment that lives gets the value; the destroyed one never does.
    ASSERT_TRUE (testwait::pumpUntil ([&] { return *deliveredToKept > 0; }));
    // Delivers once more by hand, so that anything still waiting would be counted before the
    // check.
    quendrix::ParameterManagerAttachment::deliverPendingUpdates();
    EXPECT_EQ (*deliveredToGone, 0);
}

TEST (ParameterManagerAttachment, DeliveringCanDestroyAttachmentsOnTheWay)
{
    Rig rig;
    std::vector<std::unique_ptr<quendrix::ParameterManagerAttachment>> attachments;
    int delivered = 0;

    // Each callback destroys every attachment, the last one with the shared timer among them.
    for (int i = 0; i < 3; ++i)
        attachments.push_back (
            std::make_unique<quendrix::ParameterManagerAttachment> (rig.h.manager, "control_drive",
                                                                    [&] (float)
                                                                    {
                                                                        // Counted first, because the next statement destroys
                                                                        // the attachment whose callback is running, and this
                                                                        // function object with it. Nothing captured may be
                                                                        // used after that.
                                                                        ++delivered;
                                                                        attachments.clear();
                                                                    }));

    testwait::onOwnThread ([&] { rig.h.manager.setParameterValue ("control_drive", 12.0f); });
    quendrix::ParameterManagerAttachment::deliverPendingUpdates();
    // All three attachments had an update waiting, but the first callback destroyed the other two
    // before their turn.
    EXPECT_EQ (delivered, 1);
    EXPECT_TRUE (attachments.empty());
}

TEST (ParameterManagerAttachment, AnUnknownIdThrows)
{
    Rig rig;
    // The inner braces give the attachment a scope of its own, so if the constructor did not
    // throw, it would be destroyed before the expectation is judged.
    EXPECT_THROW ({ quendrix::ParameterManagerAttachment attachment (rig.h.manager, "no_such_id", {}); },
                  std::out_of_range);

    // IDs compare exactly.
    juce::Slider slider;
    EXPECT_THROW ({ quendrix::SliderAttachment attachment (rig.h.manager, "Control_Drive", slider); },
                  std::out_of_range);
}

TEST (ParameterManagerAttachment, GesturesCountedSoTheHostNeverSeesThemNested)
{
    Rig rig;
    HostRecorder host (rig.hostParameter ("mix"));

    {
        // The attachment lives in an inner block so that its destructor has run before the counts
        // are checked, while the recorder outside it still listens.
        quendrix::ParameterManagerAttachment attachment (rig.h.manager, "mix", {});
        attachment.beginGesture();
        attachment.setValueAsPartOfGesture (10.0f);
        // On its own this would open and close a gesture. Here one is open already, so the host
        // must see only the value 20.
        attachment.setValueAsCompleteGesture (20.0f); // inside the open gesture
        // A second begin and its end bring the depth from 1 to 2 and back to 1. The host's gesture
        // has to stay open, or the value 30 below would arrive outside it.
        attachment.beginGesture();
        attachment.endGesture();
        attachment.setValueAsPartOfGesture (30.0f);
        // Destroyed with its gesture open, as when a control goes away during a drag: the gesture is closed.
    }

    EXPECT_EQ (host.count (Kind::begin), 1);
    EXPECT_EQ (host.count (Kind::end), 1);
    // The values are 10, 20 and 30, all inside the one gesture.
    EXPECT_EQ (host.count (Kind::value), 3);
    EXPECT_TRUE (host.valuesInsideUnnestedGestures());
}

//==================================================================================================================
TEST (ButtonAttachment, AToggleFollowsItsParameterAndAClickSetsItInOneGesture)
{
    Rig rig;
    juce::ToggleButton toggle;
    int clicks = 0;
    // Must be set before the attachment is made, or the click that comes with taking the initial
    // value would go uncounted.
    toggle.onClick = [&] { ++clicks; };
    quendrix::ButtonAttachment attachment (rig.h.manager, "power", toggle);
    EXPECT_TRUE (toggle.getToggleState()); // power is on by default
    EXPECT_EQ (clicks, 1);                 // taking it was a click already
    clicks = 0;

    // A value change reaches the toggle as a click on the message thread, so its action runs.
    rig.h.manager.setParameterValue ("power", 0.0f);
    EXPECT_FALSE (toggle.getToggleState());
    EXPECT_EQ (clicks, 1);

    // The same from another thread, at the next delivery.
    testwait::onOwnThread ([&] { rig.h.manager.setParameterValue ("power", 1.0f); });
    ASSERT_TRUE (testwait::pumpUntil ([&] { return toggle.getToggleState(); }));
    EXPECT_EQ (clicks, 2);

    // The user's click sets the parameter to 0, inside one complete gesture.
    HostRecorder host (rig.hostParameter ("power"));
    // JUCE posts this click as a message instead of running it here, so the toggle changes only
    // once the message loop is pumped.
    toggle.triggerClick();
    ASSERT_TRUE (testwait::pumpUntil ([&] { return !toggle.getToggleState(); }));
    EXPECT_EQ (rig.h.manager.getParameterValue ("power"), 0.0f);
    EXPECT_EQ (host.count (Kind::begin), 1);
    EXPECT_EQ (host.count (Kind::end), 1);
    EXPECT_TRUE (host.valuesInsideUnnestedGestures());
}

//==================================================================================================================
TEST (ComboBoxAttachment, ItemsStandForEvenSharesOfTheRange)
{
    Rig rig;
    juce::ComboBox box;
    // Item IDs start at 1 because JUCE keeps 0 for no selection, while the checks below use
    // indices from 0. The items are added first, so the attachment has something to select when it
    // is made.
    box.addItemList ({"Mode1", "Mode2", "Mode3"}, 1);
    quendrix::ComboBoxAttachment attachment (rig.h.manager, "control_drive_type", box);
    EXPECT_EQ (box.getSelectedItemIndex(), 1);

    HostRecorder host (rig.hostParameter ("control_drive_type"));
    box.setSelectedItemIndex (2, juce::sendNotificationSync);
    // The last of three items stands for the top of the range: index 2 out of 0 to 2 is position
    // 1.0, which is the value 2.
    EXPECT_EQ (rig.h.manager.getParameterValue ("control_drive_type"), 2.0f);
    EXPECT_EQ (host.count (Kind::begin), 1);
    EXPECT_TRUE (host.valuesInsideUnnestedGestures());

    host.clear();
    rig.h.manager.setParameterValue ("control_drive_type", 0.0f);
    EXPECT_EQ (box.getSelectedItemIndex(), 0);
    EXPECT_EQ (host.count (Kind::begin), 0); // following the parameter writes nothing back
    // This is the value set above. An echo from the box would make it 2.
    EXPECT_EQ (host.count (Kind::value), 1);
}

//==================================================================================================================
TEST (LinkedSliderAttachment, SnapsWithTheLinkAndPrintsThroughTheHostParameter)
{
    Rig rig;
    juce::Slider lo, hi;
    quendrix::LinkedSliderAttachment loAttachment (rig.h.manager, "lo_cut", lo);
    quendrix::LinkedSliderAttachment hiAttachment (rig.h.manager, "hi_cut", hi);
    auto& loParameter = rig.hostParameter ("lo_cut");

    lo.setValue (19000.0, juce::sendNotificationSync);
    // Checked before the high cut moves, since the two are linked and a change of one can move the
    // other.
    EXPECT_NEAR (lo.valueToProportionOfLength (lo.getValue()), 0.9, 1e-5);
    hi.setValue (21.0, juce::sendNotificationSync);
    // The high cut has the mirrored limit: 21 Hz lies below a tenth of its travel, so it snaps up
    // to 0.1.
    EXPECT_NEAR (hi.valueToProportionOfLength (hi.getValue()), 0.1, 1e-5);

    // The expected text takes the host's route, from 1000 Hz to a position and then to text, so
    // the slider and the host show the same words for the same value.
    EXPECT_EQ (lo.getTextFromValue (1000.0), loParameter.getText (loParameter.convertTo0to1 (1000.0f), 0));
    EXPECT_EQ (lo.getValueFromText ("inf"), lo.getValue());

    // A typed value outside a drag is one gesture.
    HostRecorder host (loParameter);
    lo.setValue (500.0, juce::sendNotificationSync);
    EXPECT_NEAR (rig.h.manager.getParameterValue ("lo_cut"), 500.0f, 0.5f);
    EXPECT_EQ (host.count (Kind::begin), 1);
    EXPECT_TRUE (host.valuesInsideUnnestedGestures());
}
