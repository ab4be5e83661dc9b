// The main component at the design size: every member's rectangle, the stacking order, the section groups,
// the colours and fonts the editor gives its widgets, the insets and the dividers.

#include "EditorRig.h"

#include "editor/skin/Palette.h"
#include "editor/skin/SkinPresets.h"
#include "editor/skin/SkinSavePanel.h"
#include "resources/art/DesignLayout.h"

#include <map>
#include <set>

using namespace editor_window_test;

namespace
{
// Checks one opened editor after another against written-down tables: where its members lie, how
// they stack, which parameter, colour and font each one carries, and what the main component
// paints itself. Each test builds its own rig and opens it before asking for the main component,
// so no state passes between tests. Members are looked up by component ID, so those strings tie
// the tables here to the editor and to the artwork's layout data. The rectangle table serves the
// first test, while the later ones carry their own expected values beside the checks.
struct Place
{
    // The component ID, which has to match the editor's spelling exactly, because a lookup with
    // any other string finds no child.
    const char* id;
    // Position and size as x, y, width, height, measured from the main component's top left
    // corner. The overlays at 0, 0, 832, 504 therefore cover the whole editor.
    juce::Rectangle<int> bounds;
};

// The layout, in design pixels.
const Place places[] = {
    {"plug-in logo", {47, 21, 107, 28}},
    {"company logo", {721, 31, 60, 12}},
    {"power switch", {13, 18, 24, 35}},
    {"preset selector", {213, 29, 400, 20}},
    {"previous-preset button", {219, 26, 19, 19}},
    {"next-preset button", {246, 26, 19, 19}},
    {"save button", {563, 26, 19, 19}},
    {"default-preset button", {589, 26, 19, 19}},
    {"preset browser", {0, 0, 832, 504}},
    {"save panel", {0, 0, 832, 504}},
    {"bypass overlay", {0, 0, 832, 504}},

    {"control title", {130, 120, 76, 26}},
    {"control power switch", {71, 127, 17, 17}},
    {"control gain slider", {42, 150, 15, 284}},
    {"control gain label", {20, 434, 60, 16}},
    {"lo cut knob", {118, 168, 42, 42}},
    {"lo cut label", {109, 214, 60, 16}},
    {"hi cut knob", {185, 168, 42, 42}},
    {"hi cut label", {176, 214, 60, 16}},
    {"drive knob", {118, 261, 42, 42}},
    {"drive label", {109, 307, 60, 16}},
    {"mix knob", {185, 261, 42, 42}},
    {"mix label", {176, 307, 60, 16}},
    {"chop knob", {118, 354, 42, 42}},
    {"chop label", {109, 400, 60, 16}},
    {"release knob", {185, 354, 42, 42}},
    {"release label", {176, 400, 60, 16}},
    {"drive-type selector", {164, 264, 17, 37}},
    {"control gain-reduction light", {157, 351, 6, 6}},
    {"control meter left", {38, 154, 3, 267}},
    {"control meter right", {58, 154, 3, 267}},

    {"thicken title", {376, 120, 76, 26}},
    {"thicken power switch", {314, 127, 17, 17}},
    {"thicken gain slider", {288, 150, 15, 284}},
    {"thicken gain label", {266, 434, 60, 16}},
    {"spread knob", {364, 168, 42, 42}},
    {"spread label", {355, 214, 60, 16}},
    {"diffuse knob", {431, 168, 42, 42}},
    {"diffuse label", {422, 214, 60, 16}},
    {"darken knob", {364, 261, 42, 42}},
    {"darken label", {355, 307, 60, 16}},
    {"width knob", {431, 261, 42, 42}},
    {"width label", {422, 307, 60, 16}},
    {"solo switch", {409, 378, 17, 17}},
    {"solo caption", {397, 399, 41, 14}},
    {"thicken meter left", {284, 154, 3, 267}},
    {"thicken meter right", {304, 154, 3, 267}},

    {"flavour title", {620, 120, 76, 26}},
    {"flavour power switch", {560, 127, 17, 17}},
    {"flavour gain slider", {532, 150, 15, 284}},
    {"flavour gain label", {510, 434, 60, 16}},
    {"tail knob", {609, 168, 42, 42}},
    {"tail label", {600, 214, 60, 16}},
    {"detune blend knob", {676, 168, 42, 42}},
    {"detune blend label", {667, 214, 60, 16}},
    {"repeats knob", {609, 261, 42, 42}},
    {"repeats label", {600, 307, 60, 16}},
    {"delay blend knob", {676, 261, 42, 42}},
    {"delay blend label", {667, 307, 60, 16}},
    {"tilt knob", {609, 354, 42, 42}},
    {"tilt label", {605, 400, 50, 16}},
    {"duck knob", {676, 354, 42, 42}},
    {"duck label", {672, 400, 50, 16}},
    {"delay-type selector", {654, 264, 17, 37}},
    {"flavour gain-reduction light", {714, 351, 6, 6}},
    {"flavour meter left", {528, 154, 3, 267}},
    {"flavour meter right", {548, 154, 3, 267}},

    {"output gain slider", {778, 150, 15, 284}},
    {"output gain label", {756, 434, 60, 16}},
    {"output meter left", {774, 154, 3, 267}},
    {"output meter right", {794, 154, 3, 267}},
    {"limiter switch", {779, 135, 12, 11}},
};
} // namespace

