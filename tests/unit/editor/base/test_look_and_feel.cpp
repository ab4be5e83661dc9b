/*
 * Checks the editor's base widgets from outside: the numbers and default values of their colours,
 * how a colour is looked up through parents, and how overlay scroll bars, the resize corner and
 * the help line behave. Each test builds its own components on the stack, sets bounds and ranges,
 * then reads getters or single pixels of a painted snapshot. Mouse events are made by hand and
 * passed straight to the widgets' handlers, so no real pointer is involved. The only shared data
 * is the constant table of colour IDs, read by the first test. Where objects point at each other,
 * a test unhooks them before the locals go out of scope.
 */
#include "editor/base/ButtonBases.h"
#include "editor/base/ColourIds.h"
#include "editor/base/HelpTextComponent.h"
#include "editor/base/MeterBases.h"
#include "editor/base/QuendrixLookAndFeel.h"
#include "editor/base/ResizeCorner.h"
#include "editor/base/SliderAttachedLabel.h"
#include "editor/base/SliderBases.h"
#include "editor/base/TextEditorBase.h"
#include "editor/base/ViewportBase.h"
#include "support/WidgetTestSupport.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
namespace ids = quendrix::colour_ids;

/** Every colour ID of the editor's widgets with the value it must have: colours are set and found by these
    numbers, so each must stay what it is and none may equal another. */
struct NamedId
{
    // Used only in failure messages, to tell which row is wrong.
    const char* name;
    // Signed, as JUCE's colour calls take an int; an ID from 0x80000000 up is therefore negative
    // here.
    int id;
    // The same 32 bits unsigned, written out as a literal so that a changed constant shows up as a
    // mismatch instead of changing the expectation with it.
    juce::uint32 value;
};

