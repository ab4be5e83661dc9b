/*
 * Compares the skin's colours and typefaces with literal expected values. The colour tests ask a
 * look-and-feel for a colour by id, first straight and then through components, so they cover the
 * table and the lookup that climbs from a widget to it. The typeface tests start at the embedded
 * bytes, go on to the shared typeface object and the conversion from points to pixel height, and
 * end with text drawn into an image. Each test builds its own objects, so the order in which they
 * run does not matter.
 */
#include "editor/base/ColourIds.h"
#include "editor/skin/Palette.h"
#include "editor/skin/SkinLookAndFeel.h"
#include "resources/EmbeddedResources.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
namespace ids = quendrix::colour_ids;
namespace skin = quendrix::colour_ids::skin;
} // namespace

// Both look-and-feel classes must answer with the same skin colours, so every case is asked of
// each. The expected values carry the alpha in the top byte: 0.75 of 255 is 191, which is 0xBF,
// and 0.5 gives 128, which is 0x80.
TEST (SkinLookAndFeel, SetsTheSkinColoursOverTheFrameworkTable)
{
    struct Case
    {
        const char* name;
        int id;
        juce::uint32 colour;
    };

    // "#FFC1C1C1" is the skin's light grey, "#FF2B252D" its panel colour; with alpha 0.75 the stored alpha is
    // 191, with 0.5 it is 128.
    const Case cases[] = {
        {"resize corner", ids::ResizeCorner::fillColourId, 0xFF5E5E5Eu},
        {"bypass veil", ids::BypassComponent::backgroundColourId, 0xBF2B252Du},
        {"bypass text", ids::BypassComponent::textColourId, 0xFFC1C1C1u},
        {"preset combo line", skin::PresetCombo::lineColourId, 0xFFC1C1C1u},
        {"preset combo text", skin::PresetCombo::textColourId, 0xFFC1C1C1u},
        {"preset window background", skin::PresetWindow::backgroundColourId, 0xFF2B252Du},
        {"preset window line", skin::PresetWindow::lineColourId, 0xFFC1C1C1u},
        {"list entry text", skin::ListEntryComponent::textColourId, 0xFFC1C1C1u},
        {"scroll-bar thumb", ids::ScrollbarBase::thumbColourId, 0xFFC1C1C1u},
        {"save veil", skin::SaveComponent::veilColourId, 0xBF2B252Du},
        {"save panel", skin::SaveComponent::panelColourId, 0xFF2B252Du},
        {"save outline", skin::SaveComponent::outlineColourId, 0xFFC1C1C1u},
        {"knob", skin::RotarySlider::knobColourId, 0xFFC1C1C1u},
        {"fader track", skin::VerticalSlider::trackColourId, 0x80C1C1C1u},
        {"fader value", skin::VerticalSlider::valueColourId, 0xFFC1C1C1u},
        {"switch off", skin::BypassToggleButton::offColourId, 0x80C1C1C1u},
        {"switch on", skin::BypassToggleButton::onColourId, 0xFFC1C1C1u},
        {"icon toggle", skin::IconToggle::iconColourId, 0xFFC1C1C1u},
        {"icon button", skin::IconButton::iconColourId, 0xFFC1C1C1u},
        {"text button outline", skin::TextButton::outlineColourId, 0xFFC1C1C1u},
        {"text button text", skin::TextButton::textColourId, 0xFFC1C1C1u},
        {"text editor outline", skin::TextEditor::outlineColourId, 0xFFC1C1C1u},
        {"text editor highlight", skin::TextEditor::highlightColourId, 0x80C1C1C1u},
        {"text editor text", skin::TextEditor::textColourId, 0xFFC1C1C1u},
        {"text editor highlighted text", skin::TextEditor::highlightedTextColourId,
         0xFFC6C6C6u}, // brighter 0.1
        {"text editor caret", skin::TextEditor::caretColourId, 0xFFC1C1C1u},
    };

    // All three are used as constructed, so the colours found are those their constructors set.
    // The framework's own object is the reference for the ids that the skin must leave alone.
    kelvrofx::KelvrofxLookAndFeel lnf;
    PluginLookAndFeel plugin;
    quendrix::QuendrixLookAndFeel framework;

    for (const auto& c : cases)
    {
        EXPECT_EQ (lnf.findColour (c.id).getARGB(), c.colour) << c.name;
        EXPECT_EQ (plugin.findColour (c.id).getARGB(), c.colour) << c.name;
    }

    // The framework's other defaults stay.
    for (const int id :
         {ids::RotarySliderBase::arcColourId, ids::MonoMeterBase::clipColourId,
          ids::PresetWindowBase::backgroundColourId, ids::TextEditorBase::highlightedTextColourId})
        EXPECT_EQ (lnf.findColour (id), framework.findColour (id)) << std::hex << (juce::uint32)id;

    // The colours the editor sets per widget are not the skin's to give.
    for (const int id : {skin::GainReductionMeter::activeColourId, skin::ThreeStateButton::dotColourId})
        EXPECT_FALSE (lnf.isColourSpecified (id)) << std::hex << (juce::uint32)id;
}

// With its second argument true, findColour looks at the component's own colours first, then
// climbs through the parents, and ends at the look-and-feel. The two siblings share all of that
// path except the first step.
TEST (SkinLookAndFeel, AColourSetOnAComponentOverridesItForThatComponentOnly)
{
    PluginLookAndFeel lnf;
    juce::Component editor, first, second;
    editor.setLookAndFeel (&lnf);
    // The children need not be visible: the lookup uses only the parent link.
    editor.addChildComponent (first);
    editor.addChildComponent (second);

    first.setColour (skin::RotarySlider::knobColourId, juce::Colour (0xFFCD8D7Au));
    EXPECT_EQ (first.findColour (skin::RotarySlider::knobColourId, true).getARGB(), 0xFFCD8D7Au);
    EXPECT_EQ (second.findColour (skin::RotarySlider::knobColourId, true).getARGB(), 0xFFC1C1C1u);

    // The components only borrow the look-and-feel, so the links are undone while everything still
    // exists.
    editor.removeAllChildren();
    editor.setLookAndFeel (nullptr);
}