// Takes the table both ways: the count catches a child added to the editor without an entry, and
// the lookups catch an entry whose child is gone or renamed. Since the IDs in the table are all
// different, the two together pair each child with one rectangle.
TEST (MainComponent, EveryMemberHasItsPlaceAtTheDesignSize)
{
    EditorRig rig;
    rig.open();
    auto& main = rig.main();
    EXPECT_EQ (main.getBounds(), juce::Rectangle<int> (0, 0, 832, 504));
    // The cast puts both sides in int, as std::size gives an unsigned count and JUCE a signed one.
    // A new member of the editor fails here until it gets a line in the table and, for the next
    // test, a line in the stacking order.
    EXPECT_EQ ((int)std::size (places), main.getNumChildComponents()) << "a member without a place";

    for (const auto& place : places)
    {
        auto* child = main.findChildWithID (place.id);
        // Fatal, because the next line dereferences the pointer. A missing member therefore ends
        // the test, and the places after it go unchecked, while a wrong rectangle is only recorded
        // and the loop goes on.
        ASSERT_NE (child, nullptr) << place.id;
        EXPECT_EQ (child->getBounds(), place.bounds) << place.id;
    }

    // The artwork is drawn around the same rectangles.
    for (const auto& box : tarvolen::resources::layout::widgets)
    {
        // The artwork's names must be component IDs too. This direction alone is checked: a box
        // needs a member, but a member may have no box, so moving a widget means changing the
        // artwork's table along with the places above only where it has a box there.
        auto* child = main.findChildWithID (box.name);
        ASSERT_NE (child, nullptr) << box.name;
        EXPECT_EQ (child->getBounds(), juce::Rectangle<int> (box.x, box.y, box.width, box.height))
            << box.name;
    }
}