// Rows come in three groups: IDs declared in the widget classes, IDs of the framework kept in the
// colour_ids namespace, and those of the skin. A new ID needs a row here, as the test below sees
// only what this table lists.
const NamedId everyId[] = {
    {"ScrollbarBase::thumb", quendrix::ScrollbarBase::thumbColourId, 0x74BD3750u},
    {"VerticalSliderBase::track", quendrix::VerticalSliderBase::trackColourId, 0x2F8AE6B7u},
    {"VerticalSliderBase::fill", quendrix::VerticalSliderBase::fillColourId, 0xF564F344u},
    {"HorizontalSliderBase::track", quendrix::HorizontalSliderBase::trackColourId, 0xACF87A8Du},
    {"HorizontalSliderBase::fill", quendrix::HorizontalSliderBase::fillColourId, 0x6D98D86Au},
    {"RotarySliderBase::body", quendrix::RotarySliderBase::bodyColourId, 0x2FECE9FAu},
    {"RotarySliderBase::arc", quendrix::RotarySliderBase::arcColourId, 0xFEB8EFBDu},
    {"SliderAttachedLabel::text", quendrix::SliderAttachedLabel::textColourId, 0x6A611621u},
    {"ButtonBase::fill", quendrix::ButtonBase::fillColourId, 0x410B0645u},
    {"TextButtonBase::fill", quendrix::TextButtonBase::fillColourId, 0x05BC3708u},
    {"TextButtonBase::text", quendrix::TextButtonBase::textColourId, 0x41AA036Au},
    {"ToggleBase::fill", quendrix::ToggleBase::fillColourId, 0xD3032A81u},
    {"TextEditorBase::background", quendrix::TextEditorBase::backgroundColourId, 0xB9ADAE9Fu},
    {"TextEditorBase::outline", quendrix::TextEditorBase::outlineColourId, 0x21E75F82u},
    {"TextEditorBase::text", quendrix::TextEditorBase::textColourId, 0xC6414CCEu},
    {"TextEditorBase::highlightedText", quendrix::TextEditorBase::highlightedTextColourId, 0x0A75097Bu},
    {"TextEditorBase::highlight", quendrix::TextEditorBase::highlightColourId, 0x618D69CCu},
    {"TextEditorBase::caret", quendrix::TextEditorBase::caretColourId, 0x2ED28606u},
    {"MonoMeterBase::background", quendrix::MonoMeterBase::backgroundColourId, 0x5D3423F4u},
    {"MonoMeterBase::level", quendrix::MonoMeterBase::levelColourId, 0xD74A2E06u},
    {"MonoMeterBase::peak", quendrix::MonoMeterBase::peakColourId, 0xCC1E22DDu},
    {"MonoMeterBase::clip", quendrix::MonoMeterBase::clipColourId, 0x402B5A7Au},
    {"GainReductionMeterBase::background", quendrix::GainReductionMeterBase::backgroundColourId, 0xEE014155u},
    {"GainReductionMeterBase::active", quendrix::GainReductionMeterBase::activeColourId, 0x85C95D72u},
    {"ResizeCorner::fill", quendrix::ResizeCorner::fillColourId, 0x2197AFD9u},
    {"HelpTextComponent::text", quendrix::HelpTextComponent::textColourId, 0x4CDCC0FFu},
    {"PresetWindowBase::background", ids::PresetWindowBase::backgroundColourId, 0xCAE96B23u},
    {"PresetWindowBase::panel", ids::PresetWindowBase::panelColourId, 0xFBEFFED0u},
    {"PresetWindowBase::outline", ids::PresetWindowBase::outlineColourId, 0x149E3B92u},
    {"PresetComboBase::background", ids::PresetComboBase::backgroundColourId, 0x64E7BD82u},
    {"PresetComboBase::outline", ids::PresetComboBase::outlineColourId, 0x6829F428u},
    {"BypassComponent::background", ids::BypassComponent::backgroundColourId, 0x839FF899u},
    {"BypassComponent::text", ids::BypassComponent::textColourId, 0xCE29A27Fu},
    {"skin RotarySlider::knob", ids::skin::RotarySlider::knobColourId, 0x709A3DB6u},
    {"skin VerticalSlider::track", ids::skin::VerticalSlider::trackColourId, 0x1A660848u},
    {"skin VerticalSlider::value", ids::skin::VerticalSlider::valueColourId, 0xA0840F93u},
    {"skin GainReductionMeter::background", ids::skin::GainReductionMeter::backgroundColourId, 0x329B0C5Eu},
    {"skin GainReductionMeter::active", ids::skin::GainReductionMeter::activeColourId, 0x8E6C1BE1u},
    {"skin ThreeStateButton::dot", ids::skin::ThreeStateButton::dotColourId, 0x0A516E5Eu},
    {"skin ThreeStateButton::selected", ids::skin::ThreeStateButton::selectedColourId, 0x61620DE1u},
    {"skin TextButton::outline", ids::skin::TextButton::outlineColourId, 0xB825686Fu},
    {"skin TextButton::text", ids::skin::TextButton::textColourId, 0x0F2F3D09u},
    {"skin IconButton::icon", ids::skin::IconButton::iconColourId, 0x4857C639u},
    {"skin IconToggle::icon", ids::skin::IconToggle::iconColourId, 0xB1896891u},
    {"skin BypassToggleButton::on", ids::skin::BypassToggleButton::onColourId, 0x3B49B123u},
    {"skin BypassToggleButton::off", ids::skin::BypassToggleButton::offColourId, 0x35EAF28Eu},
    {"skin PresetCombo::line", ids::skin::PresetCombo::lineColourId, 0xCA184D51u},
    {"skin PresetCombo::text", ids::skin::PresetCombo::textColourId, 0x4E2415B7u},
    {"skin PresetWindow::background", ids::skin::PresetWindow::backgroundColourId, 0xE71A013Cu},
    {"skin PresetWindow::line", ids::skin::PresetWindow::lineColourId, 0x88C0EDF7u},
    {"skin ListEntryComponent::text", ids::skin::ListEntryComponent::textColourId, 0x32EB5EC9u},
    {"skin SaveComponent::veil", ids::skin::SaveComponent::veilColourId, 0x645BBFBBu},
    {"skin SaveComponent::panel", ids::skin::SaveComponent::panelColourId, 0xB4F2A108u},
    {"skin SaveComponent::outline", ids::skin::SaveComponent::outlineColourId, 0xF0E06D6Au},
    {"skin TextEditor::outline", ids::skin::TextEditor::outlineColourId, 0x12DBCEB9u},
    {"skin TextEditor::highlight", ids::skin::TextEditor::highlightColourId, 0xB92E4ECBu},
    {"skin TextEditor::text", ids::skin::TextEditor::textColourId, 0x950D3EE7u},
    {"skin TextEditor::highlightedText", ids::skin::TextEditor::highlightedTextColourId, 0x3FBBE50Cu},
    {"skin TextEditor::caret", ids::skin::TextEditor::caretColourId, 0x4A95EBE1u},
};
} // namespace

