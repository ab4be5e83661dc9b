#include "editor/base/QuendrixLookAndFeel.h"
#include "editor/base/SliderAttachedLabel.h"
#include "editor/base/SliderBases.h"
#include "support/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

using editor_test::ParameterRig;
using widget_test::HostRecorder;
using Kind = widget_test::HostRecorder::Kind;

namespace
{
/** A knob with its label, the way the editor lays them out. */
struct KnobWithLabel
{
    // The label is built from the finished knob, so knob has to stay declared before label:
    // members are initialised in declaration order, not in the order of this list.
    KnobWithLabel (ParameterRig& rig, const juce::String& id,
                   std::function<juce::String (float)> formatter = {})
        : knob (rig.manager, id, "Caption", 0, 500.0f), label (knob, std::move (formatter))
    {
        parent.setBounds (0, 0, 100, 100);
        parent.addAndMakeVisible (knob);
        parent.addAndMakeVisible (label);
        knob.setBounds (0, 0, 40, 40);
        label.setBounds (0, 40, 60, 16);
    }

    // Double-clicks the middle of the 60 x 16 label, hence the point (30, 8) and the click count
    // of 2. The result is null when no editor opened, which the test of the disabled label relies
    // on.
    juce::TextEditor* openEditor()
    {
        label.mouseDoubleClick (widget_test::mouseAt (label, {30, 8}, widget_test::leftButton, {30, 8}, 2));
        return label.getLabel().getCurrentTextEditor();
    }

    /** A key pressed in the editor: JUCE's editor posts Return and Escape to itself, so this waits until the
        label's editor has closed. */
    static void press (juce::TextEditor& editor, int keyCode)
    {
        // The SafePointer turns null when the editor is deleted, which makes it a usable sign of
        // closing. The caller's own pointer or reference dangles after this and must not be used
        // again.
        juce::Component::SafePointer<juce::TextEditor> open (&editor);
        editor.keyPressed (juce::KeyPress (keyCode));
        ASSERT_TRUE (testwait::pumpUntil ([&] { return open == nullptr; })) << "the editor did not close";
    }

    /** Types the text into the open editor (as keys would) and confirms it with Return. */
    void typeAndConfirm (const juce::String& text)
    {
        auto* editor = label.getLabel().getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        // Replaces the whole content, and false suppresses the editor's change notification, so
        // the text can reach the parameter only through the Return that follows.
        editor->setText (text, false);
        press (*editor, juce::KeyPress::returnKey);
    }

    // Destruction runs in reverse: the label goes before the knob it is attached to, and both
    // leave the parent before it is destroyed.
    juce::Component parent;
    quendrix::RotarySliderBase knob;
    quendrix::SliderAttachedLabel label;
};
} // namespace

TEST (SliderAttachedLabel, FollowsItsEmitter)
{
    ParameterRig rig;
    KnobWithLabel k (rig, "control_drive");
    EXPECT_EQ (k.label.getText(), "Caption");

    k.knob.mouseEnter (widget_test::mouseAt (k.knob, {20, 20}));
    EXPECT_EQ (k.label.getText(), "50%");
    k.knob.mouseExit (widget_test::mouseAt (k.knob, {-5, 20}));
    // Leaving the knob does not bring the caption back by itself; the next timer tick does, and it
    // is called here by hand.
    k.knob.timerCallback();
    EXPECT_EQ (k.label.getText(), "Caption");

    // A label made while its control shows its value starts with the value.
    k.knob.mouseEnter (widget_test::mouseAt (k.knob, {20, 20}));
    quendrix::SliderAttachedLabel second (k.knob, {});
    EXPECT_EQ (second.getText(), "50%");
}