// JUCE keeps children from back to front, so the first ID lies at the bottom and the last covers
// all the others. The preset browser is not among the last: the icon buttons and the power switch
// come after it and stay clickable while it is open, whereas the save panel and the bypass overlay
// cover those as well.
TEST (MainComponent, MembersLieInTheirStackingOrderWithTheOverlaysHiddenAndOnTop)
{
    EditorRig rig;
    rig.open();
    auto& main = rig.main();

    const std::vector<juce::String> order = {
        "plug-in logo", "company logo",
        // Control.
        "control title", "control power switch", "control gain slider", "control gain label", "lo cut knob",
        "lo cut label", "hi cut knob", "hi cut label", "drive knob", "drive label", "mix knob", "mix label",
        "chop knob", "chop label", "release knob", "release label", "drive-type selector",
        "control gain-reduction light", "control meter left", "control meter right",
        // Thicken.
        "thicken title", "thicken power switch", "thicken gain slider", "thicken gain label", "spread knob",
        "spread label", "diffuse knob", "diffuse label", "darken knob", "darken label", "width knob",
        "width label", "solo switch", "solo caption", "thicken meter left", "thicken meter right",
        // Flavour.
        "flavour title", "flavour power switch", "flavour gain slider", "flavour gain label", "tail knob",
        "tail label", "detune blend knob", "detune blend label", "repeats knob", "repeats label",
        "delay blend knob", "delay blend label", "tilt knob", "tilt label", "duck knob", "duck label",
        "delay-type selector", "flavour gain-reduction light", "flavour meter left", "flavour meter right",
        // Output column, header, overlays.
        "output gain slider", "output gain label", "output meter left", "output meter right",
        "limiter switch", "preset selector", "preset browser", "previous-preset button", "next-preset button",
        "default-preset button", "save button", "power switch", "save panel", "bypass overlay"};

    std::vector<juce::String> children;

    for (auto* child : main.getChildren())
        children.push_back (child->getComponentID());

    // Comparing whole vectors checks the sequence and the number of children at once, so an extra,
    // missing or swapped member fails here.
    EXPECT_EQ (children, order);

    // isVisible reads the component's own flag, not whether it is on screen, so the result does
    // not depend on the state of its parents.
    for (const char* overlay : {"preset browser", "save panel", "bypass overlay"})
        EXPECT_FALSE (main.findChildWithID (overlay)->isVisible()) << overlay;

    for (const auto& id : order)
        if (id != "preset browser" && id != "save panel" && id != "bypass overlay")
            EXPECT_TRUE (main.findChildWithID (id)->isVisible()) << id;

    EXPECT_TRUE (main.getWantsKeyboardFocus());
}

// The groups have an order of their own: sliders, knobs and switches first, then the labels, then
// selector, light and meters, where the stacking order sets each knob next to its label. A
// section's title and its power switch are in no group, so whatever is done to a group leaves the
// switch itself alone. The control group thus has 18 of that section's 20 members.
TEST (MainComponent, EachSectionGroupHoldsTheMembersItsPowerSwitchesInOrder)
{
    EditorRig rig;
    rig.open();
    auto& main = rig.main();

    // Turns the component pointers into IDs, keeping their order, so that a mismatch is reported
    // with readable names rather than addresses.
    auto idsOf = [] (const juce::Array<juce::Component*>& group)
    {
        std::vector<juce::String> ids;

        for (auto* member : group)
            ids.push_back (member->getComponentID());

        return ids;
    };

    EXPECT_EQ (idsOf (main.getControlGroup()),
               (std::vector<juce::String>{
                   "control gain slider", "lo cut knob", "hi cut knob", "drive knob", "mix knob", "chop knob",
                   "release knob", "control gain label", "lo cut label", "hi cut label", "drive label",
                   "mix label", "chop label", "release label", "drive-type selector",
                   "control gain-reduction light", "control meter left", "control meter right"}));
    // The solo switch and its caption belong to this group although the section's power switch
    // does not. This section has no selector and no gain-reduction light, which leaves 14 entries.
    EXPECT_EQ (idsOf (main.getThickenGroup()),
               (std::vector<juce::String>{"thicken gain slider", "spread knob", "diffuse knob", "darken knob",
                                          "width knob", "solo switch", "thicken gain label", "spread label",
                                          "diffuse label", "darken label", "width label", "solo caption",
                                          "thicken meter left", "thicken meter right"}));
    EXPECT_EQ (idsOf (main.getFlavourGroup()),
               (std::vector<juce::String>{"flavour gain slider", "tail knob", "detune blend knob",
                                          "repeats knob", "delay blend knob", "tilt knob", "duck knob",
                                          "flavour gain label", "tail label", "detune blend label",
                                          "repeats label", "delay blend label", "tilt label", "duck label",
                                          "delay-type selector", "flavour gain-reduction light",
                                          "flavour meter left", "flavour meter right"}));
}