// Comparing unsigned matters for the upper half of the range: 0xF564F344 is a negative int, and
// the cast brings back the same bits. The checks are EXPECTs, so one run reports each bad row
// instead of stopping at the first.
TEST (ColourIds, EveryIdHasItsFixedValueAndNoneRepeats)
{
    // Holds the values of the rows already visited.
    std::set<juce::uint32> seen;

    for (const auto& n : everyId)
    {
        EXPECT_EQ ((juce::uint32)n.id, n.value) << n.name;
        // insert() gives false in its second member when the value is already in the set, so the
        // later of two equal rows is the one named. Since the line above ties each ID to its
        // value, distinct values mean distinct IDs.
        EXPECT_TRUE (seen.insert (n.value).second) << n.name << " repeats another ID";

        // Apart from JUCE's own numbering (0x10xxxxx), which a widget's base class may also read.
        EXPECT_FALSE ((n.value & 0xFFF00000u) == 0x01000000u) << n.name;
    }
}

// Covers the framework's IDs; the skin's rows of the table above are left out. The expected
// colours are literal ARGB numbers, so the arithmetic that derives them is tested too: 25 % alpha
// is 63.75, rounded to 0x40. Brighter by 0.25 scales each channel's distance to 255 by 1 / 1.25 =
// 0.8, so red 127 becomes 255 - 102.4, cut to 152 (0x98), and green 0 becomes 51 (0x33).
TEST (QuendrixLookAndFeel, GivesEveryFrameworkIdItsDefault)
{
    const auto base = juce::Colour (0xFF7F00FFu);
    const auto black = juce::Colour (0xFF000000u);

    struct Case
    {
        int id;
        juce::uint32 colour;
    };

    // B is the framework base colour 0xFF7F00FF, K opaque black.
    const Case cases[] = {
        {quendrix::ScrollbarBase::thumbColourId, 0xFF7F00FFu},
        {quendrix::VerticalSliderBase::trackColourId, 0x407F00FFu}, // B at 25 %
        {quendrix::VerticalSliderBase::fillColourId, 0xFF7F00FFu},
        {quendrix::HorizontalSliderBase::trackColourId, 0x407F00FFu},
        {quendrix::HorizontalSliderBase::fillColourId, 0xFF7F00FFu},
        {quendrix::RotarySliderBase::bodyColourId, 0x407F00FFu},
        {quendrix::RotarySliderBase::arcColourId, 0xFF7F00FFu},
        {quendrix::SliderAttachedLabel::textColourId, 0xFF7F00FFu},
        {quendrix::ButtonBase::fillColourId, 0xFF7F00FFu},
        {quendrix::TextButtonBase::fillColourId, 0xFF7F00FFu},
        {quendrix::TextButtonBase::textColourId, 0xFF000000u},
        {quendrix::ToggleBase::fillColourId, 0xFF7F00FFu},
        {quendrix::TextEditorBase::backgroundColourId, 0xFF000000u},
        {quendrix::TextEditorBase::outlineColourId, 0xFF7F00FFu},
        {quendrix::TextEditorBase::textColourId, 0xFF7F00FFu},
        {quendrix::TextEditorBase::highlightedTextColourId, 0xFF9833FFu}, // B brighter 0.25
        {quendrix::TextEditorBase::highlightColourId, 0x807F00FFu},       // B at 50 %
        {quendrix::TextEditorBase::caretColourId, 0xFF7F00FFu},
        {quendrix::MonoMeterBase::backgroundColourId, 0x407F00FFu},
        {quendrix::MonoMeterBase::levelColourId, 0xFF7F00FFu},
        {quendrix::MonoMeterBase::peakColourId, 0xFF7F00FFu},
        {quendrix::MonoMeterBase::clipColourId, 0xFFB56DFFu}, // B brighter 0.75
        {quendrix::GainReductionMeterBase::backgroundColourId, 0xFF000000u},
        {quendrix::GainReductionMeterBase::activeColourId, 0xFF7F00FFu},
        {quendrix::ResizeCorner::fillColourId, 0xFF7F00FFu},
        {quendrix::HelpTextComponent::textColourId, 0xFF7F00FFu},
        {ids::PresetWindowBase::backgroundColourId, 0x00000000u}, // transparent
        {ids::PresetWindowBase::panelColourId, 0xFF000000u},
        {ids::PresetWindowBase::outlineColourId, 0xFF7F00FFu},
        {ids::PresetComboBase::backgroundColourId, 0xFF000000u},
        {ids::PresetComboBase::outlineColourId, 0xFF7F00FFu},
        {ids::BypassComponent::backgroundColourId, 0xBF000000u}, // K at 75 %
        {ids::BypassComponent::textColourId, 0xFF7F00FFu},
    };

    quendrix::QuendrixLookAndFeel lnf;

    for (const auto& c : cases)
    {
        // Asked separately because JUCE's findColour() answers opaque black for an ID that was not
        // registered. The rows that expect 0xFF000000 would otherwise pass without a default
        // having been set.
        EXPECT_TRUE (lnf.isColourSpecified (c.id)) << std::hex << c.id;
        EXPECT_EQ (lnf.findColour (c.id).getARGB(), c.colour) << std::hex << (juce::uint32)c.id;
    }

    EXPECT_EQ (quendrix::QuendrixLookAndFeel::baseColour(), base);
    // Checks the alpha by calculation as well: 0.75 of 255 is 191.25, which gives the 0xBF of the
    // table.
    EXPECT_EQ (lnf.findColour (ids::BypassComponent::backgroundColourId), black.withAlpha (0.75f));

    // The framework sets no JUCE colour and no font of its own: those are version 4's.
    juce::LookAndFeel_V4 v4;
    // Compared with a fresh version 4 object instead of a literal, so the expectation follows the
    // JUCE in use.
    EXPECT_EQ (lnf.findColour (juce::Slider::thumbColourId), v4.findColour (juce::Slider::thumbColourId));
    EXPECT_EQ (lnf.getLabelFont (*std::make_unique<juce::Label>()).getTypefaceName(),
               v4.getLabelFont (*std::make_unique<juce::Label>()).getTypefaceName());
}