TEST (SliderAttachedLabel, EditTextsPerParameterKind)
{
    struct Case
    {
        const char* id;
        float value;
        const char* shown;
        const char* editText;
    };

    // The shown text may be rounded and carry a unit, while the edit text is a bare number at the
    // parameter's own precision: 2500 shows as 2.5khz but is edited as 2500.
    const Case cases[] = {
        {"control_hicut", 2500.0f, "2.5khz", "2500"}, // frequency ranges step by 0: whole hertz
        {"control_hicut", 20000.0f, "20.0khz", "20000"},
        {"control_hicut", 999.0f, "999hz", "999"},
        {"control_gain", -3.2f, "-3.2db", "-3.2"}, // steps of 0.1: one decimal place
        {"input_gain", 6.0f, "+6.0dB", "6.0"},
        {"control_drive", 33.0f, "33%", "33"}, // steps of 1: a whole number
        {"control_release", 100.0f, "100ms", "100"},
        {"mix", 75.0f, "75%", "75"},
    };

    ParameterRig rig;

    for (const auto& c : cases)
    {
        rig.manager.setParameterValue (c.id, c.value);
        KnobWithLabel k (rig, c.id);
        auto* editor = k.openEditor();
        ASSERT_NE (editor, nullptr) << c.id;
        EXPECT_EQ (k.label.getText(), c.shown) << c.id;
        EXPECT_EQ (editor->getText(), c.editText) << c.id << " " << c.value;
        EXPECT_EQ (editor->getHighlightedText(), c.editText) << c.id; // all selected, ready to type over
        // Closes the editor while the label still exists; the next round builds a new label on the
        // same rig.
        KnobWithLabel::press (*editor, juce::KeyPress::escapeKey);
    }

    // A formatter, when given, writes the edit text.
    KnobWithLabel formatted (rig, "control_hicut",
                             [] (float v) { return juce::String (v / 1000.0f, 2) + "k"; });
    // The value is set after the label was made, so the formatter must be run when the editor
    // opens: 2500 / 1000 with two decimals gives 2.50k.
    rig.manager.setParameterValue ("control_hicut", 2500.0f);
    auto* editor = formatted.openEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getText(), "2.50k");
}

TEST (SliderAttachedLabel, OnlyAConfirmedEditIsApplied)
{
    struct Case
    {
        const char* name;
        const char* id;
        float start;
        std::function<void (KnobWithLabel&, juce::TextEditor&)> edit;
        float expected;
        int gestures;
    };

    auto escape = [] (KnobWithLabel&, juce::TextEditor& e)
    { KnobWithLabel::press (e, juce::KeyPress::escapeKey); };
    // Returns a closure holding the bare pointer, which stays valid because the cases pass string
    // literals.
    auto typeThenEscape = [] (const char* text)
    {
        return [text] (KnobWithLabel&, juce::TextEditor& e)
        {
            e.setText (text, false);
            KnobWithLabel::press (e, juce::KeyPress::escapeKey);
        };
    };
    auto confirm = [] (const char* text)
    { return [text] (KnobWithLabel& k, juce::TextEditor&) { k.typeAndConfirm (text); }; };

    // The Escape rows use values that their shown text rounds away: 19960 reads 20.0khz, so
    // applying that text on Escape would move the parameter to 20000. The last three rows are not
    // finite numbers (1e999 overflows a double) and must leave both value and host untouched.
    const Case cases[] = {
        {"Escape on 20.0khz at 20 kHz", "control_hicut", 20000.0f, escape, 20000.0f, 0},
        {"Escape on 20.0khz at 19.96 kHz", "control_hicut", 19960.0f, escape, 19960.0f, 0},
        {"Escape on 1.2khz at 1234 Hz", "control_hicut", 1234.0f, escape, 1234.0f, 0},
        {"Escape after typing", "control_gain", -3.2f, typeThenEscape ("12"), -3.2f, 0},
        {"Return on a typed number", "control_hicut", 1234.0f, confirm ("5000"), 5000.0f, 1},
        {"Return on a typed value text", "control_hicut", 1234.0f, confirm ("2.5khz"), 2500.0f, 1},
        {"Return on a negative gain", "control_gain", 0.0f, confirm ("-7.5"), -7.5f, 1},
        {"Return on nan", "control_gain", -3.2f, confirm ("nan"), -3.2f, 0},
        {"Return on inf", "control_hicut", 1234.0f, confirm ("inf"), 1234.0f, 0},
        {"Return on 1e999", "control_drive", 40.0f, confirm ("1e999"), 40.0f, 0},
    };

    for (const auto& c : cases)
    {
        ParameterRig rig;
        rig.manager.setParameterValue (c.id, c.start);
        // The value is read back because the parameter may store it slightly differently from what
        // was set; rows that expect no change compare with this reading.
        const auto start = rig.value (c.id);
        KnobWithLabel k (rig, c.id);
        // Created after the starting value is set, so that the setup does not count among the
        // recorded events.
        HostRecorder host (rig.hostParameter (c.id));

        auto* editor = k.openEditor();
        ASSERT_NE (editor, nullptr) << c.name;
        c.edit (k, *editor);

        EXPECT_EQ (k.label.getLabel().getCurrentTextEditor(), nullptr) << c.name;
        EXPECT_NEAR (rig.value (c.id), c.expected == c.start ? start : c.expected, 0.05f) << c.name;

        // A confirmed edit must reach the host as one gesture, so the begin events are counted and
        // not just the final value.
        if (c.gestures == 0)
            EXPECT_TRUE (host.events.empty()) << c.name << ": nothing reaches the host";
        else
            EXPECT_EQ (host.count (Kind::begin), c.gestures) << c.name;

        EXPECT_TRUE (host.valuesInsideUnnestedGestures()) << c.name;

        // The label shows the value text again (never the typed text), and the caption at the next tick.
        EXPECT_EQ (k.label.getText(), k.knob.getCurrentText()) << c.name;
        k.knob.timerCallback();
        EXPECT_EQ (k.label.getText(), "Caption") << c.name;
    }
}