TEST (MainComponent, EveryControlIsBoundToItsParameterOrMeter)
{
    EditorRig rig;
    rig.open();

    // Component ID to parameter ID. The two do not follow one from the other by a rule: the darken
    // knob drives thicken_tone and the tail knob flavour_reverb_tail, so a renamed widget or
    // parameter has to be changed here by hand.
    const std::map<juce::String, juce::String> bound = {
        {"power switch", "power"},
        {"output gain slider", "output_gain"},
        {"limiter switch", "safety_limiter"},
        {"control power switch", "control_power"},
        {"control gain slider", "control_gain"},
        {"lo cut knob", "control_locut"},
        {"hi cut knob", "control_hicut"},
        {"drive knob", "control_drive"},
        {"mix knob", "control_mix"},
        {"chop knob", "control_chop"},
        {"release knob", "control_release"},
        {"thicken power switch", "thicken_power"},
        {"thicken gain slider", "thicken_gain"},
        {"spread knob", "thicken_spread"},
        {"diffuse knob", "thicken_diffuse"},
        {"darken knob", "thicken_tone"},
        {"width knob", "thicken_width"},
        {"solo switch", "thicken_solo"},
        {"flavour power switch", "flavour_power"},
        {"flavour gain slider", "flavour_gain"},
        {"tail knob", "flavour_reverb_tail"},
        {"detune blend knob", "flavour_detune"},
        {"repeats knob", "flavour_delay_repeats"},
        {"delay blend knob", "flavour_delay_blend"},
        {"tilt knob", "flavour_tilt"},
        {"duck knob", "flavour_duck"},
    };

    for (const auto& [id, parameter] : bound)
        EXPECT_EQ (quendrix::attachedParameterIdOf (*rig.main().findChildWithID (id)), parameter) << id;

    // The captions the labels show until a value is shown.
    const std::pair<const char*, const char*> captions[] = {
        {"lo cut label", "lo cut"},     {"darken label", "darken"},    {"detune blend label", "blend"},
        {"delay blend label", "blend"}, {"output gain label", "gain"}, {"tail label", "tail"},
    };

    for (const auto& [label, caption] : captions)
        EXPECT_EQ (rig.child<quendrix::SliderAttachedLabel> (label).getText(), caption) << label;

    // The selectors follow their choices; the knobs fill as the layout says.
    rig.parameters().setParameterValue ("flavour_delay_repeats_type", 2.0f);
    // The state is the parameter's plain value as a whole number, so 2.0 gives state 2. It is read
    // straight after the set, with no posted messages delivered by the test in between.
    EXPECT_EQ (rig.child<kelvrofx::ThreeStateButton> ("delay-type selector").getState(), 2);
    rig.parameters().setParameterValue ("control_drive_type", 0.0f);
    EXPECT_EQ (rig.child<kelvrofx::ThreeStateButton> ("drive-type selector").getState(), 0);

    for (const auto& [knob, style] : std::map<juce::String, int>{
             {"lo cut knob", 2}, {"tilt knob", 1}, {"hi cut knob", 0}, {"duck knob", 0}})
        EXPECT_EQ (rig.child<kelvrofx::RotarySlider> (knob).arcStyle, style) << knob;

    // Each meter pair reads its own module's levels.
    struct MeterCase
    {
        const char* id;
        int index;
    };

    // Left and right sit side by side, pair after pair: pair p has indices 2p and 2p + 1. With
    // control as pair 0, the flavour section is pair 2 and reads 4 and 5, and the output is pair 3
    // with 6 and 7.
    const MeterCase meters[] = {{"control meter left", 0}, {"control meter right", 1},
                                {"thicken meter left", 2}, {"thicken meter right", 3},
                                {"flavour meter left", 4}, {"flavour meter right", 5},
                                {"output meter left", 6},  {"output meter right", 7}};

    for (const auto& m : meters)
        EXPECT_EQ (rig.child<kelvrofx::MonoMeter> (m.id).getMeterIndex(), m.index) << m.id;

    EXPECT_EQ (rig.child<kelvrofx::GainReductionMeter> ("control gain-reduction light").getReductionIndex(),
               0);
    // Gain-reduction indices count the lights, not the sections: thicken has none, so flavour
    // follows control directly with 1 rather than 2.
    EXPECT_EQ (rig.child<kelvrofx::GainReductionMeter> ("flavour gain-reduction light").getReductionIndex(),
               1);
}