// Sets colours from the weakest source to the strongest and leaves the earlier ones in place, so
// each step shows that the nearer ancestor wins over what is still set further out.
TEST (QuendrixLookAndFeel, AnAncestorsColourWinsOverTheLookAndFeelOfANestedWidget)
{
    // Widgets with a look-and-feel of their own ask their parent, so colours set higher up decide.
    juce::Component editor, section;
    quendrix::QuendrixLookAndFeel editorLnf;
    editor.setLookAndFeel (&editorLnf);
    editor.setBounds (0, 0, 100, 100);
    editor.addAndMakeVisible (section);
    section.setBounds (0, 0, 100, 100);

    quendrix::ScrollbarBase bar (true);
    section.addAndMakeVisible (bar);
    bar.setBounds (0, 0, 5, 100);
    // With auto-hide on, JUCE hides a bar whose range leaves nothing to scroll; off, visibility
    // does not depend on the ranges set next.
    bar.setAutoHide (false);
    // Limits come before the current range because JUCE fits the current range into the limits it
    // has at that moment; the other way round, 0 to 100 would be cut to the old ones.
    bar.setRangeLimits (0.0, 200.0);
    bar.setCurrentRange (0.0, 100.0);

    // Paints anew on each call, so it sees the colour just set. The thumb covers 100 of 200 units,
    // about the upper half of the 100 rows, and (2, 10) is the middle column well inside it.
    auto thumb = [&] { return widget_test::snapshot (bar).getPixelAt (2, 10).getARGB(); };

    EXPECT_EQ (thumb(), 0xFF7F00FFu); // the editor's look-and-feel
    editorLnf.setColour (quendrix::ScrollbarBase::thumbColourId, juce::Colour (0xFF00C0C0u));
    EXPECT_EQ (thumb(), 0xFF00C0C0u);
    editor.setColour (quendrix::ScrollbarBase::thumbColourId, juce::Colour (0xFF0000C0u));
    EXPECT_EQ (thumb(), 0xFF0000C0u);
    section.setColour (quendrix::ScrollbarBase::thumbColourId, juce::Colour (0xFFC00000u));
    EXPECT_EQ (thumb(), 0xFFC00000u);
    bar.setColour (quendrix::ScrollbarBase::thumbColourId, juce::Colours::white); // not used
    EXPECT_EQ (thumb(), 0xFFC00000u);

    section.removeChildComponent (&bar);
    // Must happen before the end of the test: editorLnf is declared after editor and so is
    // destroyed first, and JUCE asserts when a look-and-feel is deleted while a component still
    // uses it.
    editor.setLookAndFeel (nullptr);
}

