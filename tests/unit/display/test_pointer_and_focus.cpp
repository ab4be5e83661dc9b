#include "editor/base/ButtonBases.h"
#include "editor/base/HelpTextComponent.h"
#include "editor/base/QuendrixLookAndFeel.h"
#include "editor/base/SliderAttachedLabel.h"
#include "editor/base/SliderBases.h"
#include "editor/base/TextEditorBase.h"
#include "editor/base/ViewportBase.h"
#include "support/EditorTestSupport.h"
#include "support/OnScreen.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <memory>

using editor_test::ParameterRig;

namespace
{
/** A window of its own on the display in the framework's colours (as an editor would set its own), and a
    pointer that the test moves and presses inside it (as the window system would report it). */
class OnScreen : public on_screen::WindowTest<quendrix::QuendrixLookAndFeel>
{
protected:
    OnScreen() : WindowTest (300, 240) {}

    void pointerOver (juce::Component& c, juce::ModifierKeys mods = {})
    {
        pointerAt (window.getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat(), mods);
    }
};

juce::Colour centrePixel (juce::Component& c)
{
    return widget_test::snapshot (c).getPixelAt (c.getWidth() / 2, c.getHeight() / 2);
}

juce::uint32 rgb (juce::Colour c)
{
    return c.getARGB() & 0x00FFFFFFu;
}
} // namespace

//==================================================================================================================
TEST_F (OnScreen, ButtonFacesFollowThePointer)
{
    quendrix::ButtonBase button;
    window.addAndMakeVisible (button);
    button.setBounds (10, 10, 40, 20);

    // The framework base colour (127, 0, 255) at rest, brightened under the pointer, darkened and then
    // brightened while pressed there.
    EXPECT_EQ (rgb (centrePixel (button)), 0x7F00FFu);
    pointerOver (button);
    ASSERT_TRUE (button.isMouseOver());
    EXPECT_EQ (rgb (centrePixel (button)), 0xA955FFu); // 169, 85, 255
    pointerOver (button, widget_test::leftButton);
    ASSERT_TRUE (button.isMouseButtonDown());
    EXPECT_EQ (rgb (centrePixel (button)), 0x8D55C6u); // 141, 85, 198
    pointerOver (button);
    pointerAt ({250.0f, 200.0f});
    EXPECT_EQ (rgb (centrePixel (button)), 0x7F00FFu);
}

TEST_F (OnScreen, AToggleBrightensUnderThePointerButDoesNotDarkenWhenPressed)
{
    ParameterRig rig;
    quendrix::ToggleBase toggle (rig.manager, {});
    window.addAndMakeVisible (toggle);
    toggle.setBounds (10, 10, 20, 20);
    toggle.setColour (quendrix::ToggleBase::fillColourId, juce::Colour (0xFF7F00FFu));

    const auto offAtRest = centrePixel (toggle);
    pointerOver (toggle);
    const auto offHovered = centrePixel (toggle);
    EXPECT_GT (offHovered.getGreen(), offAtRest.getGreen());
    EXPECT_EQ (offHovered.getAlpha(), offAtRest.getAlpha()); // still half alpha: it is off

    pointerOver (toggle, widget_test::leftButton);
    EXPECT_EQ (centrePixel (toggle), offHovered); // pressing changes nothing
}

//==================================================================================================================
TEST_F (OnScreen, HoveringAKnobShowsItsValueAndLeavingBringsTheCaptionBack)
{
    ParameterRig rig;
    quendrix::RotarySliderBase knob (rig.manager, "control_drive", "Drive", 0, 500.0f);
    quendrix::SliderAttachedLabel label (knob, {});
    window.addAndMakeVisible (knob);
    window.addAndMakeVisible (label);
    knob.setBounds (10, 10, 40, 40);
    label.setBounds (10, 50, 60, 16);

    pointerOver (knob);
    EXPECT_EQ (label.getText(), "50%");
    pointerAt ({250.0f, 200.0f});
    EXPECT_EQ (label.getText(), "50%"); // not at once
    EXPECT_TRUE (testwait::pumpUntil ([&] { return label.getText() == "Drive"; }));

    // Disabled under the pointer and then left: the caption comes back as well.
    pointerOver (knob);
    ASSERT_EQ (label.getText(), "50%");
    knob.setEnabled (false);
    pointerAt ({250.0f, 200.0f});
    EXPECT_TRUE (testwait::pumpUntil ([&] { return label.getText() == "Drive"; }));
}

TEST_F (OnScreen, ATypedValueIsAppliedWhenTheEditorLosesTheFocus)
{
    ParameterRig rig;
    rig.manager.setParameterValue ("control_hicut", 1234.0f);
    quendrix::RotarySliderBase knob (rig.manager, "control_hicut", "HiCut", 0, 500.0f);
    quendrix::SliderAttachedLabel label (knob, {});
    juce::TextEditor elsewhere;
    window.addAndMakeVisible (knob);
    window.addAndMakeVisible (label);
    window.addAndMakeVisible (elsewhere);
    knob.setBounds (10, 10, 40, 40);
    label.setBounds (10, 50, 60, 16);
    elsewhere.setBounds (100, 10, 100, 20);

    label.mouseDoubleClick (widget_test::mouseAt (label, {30, 8}, widget_test::leftButton, {30, 8}, 2));
    auto* editor = label.getLabel().getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (focus (*editor));
    editor->insertTextAtCaret ("5000"); // typed over the selected text
    EXPECT_EQ (editor->getText(), "5000");
    EXPECT_NEAR (rig.value ("control_hicut"), 1234.0f, 0.5f);

    ASSERT_TRUE (focus (elsewhere));
    EXPECT_TRUE (testwait::pumpUntil ([&] { return label.getLabel().getCurrentTextEditor() == nullptr; }));
    EXPECT_NEAR (rig.value ("control_hicut"), 5000.0f, 0.5f);
    EXPECT_EQ (label.getText(), "5.0khz");
}