// Each section has one accent colour, used opaque for titles, values and switched-on states and
// half transparent for tracks and switched-off states. The cases are a selection from the
// sections, not a full list of widgets.
TEST (MainComponent, WidgetsTakeTheirSectionsColoursAndTheSkinFonts)
{
    EditorRig rig;
    rig.open();
    auto& main = rig.main();

    const auto control = kelvrofx::controlColour.getARGB();
    const auto thicken = kelvrofx::thickenColour.getARGB();
    const auto flavour = kelvrofx::flavourColour.getARGB();
    const auto output = kelvrofx::outputColour.getARGB();
    // Keeps red, green and blue and replaces the alpha byte with 0x80, so 0xFFE41B1B would become
    // 0x80E41B1B. Working on the bits gives an exact value to compare, with no rounding from a
    // fractional alpha.
    auto half = [] (juce::uint32 argb) { return (argb & 0x00FFFFFFu) | 0x80000000u; };

    struct Case
    {
        const char* id;
        // A colour ID as JUCE uses it, meaningful only together with the widget class that defines
        // it, which is why each case names its class.
        int colourId;
        juce::uint32 argb;
    };

    using Bypass = kelvrofx::BypassToggleButton;
    using Fader = kelvrofx::VerticalSlider;
    using Selector = kelvrofx::ThreeStateButton;
    using Light = kelvrofx::GainReductionMeter;
    using Meter = quendrix::MonoMeterBase;

    // The selector dots, the backgrounds of light and meters and the clip colour are written out
    // as opaque constants, since they are not made from a section's accent. Changing an accent in
    // the palette leaves these rows as they are, while the other rows follow it.
    const Case cases[] = {
        {"control title", juce::Label::textColourId, control},
        {"thicken title", juce::Label::textColourId, thicken},
        {"flavour title", juce::Label::textColourId, flavour},
        {"control power switch", Bypass::onColourId, control},
        {"control power switch", Bypass::offColourId, half (control)},
        {"solo switch", Bypass::onColourId, thicken},
        {"solo switch", Bypass::offColourId, half (thicken)},
        {"flavour power switch", Bypass::offColourId, half (flavour)},
        {"thicken gain slider", Fader::trackColourId, half (thicken)},
        {"thicken gain slider", Fader::valueColourId, thicken},
        {"output gain slider", Fader::valueColourId, output},
        {"output gain slider", Fader::trackColourId, half (output)},
        {"lo cut knob", kelvrofx::RotarySlider::knobColourId, control},
        {"width knob", kelvrofx::RotarySlider::knobColourId, thicken},
        {"duck knob", kelvrofx::RotarySlider::knobColourId, flavour},
        {"tilt label", quendrix::SliderAttachedLabel::textColourId, flavour},
        {"output gain label", quendrix::SliderAttachedLabel::textColourId, output},
        {"drive-type selector", Selector::dotColourId, 0xFF684338u},
        {"drive-type selector", Selector::selectedColourId, control},
        {"delay-type selector", Selector::dotColourId, 0xFF627961u},
        {"delay-type selector", Selector::selectedColourId, flavour},
        {"control gain-reduction light", Light::backgroundColourId, 0xFF000000u},
        {"control gain-reduction light", Light::activeColourId, control},
        {"flavour gain-reduction light", Light::activeColourId, flavour},
        {"control meter left", Meter::backgroundColourId, 0xFF161616u},
        {"thicken meter right", Meter::levelColourId, thicken},
        {"flavour meter left", Meter::peakColourId, flavour},
        {"output meter right", Meter::levelColourId, output},
        {"output meter left", Meter::clipColourId, 0xFFE41B1Bu},
        {"limiter switch", kelvrofx::IconToggle::iconColourId, output},
        {"solo caption", juce::Label::textColourId, thicken},
    };

    for (const auto& c : cases)
        EXPECT_EQ (main.findChildWithID (c.id)->findColour (c.colourId).getARGB(), c.argb)
            << c.id << " " << std::hex << (juce::uint32)c.colourId;

    // Titles at 20 points, the solo caption at 12, centred, in the skin typeface.
    const auto skinName = kelvrofx::getSkinTypeface()->getName();

    for (const auto& [id, points] : std::map<juce::String, float>{{"control title", 20.0f},
                                                                  {"thicken title", 20.0f},
                                                                  {"flavour title", 20.0f},
                                                                  {"solo caption", 12.0f}})
    {
        auto& label = rig.child<juce::Label> (id);
        EXPECT_EQ (label.getFont().getTypefaceName(), skinName) << id;
        // Compared with the height of a skin font made for the same points, not with the number
        // itself, so the test holds whatever conversion getSkinFont applies.
        EXPECT_FLOAT_EQ (label.getFont().getHeight(), kelvrofx::getSkinFont (points).getHeight()) << id;
        EXPECT_EQ (label.getJustificationType(), juce::Justification (juce::Justification::centred)) << id;
    }

    EXPECT_EQ (rig.child<juce::Label> ("control title").getText(), "control");
    EXPECT_EQ (rig.child<juce::Label> ("thicken title").getText(), "thicken");
    // The shown word is spelled flavor, while the IDs, the parameters and the code use flavour.
    // The two spellings are separate, so a search and replace over one must not touch the other.
    EXPECT_EQ (rig.child<juce::Label> ("flavour title").getText(), "flavor");
    EXPECT_EQ (rig.child<juce::Label> ("solo caption").getText(), "solo");

    auto& veil = rig.child<quendrix::BypassComponent> ("bypass overlay");
    EXPECT_EQ (veil.getFont().getTypefaceName(), skinName);
    EXPECT_FLOAT_EQ (veil.getFont().getHeight(), kelvrofx::getSkinFont (20.0f).getHeight());
    // The overlay is still hidden at this point; its font and message can be read without showing
    // it.
    EXPECT_EQ (veil.getMessage(), "Click anywhere to unbypass.");
}