TEST (SliderAttachedLabel, AConfirmedValueStaysForTheWholeHoldHoweverLongTheTypingTook)
{
    // The value shows from the double-click on; a typed value confirmed late in the hold that began there
    // still shows for the whole hold from Return, then the caption comes back. (JUCE's timer thread counts a
    // new countdown from its previous wake, so a tick can come a few milliseconds early.)
    using Clock = std::chrono::steady_clock;
    using std::chrono::milliseconds;
    constexpr milliseconds hold{500}, early{30};

    for (const milliseconds typing : {milliseconds (0), milliseconds (350)})
    {
        ParameterRig rig;
        KnobWithLabel k (rig, "control_drive");
        auto* editor = k.openEditor();
        const auto opened = Clock::now();
        ASSERT_NE (editor, nullptr);
        editor->setText ("20", false);
        ASSERT_TRUE (testwait::pumpUntil ([&] { return Clock::now() - opened >= typing; }));

        const auto returnPressed = Clock::now();
        KnobWithLabel::press (*editor, juce::KeyPress::returnKey);
        EXPECT_EQ (rig.value ("control_drive"), 20.0f);
        EXPECT_EQ (k.label.getText(), "20%") << typing.count();

        ASSERT_TRUE (testwait::pumpUntil ([&] { return k.label.getText() == "Caption"; }));
        const auto shown = std::chrono::duration_cast<milliseconds> (Clock::now() - returnPressed);
        EXPECT_GE (shown.count(), (hold - early).count()) << "typing took " << typing.count() << " ms";
    }
}

TEST (SliderAttachedLabel, AValueChangeWhileTheUserTypesWaitsUntilTheEditorCloses)
{
    for (const bool confirmed : {false, true})
    {
        ParameterRig rig;
        rig.manager.setParameterValue ("control_hicut", 1234.0f);
        KnobWithLabel k (rig, "control_hicut");

        auto* editor = k.openEditor();
        ASSERT_NE (editor, nullptr);
        editor->setText ("800", false);

        // Automation arrives: the editor stays open with the typing, the label's text waits.
        rig.manager.setParameterValue ("control_hicut", 3000.0f);
        // Comparing the pointers shows that this is still the same editor, not one closed and
        // opened again by the change.
        ASSERT_EQ (k.label.getLabel().getCurrentTextEditor(), editor);
        EXPECT_EQ (editor->getText(), "800");
        EXPECT_EQ (k.knob.getCurrentText(), "3.0khz");

        if (confirmed)
        {
            k.typeAndConfirm ("800");
            EXPECT_NEAR (rig.value ("control_hicut"), 800.0f, 0.5f); // the user's confirmed value wins
            EXPECT_EQ (k.label.getText(), "800hz");
        }
        else
        {
            // Escape drops the typed 800, so the label catches up with the automated 3000 and not
            // with the 1234 it showed when the editor opened.
            KnobWithLabel::press (*editor, juce::KeyPress::escapeKey);
            EXPECT_NEAR (rig.value ("control_hicut"), 3000.0f,
                         0.5f); // nothing re-applied over the automation
            EXPECT_EQ (k.label.getText(), "3.0khz");
        }
    }
}