//==================================================================================================================
TEST (ViewportBase, OverlayBarsLieInsideTheViewport)
{
    // The bar floats over the content at the right edge, so the view keeps its full width of 100.
    quendrix::ViewportBase viewport ({});
    juce::Component content;
    content.setSize (100, 600);
    // The false keeps ownership with the test; with true the viewport would delete a local
    // variable.
    viewport.setViewedComponent (&content, false);
    viewport.setBounds (0, 0, 100, 200);

    auto& vertical = viewport.getOverlayBar (true);
    EXPECT_EQ (vertical.getBounds(), juce::Rectangle<int> (90, 0, 5, 200));
    // The bar counts in content pixels: its limits are the content's height of 600, its current
    // range the 200 that can be seen.
    EXPECT_EQ (vertical.getRangeLimit(), juce::Range<double> (0.0, 600.0));
    EXPECT_EQ (vertical.getCurrentRange(), juce::Range<double> (0.0, 200.0));
    EXPECT_FALSE (vertical.isVisible()); // until the pointer comes in
    // These ask about JUCE's own scroll bars, which stay off although the content is three times
    // as high as the view.
    EXPECT_FALSE (viewport.isVerticalScrollBarShown());
    EXPECT_FALSE (viewport.isHorizontalScrollBarShown());

    viewport.setScrollBarThickness (2.0f);
    viewport.setScrollBarInset (7.0f);
    // The inset runs from the viewport's right edge to the bar's left edge: 100 - 7 = 93. A bar 2
    // wide then ends at 95 and leaves 5 pixels free.
    EXPECT_EQ (vertical.getBounds(), juce::Rectangle<int> (93, 0, 2, 200));

    // The horizontal bar is never shown, the pointer in or not.
    viewport.mouseEnter (widget_test::mouseAt (viewport, {50, 50}));
    EXPECT_TRUE (vertical.isVisible());
    EXPECT_EQ (vertical.getAlpha(), 1.0f);
    EXPECT_FALSE (viewport.getOverlayBar (false).isVisible());
}