TEST (MainComponent, TheSectionTitlesShowAtTheFullWidthOfTheirFont)
{
    // Each title is drawn in one line as wide as its font makes it, inside its rectangle: none is squeezed.
    EditorRig rig;
    rig.open();

    for (const char* id : {"control title", "thicken title", "flavour title"})
    {
        auto& title = rig.child<juce::Label> (id);
        const auto lines = widget_test::inkLines (widget_test::snapshot (title));
        // Fatal, because the lines below index the first entry. One line of ink also shows that
        // the title was not wrapped.
        ASSERT_EQ (lines.size(), 1u) << id;
        // A JUCE label may squeeze text that is too wide for it, and the ink would then be
        // narrower than the font alone makes it. One pixel of difference is allowed.
        EXPECT_NEAR (lines[0].width(), widget_test::naturalInkWidth (title.getText(), title.getFont()), 1)
            << id;
        // Ink that starts after column 0 and ends before the last edge has room on both sides, so
        // the title is not cut off by its 76 pixel wide rectangle.
        EXPECT_GT (lines[0].left, 0) << id;
        EXPECT_LT (lines[0].right, title.getWidth()) << id;
    }
}

TEST (MainComponent, SwitchesSelectorsAndFadersDrawInsideAFivePixelInset)
{
    EditorRig rig;
    rig.open();

    for (const char* id :
         {"control power switch", "thicken power switch", "flavour power switch", "solo switch"})
        EXPECT_EQ (rig.child<kelvrofx::BypassToggleButton> (id).inset, 5) << id;

    for (const char* id : {"drive-type selector", "delay-type selector"})
        EXPECT_EQ (rig.child<kelvrofx::ThreeStateButton> (id).inset, 5) << id;

    for (const char* id :
         {"control gain slider", "thicken gain slider", "flavour gain slider", "output gain slider"})
        EXPECT_EQ (rig.child<kelvrofx::VerticalSlider> (id).inset, 5) << id;
}