TEST (SliderAttachedLabel, ADisabledLabelOpensNoEditorAndDimsItsText)
{
    ParameterRig rig;
    KnobWithLabel k (rig, "control_drive");
    // The true makes the lookup go on through the parents when the label has no colour of its own.
    const auto full = k.label.findColour (quendrix::SliderAttachedLabel::textColourId, true);
    EXPECT_EQ (k.label.getLabel().findColour (juce::Label::textColourId), full);

    // A JUCE component counts as disabled when its parent is, so the label has to react although
    // setEnabled is not called on it.
    k.parent.setEnabled (false);
    EXPECT_EQ (k.label.getLabel().findColour (juce::Label::textColourId), full.withAlpha (0.5f));
    EXPECT_EQ (k.openEditor(), nullptr);

    k.parent.setEnabled (true);
    EXPECT_EQ (k.label.getLabel().findColour (juce::Label::textColourId), full);

    // A colour set on the label reaches its text when it is set, not at the next paint.
    k.label.setColour (quendrix::SliderAttachedLabel::textColourId, juce::Colour (0xFFCD8D7Au));
    EXPECT_EQ (k.label.getLabel().findColour (juce::Label::textColourId), juce::Colour (0xFFCD8D7Au));
    EXPECT_EQ (k.label.getLabel().findColour (juce::CaretComponent::caretColourId),
               juce::Colour (0xFFCD8D7Au));
}

TEST (SliderAttachedLabel, AColourSetLaterOnAnAncestorOrItsLookAndFeelShowsAtTheNextPaint)
{
    // The label's text is drawn in the colour its ID gives when it paints, and an editor opened on it takes
    // that colour; the paint itself sets no colour.
    ParameterRig rig;
    quendrix::QuendrixLookAndFeel lnf;
    juce::Component top;
    top.setLookAndFeel (&lnf);
    top.setBounds (0, 0, 100, 100);
    KnobWithLabel k (rig, "control_drive");
    top.addAndMakeVisible (k.parent);
    const auto id = quendrix::SliderAttachedLabel::textColourId;

    // The colour of the label's most opaque pixel: its text's.
    auto drawn = [&]
    {
        const auto image = widget_test::snapshot (k.label);
        juce::Colour strongest;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > strongest.getAlpha())
                    strongest = image.getPixelAt (x, y);

        return strongest.withAlpha ((juce::uint8)255).getARGB();
    };

    const auto inLabel = [&] { return k.label.getLabel().findColour (juce::Label::textColourId).getARGB(); };

    EXPECT_EQ (drawn(), quendrix::QuendrixLookAndFeel::baseColour().getARGB());

    const auto before = inLabel();
    k.parent.setColour (id, juce::Colour (0xFFE02010u));
    EXPECT_EQ (drawn(), 0xFFE02010u) << "a colour set on the parent";
    EXPECT_EQ (inLabel(), before) << "painting set a colour";

    k.parent.removeColour (id);
    lnf.setColour (id, juce::Colour (0xFF10C040u));
    EXPECT_EQ (drawn(), 0xFF10C040u) << "a colour changed on the look-and-feel";

    // An editor opened now types and shows its caret in that colour.
    auto* editor = k.openEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->findColour (juce::TextEditor::textColourId).getARGB(), 0xFF10C040u);
    EXPECT_EQ (editor->findColour (juce::CaretComponent::caretColourId).getARGB(), 0xFF10C040u);
    KnobWithLabel::press (*editor, juce::KeyPress::escapeKey);

    // Dimmed as before while disabled.
    top.setEnabled (false);
    const auto dimmed = widget_test::snapshot (k.label);
    top.setEnabled (true);
    EXPECT_EQ (drawn(), 0xFF10C040u);
    int strongestDimmed = 0;

    for (int y = 0; y < dimmed.getHeight(); ++y)
        for (int x = 0; x < dimmed.getWidth(); ++x)
            strongestDimmed = juce::jmax (strongestDimmed, (int)dimmed.getPixelAt (x, y).getAlpha());

    EXPECT_NEAR (strongestDimmed, 64, 2) << "the label's half alpha, and JUCE's half again";

    top.setLookAndFeel (nullptr);
}