TEST (Palette, SectionColours)
{
    struct Case
    {
        juce::Colour colour;
        const char* text;
    };

    const Case cases[] = {
        {kelvrofx::backgroundColour, "#FF282828"},  {kelvrofx::controlColour, "#FFCD8D7A"},
        {kelvrofx::controlLineColour, "#FF684338"}, {kelvrofx::thickenColour, "#FFDBCC95"},
        {kelvrofx::thickenLineColour, "#FF867D59"}, {kelvrofx::flavourColour, "#FFC3E2C2"},
        {kelvrofx::flavourLineColour, "#FF627961"}, {kelvrofx::outputColour, "#FF7A82CD"},
    };

    // substring (1) drops the "#", and fromString reads the eight hex digits left as ARGB:
    // "#FF684338" becomes 0xFF684338.
    for (const auto& c : cases)
        EXPECT_EQ (c.colour, juce::Colour::fromString (juce::String (c.text).substring (1))) << c.text;

    // All four channels must be zero. A colour such as 0x00FFFFFF is just as invisible but
    // compares unequal to this one.
    EXPECT_EQ (kelvrofx::transparentColour.getARGB(), 0u);
    // Compared by characters, since equal string literals may have different addresses.
    EXPECT_STREQ (kelvrofx::COMPONENT_ATTACHED_PARAM_ID, "COMPONENT_ATTACHED_PARAM_ID");
}

//==================================================================================================================
TEST (Typefaces, TheEmbeddedFontsAreTrueTypeFiles)
{
    struct Case
    {
        const char* name;
        const unsigned char* data;
        std::size_t size;
        const char* family;
    };

    const Case cases[] = {
        {"ABeeZee", tarvolen::resources::ABeeZeeRegular_ttf, tarvolen::resources::ABeeZeeRegular_ttfSize,
         "ABeeZee"},
        {"Pixelify Sans", tarvolen::resources::PixelifySansRegular_ttf,
         tarvolen::resources::PixelifySansRegular_ttfSize, "Pixelify Sans"},
    };

    for (const auto& c : cases)
    {
        // The size comes first because the next check reads four bytes from the data. ASSERT
        // leaves the whole test, so a font that is too small also ends the remaining cases.
        ASSERT_GT (c.size, 1000u) << c.name;
        // A TrueType file (version 1.0), not a WOFF ("wOFF").
        EXPECT_EQ (juce::ByteOrder::bigEndianInt (c.data), 0x00010000u) << c.name;

        // The bytes are handed over as they are, without installing a font. Data that cannot be
        // parsed gives no typeface, which has to be ruled out before the calls on it below.
        auto typeface = juce::Typeface::createSystemTypefaceFor (c.data, c.size);
        ASSERT_NE (typeface, nullptr) << c.name;
        EXPECT_EQ (typeface->getName(), c.family) << c.name;
        EXPECT_GT (typeface->getStringWidth ("Tarvolen"), 0.0f) << c.name;
    }
}

TEST (Typefaces, TheSkinTypefaceIsMadeOnceAndSizedInPoints)
{
    const auto typeface = kelvrofx::getSkinTypeface();
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), "ABeeZee");
    // Compares object addresses, not names: a second typeface loaded from the same bytes would
    // have the same name and still fail here.
    EXPECT_EQ (kelvrofx::getSkinTypeface().get(), typeface.get()); // one object for every font

    // Heights are given in points: a pixel height of the points over the typeface's factor (0.778342 for
    // ABeeZee: 20 points are 25.7 pixels).
    const auto factor = typeface->getHeightToPointsFactor();
    EXPECT_NEAR (factor, 0.778342f, 1e-5f);

    // For example 10 points are 10 / 0.778342 = 12.85 pixels and 14 points are 17.99.
    for (const float points : {10.0f, 11.0f, 12.0f, 14.0f, 20.0f})
    {
        const auto font = kelvrofx::getSkinFont (points);
        EXPECT_EQ (font.getTypefacePtr().get(), typeface.get()) << points;
        EXPECT_NEAR (font.getHeight(), points / factor, 1e-3f) << points;
        // Catches points passed on unconverted as the pixel height.
        EXPECT_NE (font.getHeight(), points) << points;
    }

    // A literal check that does not depend on the factor read above: 20 / 0.778342 = 25.696.
    EXPECT_NEAR (kelvrofx::getSkinFont (20.0f).getHeight(), 25.7f, 0.01f);
}

TEST (Typefaces, TextDrawnWithTheSkinFontHasInk)
{
    // The last argument clears the image, so any alpha found later comes from the text.
    juce::Image image (juce::Image::ARGB, 120, 40, true);
    {
        // The inner scope ends the Graphics object before the pixels are read, so that the drawing
        // is complete by then.
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (kelvrofx::getSkinFont (20.0f));
        g.drawText ("abc", image.getBounds(), juce::Justification::centred);
    }

    int ink = 0;

    // Counts pixels more than half covered. The limit of 50 out of 4800 is low on purpose: it
    // tells text from nothing without depending on how the glyphs are rasterised.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ink += image.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;

    EXPECT_GT (ink, 50);
}