// Samples both ends of the lines and the pixels just beyond them, then counts the painted pixels,
// so that a stray mark somewhere between the samples fails too.
TEST (MainComponent, PaintsTheTwoDividersOfEachSectionAndNothingElse)
{
    EditorRig rig;
    rig.open();
    auto& main = rig.main();
    // The component's own painting, without its children.
    juce::Image image (juce::Image::ARGB, main.getWidth(), main.getHeight(), true);
    {
        juce::Graphics g (image);
        main.paint (g);
    }

    struct Case
    {
        int x, y;
        juce::uint32 argb;
    };

    const auto control = kelvrofx::controlLineColour.getARGB();
    const auto thicken = kelvrofx::thickenLineColour.getARGB();
    const auto flavour = kelvrofx::flavourLineColour.getARGB();
    // A control line runs from x = 90 to 245 inclusive, which is 156 pixels, and x = 89 and 246
    // are blank. The lines lie at y = 243 and 336, one pixel high, as the blank points at 242 and
    // 244 show for the upper one.
    const Case cases[] = {
        {90, 243, control},  {245, 243, control}, {168, 336, control}, {335, 243, thicken},
        {490, 336, thicken}, {580, 243, flavour}, {735, 336, flavour}, {89, 243, 0u},
        {246, 243, 0u},      {168, 242, 0u},      {168, 244, 0u},      {400, 337, 0u},
        {700, 335, 0u},      {10, 10, 0u},        {500, 480, 0u},
    };

    for (const auto& c : cases)
        EXPECT_EQ (image.getPixelAt (c.x, c.y).getARGB(), c.argb) << c.x << ", " << c.y;

    int painted = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            painted += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

    // Three sections with two lines of 156 pixels give 936. Any alpha above 0 counts, so a blurred
    // line end or a background fill in this paint method would raise the number.
    EXPECT_EQ (painted, 6 * 156);
}

TEST (MainComponent, ThePresetWidgetsAndTheSavePanelLayOutInsideTheEditor)
{
    EditorRig rig;
    rig.open();
    auto& main = rig.main();

    auto& selector = rig.child<kelvrofx::PresetCombo> ("preset selector");
    auto& browser = rig.child<kelvrofx::PresetWindow> ("preset browser");
    auto& panel = rig.child<kelvrofx::SaveComponent> ("save panel");

    // The selector's text area between the buttons at its ends.
    EXPECT_EQ (selector.getTextArea(), juce::Rectangle<float> (45.0f, 0.0f, 310.0f, 20.0f));

    // The browser's two columns, categories then names, a third and two thirds of its list area.
    EXPECT_EQ (browser.getListArea(), juce::Rectangle<int> (213, 58, 400, 300));
    ASSERT_EQ (browser.getNumLists(), 2);
    EXPECT_EQ (browser.getList (0)->getField(), quendrix::PresetManager::PresetField::category);
    // Whole-number division: 400 / 3 is 133 and 800 / 3 is 266. The second column starts at 213 +
    // 133 = 346, and one pixel of the 400 stays unused at the right.
    EXPECT_EQ (browser.getList (0)->getBounds(), juce::Rectangle<int> (213, 58, 133, 300));
    EXPECT_EQ (browser.getList (1)->getField(), quendrix::PresetManager::PresetField::name);
    EXPECT_EQ (browser.getList (1)->getBounds(), juce::Rectangle<int> (346, 58, 266, 300));

    // The save panel's box in the middle of the editor.
    EXPECT_EQ (panel.getPanelArea(), juce::Rectangle<int> (251, 162, 330, 180));
    EXPECT_EQ (panel.getNameEditor().getBounds(), juce::Rectangle<int> (283, 235, 265, 29));

    // With the browser open, the icon buttons and the power switch lie above it and take the clicks; the rest
    // of the header belongs to the browser (which closes on it).
    browser.setVisible (true);

    for (const char* id : {"previous-preset button", "next-preset button", "save button",
                           "default-preset button", "power switch"})
    {
        auto* child = main.findChildWithID (id);
        // getComponentAt returns the frontmost visible component at the point, so this depends on
        // these five coming after the browser in the stacking order.
        EXPECT_EQ (main.getComponentAt (child->getBounds().getCentre()), child) << id;
    }

    // The point lies on the preset selector, which is behind the browser, so the browser itself
    // answers.
    EXPECT_EQ (main.getComponentAt (juce::Point<int> (400, 40)), &browser);
    // Twelve pixels below the top of the category column. A child of the browser answers here, and
    // isParentOf accepts it at any depth.
    EXPECT_TRUE (browser.isParentOf (main.getComponentAt (juce::Point<int> (300, 70))))
        << "the first category row";

    // The save panel lies above the browser and the buttons.
    panel.setVisible (true);
    // The button's centre, 572, 35, is well above the panel's box, which starts at y = 162. The
    // panel still takes the click, because the component spans the whole editor and not just the
    // box.
    EXPECT_EQ (main.getComponentAt (main.findChildWithID ("save button")->getBounds().getCentre()), &panel);
}
