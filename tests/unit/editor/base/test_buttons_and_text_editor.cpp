#include "editor/base/ButtonBases.h"
#include "editor/base/TextEditorBase.h"
#include "editor/base/WidgetSupport.h"
#include "support/EditorTestSupport.h"

#include <gtest/gtest.h>

using editor_test::ParameterRig;

namespace
{
/** Channels within one step of each other: what a colour becomes when it is stored premultiplied. */
bool nearlyEqual (juce::Colour a, juce::Colour b, int tolerance = 1)
{
    return std::abs (a.getAlpha() - b.getAlpha()) <= tolerance &&
           std::abs (a.getRed() - b.getRed()) <= tolerance &&
           std::abs (a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

/** The colour halfway between two opaque ones: a one-pixel line drawn half over a pixel. */
juce::Colour halfway (juce::uint32 a, juce::uint32 b)
{
    return juce::Colour (a).interpolatedWith (juce::Colour (b), 0.5f);
}
} // namespace

TEST (ButtonBases, FaceColoursPerPointerState)
{
    // The framework base colour (127, 0, 255): darker by 0.5 divides each channel by 1.5, brighter by 0.5
    // takes 255 - (255 - c) / 1.5, both truncated; the alpha stays.
    struct Case
    {
        bool over, down;
        juce::uint8 r, g, b;
    };

    const Case cases[] = {
        {false, false, 127, 0, 255},
        {true, false, 169, 85, 255},
        {false, true, 84, 0, 170},
        {true, true, 141, 85, 198},
    };

    for (const auto alpha : {1.0f, 0.5f})
    {
        for (const auto& c : cases)
        {
            const auto face = quendrix::buttonFaceColour (
                quendrix::QuendrixLookAndFeel::baseColour().withAlpha (alpha), c.over, c.down);
            EXPECT_EQ (face.getRed(), c.r) << c.over << c.down;
            EXPECT_EQ (face.getGreen(), c.g) << c.over << c.down;
            EXPECT_EQ (face.getBlue(), c.b) << c.over << c.down;
            EXPECT_EQ (face.getFloatAlpha(), juce::Colour().withAlpha (alpha).getFloatAlpha());
        }
    }
}

TEST (ButtonBases, AtRestEachButtonPaintsItsFillColour)
{
    ParameterRig rig;
    juce::Component parent;
    parent.setBounds (0, 0, 200, 100);

    quendrix::ButtonBase plain;
    quendrix::TextButtonBase text ("Save");
    quendrix::ToggleBase toggle (rig.manager, "safety_limiter");

    struct Case
    {
        juce::Button* button;
        int fillId;
        juce::uint32 fill;
    };

    const Case cases[] = {{&plain, quendrix::ButtonBase::fillColourId, 0xFF112233u},
                          {&text, quendrix::TextButtonBase::fillColourId, 0xFF445566u},
                          {&toggle, quendrix::ToggleBase::fillColourId, 0xFF778899u}};

    for (const auto& c : cases)
    {
        parent.addAndMakeVisible (c.button);
        c.button->setBounds (0, 0, 40, 20);
        parent.setColour (c.fillId, juce::Colour (c.fill)); // found through the parent
        const auto image = widget_test::snapshot (*c.button);
        EXPECT_EQ (image.getPixelAt (2, 2).getARGB(), c.fill);
        parent.removeChildComponent (c.button);
    }

    // The text button's text in its own colour.
    text.setBounds (0, 0, 60, 20);
    text.setColour (quendrix::TextButtonBase::textColourId, juce::Colours::white);
    const auto image = widget_test::snapshot (text);
    bool anyText = false;

    for (int x = 0; x < 60; ++x)
        anyText = anyText || image.getPixelAt (x, 10).getBrightness() > 0.9f;

    EXPECT_TRUE (anyText);
}

TEST (ToggleBase, OnPaintsFullAlphaAndOffHalfAlpha)
{
    ParameterRig rig;
    quendrix::ToggleBase toggle (rig.manager, "safety_limiter"); // on by default
    toggle.setBounds (0, 0, 20, 20);
    toggle.setColour (quendrix::ToggleBase::fillColourId, juce::Colour (0xFFC08040u));

    EXPECT_TRUE (toggle.getToggleState());
    EXPECT_EQ (widget_test::snapshot (toggle).getPixelAt (5, 5).getARGB(), 0xFFC08040u);

    rig.manager.setParameterValue ("safety_limiter", 0.0f);
    EXPECT_FALSE (toggle.getToggleState());
    const auto off = widget_test::snapshot (toggle).getPixelAt (5, 5);
    EXPECT_TRUE (nearlyEqual (off, juce::Colour (0xFFC08040u).withAlpha ((juce::uint8)0x80)))
        << off.toString();
}

TEST (ToggleBase, BoundToAParameterOrFreeWithoutOne)
{
    ParameterRig rig;

    quendrix::ToggleBase bound (rig.manager, "control_power");
    EXPECT_TRUE (bound.hasAttachment());
    EXPECT_EQ (bound.getProperties()[quendrix::COMPONENT_ATTACHED_PARAM_ID].toString(), "control_power");
    EXPECT_TRUE (bound.getToggleState());

    bound.triggerClick();
    ASSERT_TRUE (testwait::pumpUntil ([&] { return !bound.getToggleState(); }));
    EXPECT_EQ (rig.value ("control_power"), 0.0f);

    quendrix::ToggleBase free (rig.manager, {});
    EXPECT_FALSE (free.hasAttachment());
    EXPECT_FALSE (free.getProperties().contains (quendrix::COMPONENT_ATTACHED_PARAM_ID));
    free.triggerClick();
    ASSERT_TRUE (testwait::pumpUntil ([&] { return free.getToggleState(); }));
}

TEST (ToggleBase, AClickedToggleIsReleasedOnceItHasBeenPainted)
{
    // JUCE's button holds a triggered click down until it has been painted, then a timer releases it: the
    // toggle paints through the button's paint, so the release happens.
    ParameterRig rig;
    quendrix::ToggleBase toggle (rig.manager, "safety_limiter");
    toggle.setBounds (0, 0, 20, 20);

    toggle.triggerClick();
    ASSERT_TRUE (testwait::pumpUntil ([&] { return toggle.getState() == juce::Button::buttonDown; }));
    widget_test::snapshot (toggle);
    EXPECT_TRUE (testwait::pumpUntil ([&] { return toggle.getState() == juce::Button::buttonNormal; }));
    EXPECT_FALSE (toggle.getToggleState());
}

//==================================================================================================================
TEST (TextEditorBase, AnEmptyUnfocusedEditorShowsItsPlaceholder)
{
    juce::Component parent;
    parent.setBounds (0, 0, 120, 30);
    parent.setColour (quendrix::TextEditorBase::textColourId, juce::Colour (0xFF303030u)); // typed text
    quendrix::TextEditorBase editor;
    parent.addAndMakeVisible (editor);
    editor.setBounds (0, 0, 120, 30);
    parent.setColour (quendrix::TextEditorBase::backgroundColourId, juce::Colours::black);
    editor.setColour (quendrix::TextEditorBase::textColourId, juce::Colours::white); // the placeholder

    auto brightPixels = [&]
    {
        const auto image = widget_test::snapshot (editor);
        int n = 0;

        for (int y = 5; y < 25; ++y)
            for (int x = 5; x < 115; ++x)
                n += image.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;

        return n;
    };

    EXPECT_EQ (brightPixels(), 0);

    // The new placeholder shows at the next paint.
    editor.setPlaceholderText ("preset name");
    EXPECT_EQ (editor.getPlaceholderText(), "preset name");
    EXPECT_GT (brightPixels(), 0);

    // A character typed hides it (the text itself is drawn in the parent's text colour, not white).
    editor.setText ("x", false);
    EXPECT_EQ (brightPixels(), 0);
}

TEST (TextEditorBase, ColoursComeFromTheParentOrItsOwnLookAndFeelWithoutOne)
{
    quendrix::TextEditorBase alone;
    alone.setBounds (0, 0, 60, 20);
    auto image = widget_test::snapshot (alone);
    EXPECT_EQ (image.getPixelAt (30, 10).getARGB(), 0xFF000000u); // the framework's black background
    // The one-pixel outline at 0.5 covers half of the top row.
    EXPECT_TRUE (nearlyEqual (image.getPixelAt (30, 0), halfway (0xFF000000u, 0xFF7F00FFu), 12));

    juce::Component parent;
    parent.setBounds (0, 0, 60, 20);
    parent.setColour (quendrix::TextEditorBase::backgroundColourId, juce::Colour (0xFF102030u));
    parent.setColour (quendrix::TextEditorBase::outlineColourId, juce::Colour (0xFFA0B0C0u));
    parent.setColour (quendrix::TextEditorBase::caretColourId, juce::Colour (0xFF00FF00u));
    parent.addAndMakeVisible (alone);

    image = widget_test::snapshot (alone);
    EXPECT_EQ (image.getPixelAt (30, 10).getARGB(), 0xFF102030u);
    EXPECT_TRUE (nearlyEqual (image.getPixelAt (30, 0), halfway (0xFF102030u, 0xFFA0B0C0u), 12));

    // The editor's own caret colour is taken from the parent when it gets its parent.
    EXPECT_EQ (alone.findColour (juce::CaretComponent::caretColourId), juce::Colour (0xFF00FF00u));
}