// Tests both directions of the link between view and bar. Only the bar's own moves may reach its
// listeners; a scroll by code updates the bar quietly and is reported through onVisibleAreaChanged
// instead.
TEST (ViewportBase, ScrollingByCodeMovesTheBarWithoutTellingItsListenersAndTheBarScrollsTheView)
{
    quendrix::ViewportBase viewport ({});
    juce::Component content;
    content.setSize (100, 600);
    viewport.setViewedComponent (&content, false);
    viewport.setBounds (0, 0, 100, 200);

    // Counts the calls and ignores the position, as the test asks only whether listeners were
    // told.
    struct Moves : juce::ScrollBar::Listener
    {
        void scrollBarMoved (juce::ScrollBar*, double) override { ++count; }
        int count = 0;
    } moves;

    // Starts at a position the scrolling below does not produce, so a callback that fails to come
    // cannot pass for a right one.
    juce::Point<int> told{-1, -1};
    viewport.onVisibleAreaChanged = [&] (int x, int y) { told = {x, y}; };
    auto& vertical = viewport.getOverlayBar (true);
    vertical.addListener (&moves);

    viewport.setViewPosition (0, 150);
    EXPECT_EQ (told, juce::Point<int> (0, 150));
    // The range starts at the view's y and is one view high: 150 to 150 + 200.
    EXPECT_EQ (vertical.getCurrentRange(), juce::Range<double> (150.0, 350.0));
    // A JUCE scroll bar can tell its listeners through a posted message, so the count of zero
    // means something only once the queue has been emptied.
    testwait::deliverPostedMessages();
    EXPECT_EQ (moves.count, 0);

    // A move of the bar (by the user) scrolls the view to the nearest whole pixel.
    vertical.setCurrentRangeStart (300.4, juce::sendNotificationSync);
    EXPECT_EQ (viewport.getViewPosition(), juce::Point<int> (0, 300));
    EXPECT_GE (moves.count, 1);
    // moves is destroyed before the viewport that owns the bar, so the bar must let go of it
    // first.
    vertical.removeListener (&moves);
}

TEST (ViewportBase, MovingOntoAChildIsNotLeaving)
{
    quendrix::ViewportBase viewport ({});
    juce::Component content;
    content.setSize (100, 600);
    viewport.setViewedComponent (&content, false);
    viewport.setBounds (0, 0, 100, 200);
    auto& vertical = viewport.getOverlayBar (true);

    // The bar starts hidden, so it has to be brought in before an exit can show anything; the
    // ASSERT stops the test if that fails.
    viewport.mouseEnter (widget_test::mouseAt (viewport, {50, 50}));
    ASSERT_TRUE (vertical.isVisible());

    // An exit whose position is still inside (the pointer moved onto a row or the bar) leaves the bar alone.
    viewport.mouseExit (widget_test::mouseAt (viewport, {92, 50}));
    EXPECT_TRUE (vertical.isVisible());
}

// With no parent to ask, no look-and-feel set and no colour given, the bar must still come out in
// the framework's base colour. The thumb covers 100 of 400 units, about the first 25 of 100
// pixels, so x = 10 is on it.
TEST (ScrollbarBase, AnUnparentedBarPaintsWithItsOwnColours)
{
    quendrix::ScrollbarBase bar (false);
    bar.setAutoHide (false);
    bar.setBounds (0, 0, 100, 5);
    bar.setRangeLimits (0.0, 400.0);
    bar.setCurrentRange (0.0, 100.0);
    EXPECT_EQ (widget_test::snapshot (bar).getPixelAt (10, 2).getARGB(), 0xFF7F00FFu);
}