TEST_F (OnScreen, ThePlaceholderHidesWhileTheEditorHasTheFocus)
{
    window.setColour (quendrix::TextEditorBase::backgroundColourId, juce::Colours::black);
    window.setColour (quendrix::TextEditorBase::caretColourId,
                      juce::Colours::black); // only the placeholder is bright
    quendrix::TextEditorBase editor;
    juce::TextEditor elsewhere;
    window.addAndMakeVisible (editor);
    window.addAndMakeVisible (elsewhere);
    editor.setBounds (10, 10, 150, 30);
    elsewhere.setBounds (10, 60, 100, 20);
    editor.setColour (quendrix::TextEditorBase::textColourId, juce::Colours::white);
    editor.setPlaceholderText ("preset name");

    auto brightPixels = [&]
    {
        const auto image = widget_test::snapshot (editor);
        int n = 0;

        for (int y = 5; y < 25; ++y)
            for (int x = 5; x < 145; ++x)
                n += image.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;

        return n;
    };

    EXPECT_GT (brightPixels(), 0);
    ASSERT_TRUE (focus (editor));
    EXPECT_EQ (brightPixels(), 0);
    ASSERT_TRUE (focus (elsewhere));
    EXPECT_GT (brightPixels(), 0);
}

//==================================================================================================================
TEST_F (OnScreen, TheOverlayBarFadesWhenThePointerLeavesTheViewportOnly)
{
    quendrix::ViewportBase viewport ({});
    juce::Component content, row;
    content.setSize (100, 600);
    content.addAndMakeVisible (row);
    row.setBounds (0, 0, 100, 30);
    viewport.setViewedComponent (&content, false);
    window.addAndMakeVisible (viewport);
    viewport.setBounds (10, 10, 100, 200);
    auto& bar = viewport.getOverlayBar (true);

    EXPECT_FALSE (bar.isVisible());
    pointerAt ({50.0f, 100.0f}); // into the viewport
    ASSERT_TRUE (bar.isVisible());
    EXPECT_EQ (bar.getAlpha(), 1.0f);

    // Onto a row and onto the bar itself: still inside, no fade.
    pointerOver (row);
    EXPECT_TRUE (bar.isVisible());
    pointerAt ({102.0f, 100.0f});
    EXPECT_TRUE (bar.isVisible());

    // Out of the viewport: the bar goes and a copy of it fades out, then that goes too.
    pointerAt ({250.0f, 100.0f});
    EXPECT_FALSE (bar.isVisible());
    const auto childrenWithFade = viewport.getNumChildComponents();
    EXPECT_TRUE (testwait::pumpUntil ([&] { return viewport.getNumChildComponents() < childrenWithFade; }));

    // Coming back during a fade shows the bar at once, at full alpha.
    pointerAt ({50.0f, 100.0f});
    pointerAt ({250.0f, 100.0f});
    pointerAt ({50.0f, 100.0f});
    EXPECT_TRUE (bar.isVisible());
    EXPECT_EQ (bar.getAlpha(), 1.0f);

    // The horizontal bar never shows.
    EXPECT_FALSE (viewport.getOverlayBar (false).isVisible());
}

//==================================================================================================================
TEST_F (OnScreen, HelpTextFollowsThePointerAndLetsGoOfWhatItListenedTo)
{
    juce::Component panel;
    auto knob = std::make_unique<juce::Component>();
    juce::Component plain;
    panel.setHelpText ("the panel");
    knob->setHelpText ("a knob");
    window.addAndMakeVisible (panel);
    panel.setBounds (0, 0, 200, 100);
    panel.addAndMakeVisible (*knob);
    panel.addAndMakeVisible (plain);
    knob->setBounds (10, 10, 40, 40);
    plain.setBounds (60, 10, 40, 40);

    auto help = std::make_unique<quendrix::HelpTextComponent> ("Hover a control");
    help->listenTo (panel);

    pointerOver (*knob);
    EXPECT_EQ (help->getCurrentText(), "a knob");
    pointerOver (plain);
    EXPECT_EQ (help->getCurrentText(), "the panel");
    pointerOver (*knob);
    EXPECT_EQ (help->getHoveredComponent(), knob.get());

    // The hovered component goes: the display holds no dangling pointer to it.
    knob.reset();
    EXPECT_EQ (help->getHoveredComponent(), nullptr);

    // The display goes: the panel and its children go on without calling it.
    help.reset();
    pointerOver (plain);
    pointerOver (panel);
    SUCCEED();
}