//==================================================================================================================
TEST (ResizeCorner, FillsTheLowerRightTriangleAndRebuildsItOnResize)
{
    juce::Component window;
    window.setSize (400, 300);
    quendrix::ResizeCorner corner (&window, nullptr);
    corner.setColour (quendrix::ResizeCorner::fillColourId, juce::Colours::white);

    struct Case
    {
        int size;
        float edge; // where the triangle's legs begin: 0.625 of the side
    };

    // Two sizes on the same corner: the second pass succeeds only if the path is built again on
    // resize. At 24 the legs begin at 0.625 * 24 = 15, at 40 they begin at 25.
    for (const auto& c : {Case{24, 15.0f}, Case{40, 25.0f}})
    {
        corner.setSize (c.size, c.size);
        const auto bounds = corner.getCornerPath().getBounds();
        // The path fills the square from the edge to the lower right corner: at size 24 it starts
        // at (15, 15) and is 9 by 9.
        EXPECT_EQ (bounds,
                   juce::Rectangle<float> (c.edge, c.edge, (float)c.size - c.edge, (float)c.size - c.edge));

        const auto image = widget_test::snapshot (corner);
        const auto s = c.size;
        EXPECT_GE (image.getPixelAt (s - 1, s - 1).getAlpha(), 250); // the right angle
        // Just inside the hypotenuse. At size 24 that line is x + y = 39, and the centre of pixel
        // (22, 18) adds up to 41. The limit of 250 instead of 255 leaves room for smoothed edges.
        EXPECT_GE (image.getPixelAt (s - 2, (int)c.edge + 3).getAlpha(), 250);
        EXPECT_EQ (image.getPixelAt ((int)c.edge - 2, s - 1).getAlpha(), 0); // outside the legs
        EXPECT_EQ (image.getPixelAt ((int)c.edge + 1, (int)c.edge + 1).getAlpha(),
                   0); // beyond the hypotenuse
    }
}

// The search for a text goes from the component under the pointer to its parent and ends at the
// default given to the constructor.
TEST (HelpTextComponent, ShowsTheHoveredComponentsTextOrItsParentsOrTheDefault)
{
    juce::Component panel, withText, withoutText, bare;
    panel.setHelpText ("the panel");
    withText.setHelpText ("a knob");
    panel.addAndMakeVisible (withText);
    panel.addAndMakeVisible (withoutText);

    quendrix::HelpTextComponent help ("Hover a control");
    EXPECT_EQ (help.getCurrentText(), "Hover a control");

    struct Case
    {
        juce::Component* over;
        const char* shown;
    };

    // The order matters: bare has no parent and comes after two components that gave a text, so it
    // shows that the default replaces the earlier text instead of leaving it up.
    for (const auto& c : {Case{&withText, "a knob"}, Case{&withoutText, "the panel"},
                          Case{&bare, "Hover a control"}, Case{&panel, "the panel"}})
    {
        help.mouseMove (widget_test::mouseAt (*c.over, {1, 1}));
        EXPECT_EQ (help.getCurrentText(), c.shown);
        // The hovered component is the one under the pointer even when the text is its parent's:
        // over withoutText it is withoutText, not panel.
        EXPECT_EQ (help.getHoveredComponent(), c.over);
    }
}

TEST (HelpTextComponent, HoldsTheHoveredComponentSafely)
{
    quendrix::HelpTextComponent help ("Hover a control");
    auto knob = std::make_unique<juce::Component>();
    knob->setHelpText ("a knob");
    help.mouseMove (widget_test::mouseAt (*knob, {1, 1}));
    EXPECT_EQ (help.getHoveredComponent(), knob.get());

    // Deletes the component while it is still the hovered one. The getter must then give null,
    // which takes a reference that notices the deletion; a plain pointer would dangle.
    knob.reset();
    EXPECT_EQ (help.getHoveredComponent(), nullptr);

    // Gives the help line an area, so that the snapshot has something to paint.
    help.setSize (200, 20);
    widget_test::snapshot (help); // paints the last text, touching nothing that went
}
