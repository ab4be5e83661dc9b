// What the main component's controls do: section power dims and disables its section, the global power switch
// fades the bypass veil in and out and a click on the veil switches the plug-in on, preset stepping in
// category-then-name order with wrap-around, the default-preset button, the company logo as a link, and the
// reverb tail's number for typing.

#include "EditorRig.h"

#include "editor/skin/Palette.h"
#include "framework/platform/ProductConstants.h"

#include <chrono>
#include <map>
#include <set>

using namespace editor_window_test;
using Preset = quendrix::PresetManager::Preset;

namespace
{
struct Section
{
    const char* power;
    const char* title;
    juce::Colour colour;
    const juce::Array<juce::Component*>& (quendrix::QuendrixEditorComponent::*group)() const noexcept;
};

const Section sections[] = {
    {"control_power", "control title", kelvrofx::controlColour,
     &quendrix::QuendrixEditorComponent::getControlGroup},
    {"thicken_power", "thicken title", kelvrofx::thickenColour,
     &quendrix::QuendrixEditorComponent::getThickenGroup},
    {"flavour_power", "flavour title", kelvrofx::flavourColour,
     &quendrix::QuendrixEditorComponent::getFlavourGroup},
};

int enabledCount (const juce::Array<juce::Component*>& group)
{
    int n = 0;

    for (auto* member : group)
        n += member->isEnabled() ? 1 : 0;

    return n;
}

juce::Colour titleColour (EditorRig& rig, const Section& section)
{
    return rig.child<juce::Label> (section.title).findColour (juce::Label::textColourId);
}
} // namespace

TEST (MainBehaviour, SectionPowerDisablesItsGroupAndDimsItsTitleOnly)
{
    EditorRig rig;
    rig.open();
    auto& main = rig.main();

    for (const auto& s : sections)
    {
        const auto& group = (main.*s.group)();
        ASSERT_FALSE (group.isEmpty()) << s.power;

        // With the default preset every section is on.
        EXPECT_EQ (enabledCount (group), group.size()) << s.power;
        EXPECT_EQ (titleColour (rig, s), s.colour.withAlpha ((juce::uint8)255)) << s.power;

        // Switched off by the host's automation, from a thread of its own.
        rig.automate (s.power, 0.0f);
        ASSERT_TRUE (testwait::pumpUntil ([&] { return enabledCount (group) == 0; })) << s.power;
        EXPECT_EQ (titleColour (rig, s), s.colour.withAlpha ((juce::uint8)128)) << s.power;

        // The switch itself, the title and the other sections stay as they were.
        EXPECT_TRUE (rig.child<juce::Label> (s.title).isEnabled()) << s.power;

        for (const auto& other : sections)
        {
            if (&other == &s)
                continue;

            EXPECT_EQ (enabledCount ((main.*other.group)()), (main.*other.group)().size()) << s.power;
            EXPECT_EQ (titleColour (rig, other).getAlpha(), 255) << s.power;
        }

        for (const char* id : {"control power switch", "thicken power switch", "flavour power switch",
                               "power switch", "output gain slider", "limiter switch"})
            EXPECT_TRUE (main.findChildWithID (id)->isEnabled()) << s.power << ": " << id;

        // On again: everything back.
        rig.automate (s.power, 1.0f);
        ASSERT_TRUE (testwait::pumpUntil ([&] { return enabledCount (group) == group.size(); })) << s.power;
        EXPECT_EQ (titleColour (rig, s).getAlpha(), 255) << s.power;
    }
}

TEST (MainBehaviour, AnEditorOpensInTheStateOfEachSectionsPower)
{
    for (const auto& s : sections)
    {
        EditorRig rig;
        rig.parameters().setParameterValue (s.power, 0.0f);
        rig.open();

        EXPECT_EQ (enabledCount ((rig.main().*s.group)()), 0) << s.power;
        EXPECT_EQ (titleColour (rig, s), s.colour.withAlpha ((juce::uint8)128)) << s.power;

        for (const auto& other : sections)
            if (&other != &s)
                EXPECT_EQ (titleColour (rig, other).getAlpha(), 255) << s.power;
    }
}

TEST (MainBehaviour, PowerOffFadesTheVeilInOverAQuarterSecondAndAClickOnItSwitchesPowerOn)
{
    EditorRig rig;
    rig.open();
    auto& veil = rig.child<quendrix::BypassComponent> ("bypass overlay");
    auto& animator = juce::Desktop::getInstance().getAnimator();
    EXPECT_FALSE (veil.isVisible()) << "hidden while the plug-in is on";

    using Clock = std::chrono::steady_clock;
    const auto switchedOff = Clock::now();
    rig.automate ("power", 0.0f);

    // It appears transparent and reaches full opacity only as the fade ends, a quarter of a second on.
    ASSERT_TRUE (testwait::pumpUntil ([&] { return veil.isVisible(); }));
    EXPECT_LT (veil.getAlpha(), 1.0f);
    ASSERT_TRUE (
        testwait::pumpUntil ([&] { return veil.getAlpha() == 1.0f && !animator.isAnimating (&veil); }));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - switchedOff);
    // (JUCE's animator counts from its previous tick when it is already running, up to 20 ms early.)
    EXPECT_GE (took.count(), quendrix::QuendrixEditorComponent::bypassFadeMs - 25);
    EXPECT_TRUE (veil.isVisible());

    // A click anywhere on it switches the plug-in on; the veil goes at once, an image of it fades out.
    veil.mouseDown (widget_test::mouseAt (veil, {700.0f, 480.0f}, widget_test::leftButton));
    EXPECT_FALSE (veil.isVisible());
    EXPECT_EQ (rig.parameters().getParameterValue ("power"), 1.0f);
    EXPECT_TRUE (rig.child<kelvrofx::ImageToggle> ("power switch").getToggleState());

    // Off again while it is already fully shown leaves it as it is; on hides it.
    rig.automate ("power", 0.0f);
    ASSERT_TRUE (testwait::pumpUntil ([&] { return veil.getAlpha() == 1.0f && veil.isVisible(); }));
    rig.automate ("power", 1.0f);
    ASSERT_TRUE (testwait::pumpUntil ([&] { return !veil.isVisible(); }));
}

TEST (MainBehaviour, AnEditorOpenedWhileThePlugInIsOffShowsTheVeil)
{
    EditorRig rig;
    rig.parameters().setParameterValue ("power", 0.0f);
    rig.open();
    auto& veil = rig.child<quendrix::BypassComponent> ("bypass overlay");
    EXPECT_TRUE (veil.isVisible());
    auto& animator = juce::Desktop::getInstance().getAnimator();
    ASSERT_TRUE (
        testwait::pumpUntil ([&] { return veil.getAlpha() == 1.0f && !animator.isAnimating (&veil); }));

    // Once faded in it covers the whole component, so that a press anywhere reaches it.
    EXPECT_EQ (veil.getBounds(), rig.main().getLocalBounds());
    EXPECT_EQ (rig.main().getComponentAt (juce::Point<int> (172, 294)), &veil);

    // Closing while a fade runs leaves nothing behind that touches the veil.
    rig.automate ("power", 1.0f);
    rig.close();
    testwait::deliverPostedMessages();
}

TEST (MainBehaviour, TheVeilsClickTouchesNothingOnceItsActionHasDeletedIt)
{
    auto owner = std::make_unique<juce::Component>();
    auto* veil = new quendrix::BypassComponent();
    owner->addChildComponent (veil);
    veil->setBounds (0, 0, 100, 100);
    veil->setVisible (true);
    bool ran = false;
    veil->onClick = [&]
    {
        ran = true;
        owner->deleteAllChildren();
    };

    veil->mouseDown (widget_test::mouseAt (*veil, {50.0f, 50.0f}, widget_test::leftButton));
    EXPECT_TRUE (ran);
    EXPECT_EQ (owner->getNumChildComponents(), 0);
}

//==================================================================================================================
namespace
{
/** Presets in the processor's preset folder, each remembering a drive setting of its own, so that the one
   loaded shows in the parameters. */
struct PresetShelf
{
    explicit PresetShelf (EditorRig& r) : rig (r) {}

    Preset add (const juce::String& category, const juce::String& name)
    {
        Preset preset;
        preset.name = name;
        preset.category = category;
        preset.id = juce::Uuid();

        const auto drive = (float)(10 + 5 * (int)drives.size());

        // A scanned preset takes its name from its file and its category from its folder, whose extension
        // (here a number that keeps twins apart) is not part of it.
        const auto file = rig.presets()
                              .getRootFolder()
                              .getChildFile (category + "." + juce::String ((int)drives.size()))
                              .getChildFile (name + ".vmbl");
        EXPECT_TRUE (rig.writePresetFile (file, preset, "control_drive", drive));
        drives[preset.id.toString()] = drive;
        return preset;
    }

    /** The name of the current preset, with the drive it set checked against the one it was written with. */
    juce::String current()
    {
        const auto preset = rig.presets().getCurrentPreset();

        if (!preset.has_value())
            return "(none)";

        if (const auto it = drives.find (preset->id.toString()); it != drives.end())
            EXPECT_FLOAT_EQ (rig.parameters().getParameterValue ("control_drive"), it->second)
                << preset->name;

        return preset->category + "/" + preset->name;
    }

    EditorRig& rig;
    std::map<juce::String, float> drives;
};

void click (EditorRig& rig, const char* button)
{
    auto& b = rig.child<kelvrofx::IconButton> (button);
    ASSERT_TRUE (b.onClick != nullptr) << button;
    b.onClick();
}
} // namespace

TEST (MainBehaviour, PreviousAndNextStepThroughThePresetsByCategoryThenNameAndWrap)
{
    EditorRig rig;
    PresetShelf shelf (rig);
    // Code-point order: the lower-case category comes after "Z" (and the embedded default's "Factory").
    shelf.add ("b", "r");
    shelf.add ("A", "y");
    const auto bA = shelf.add ("B", "a");
    shelf.add ("Z", "q");
    shelf.add ("A", "x");
    rig.presets().rescanPresets();
    rig.open();

    ASSERT_TRUE (rig.presets().loadPreset (bA));
    ASSERT_EQ (shelf.current(), "B/a");

    const std::vector<juce::String> forwards = {"Factory/Default Preset", "Z/q", "b/r", "A/x", "A/y", "B/a"};

    for (const auto& expected : forwards)
    {
        click (rig, "next-preset button");
        EXPECT_EQ (shelf.current(), expected);
    }

    const std::vector<juce::String> backwards = {"A/y", "A/x", "b/r", "Z/q", "Factory/Default Preset", "B/a"};

    for (const auto& expected : backwards)
    {
        click (rig, "previous-preset button");
        EXPECT_EQ (shelf.current(), expected);
    }
}

TEST (MainBehaviour, PresetsOfTheSameCategoryAndNameAreToldApartByTheirIds)
{
    EditorRig rig;
    PresetShelf shelf (rig);
    const auto first = shelf.add ("A", "twin");
    const auto second = shelf.add ("A", "twin");
    shelf.add ("A", "zz");
    rig.presets().rescanPresets();
    rig.open();

    // Every preset once per round, whichever twin the round starts from.
    for (const auto& start : {first, second})
    {
        ASSERT_TRUE (rig.presets().loadPreset (start));
        std::set<juce::String> seen;

        for (int step = 0; step < 4; ++step)
        {
            click (rig, "next-preset button");
            seen.insert (rig.presets().getCurrentPreset()->id.toString());
        }

        EXPECT_EQ (seen.size(), 4u);
        EXPECT_EQ (rig.presets().getCurrentPreset()->id, start.id);
    }
}

TEST (MainBehaviour, SteppingWithoutACurrentKnownPresetDoesNothingAndASingleOneReloadsItself)
{
    EditorRig rig;
    rig.open();

    // Only the embedded default is known: next and previous reload it.
    ASSERT_TRUE (rig.presets().getCurrentPreset().has_value());
    rig.parameters().setParameterValue ("control_mix", 12.0f);
    click (rig, "next-preset button");
    EXPECT_EQ (rig.presets().getCurrentPreset()->id, quendrix::PresetManager::defaultPresetId());
    EXPECT_NE (rig.parameters().getParameterValue ("control_mix"), 12.0f) << "reloaded";
    rig.parameters().setParameterValue ("control_mix", 12.0f);
    click (rig, "previous-preset button");
    EXPECT_NE (rig.parameters().getParameterValue ("control_mix"), 12.0f) << "reloaded";

    // A current preset that is no longer among the known ones (its file gone at the last scan): nothing is
    // loaded.
    PresetShelf shelf (rig);
    shelf.add ("A", "gone");
    rig.presets().rescanPresets();
    const auto file = rig.presets().getRootFolder().getChildFile ("A.0/gone.vmbl");
    ASSERT_TRUE (rig.presets().loadPreset (file));
    ASSERT_EQ (shelf.current(), "A/gone");
    ASSERT_TRUE (file.deleteFile());
    rig.presets().rescanPresets();
    ASSERT_EQ (shelf.current(), "A/gone");

    rig.parameters().setParameterValue ("control_mix", 12.0f);
    click (rig, "next-preset button");
    click (rig, "previous-preset button");
    EXPECT_EQ (shelf.current(), "A/gone");
    EXPECT_EQ (rig.parameters().getParameterValue ("control_mix"), 12.0f);
}

TEST (MainBehaviour, TheDefaultPresetButtonLoadsTheEmbeddedDefault)
{
    EditorRig rig;
    const auto defaultMix =
        rig.parameters().getParameterValue ("control_mix"); // the default preset is loaded
    PresetShelf shelf (rig);
    const auto other = shelf.add ("A", "other");
    rig.presets().rescanPresets();
    rig.open();
    ASSERT_TRUE (rig.presets().loadPreset (other));
    rig.parameters().setParameterValue ("control_mix", 3.0f);

    click (rig, "default-preset button");
    EXPECT_EQ (rig.presets().getCurrentPreset()->id, quendrix::PresetManager::defaultPresetId());
    EXPECT_FLOAT_EQ (rig.parameters().getParameterValue ("control_mix"), defaultMix);
    EXPECT_NE (defaultMix, 3.0f);
}

//==================================================================================================================
TEST (MainBehaviour, TheCompanyLogoDimsUnderThePointerAndOpensTheHomePage)
{
    EditorRig rig;
    rig.open();
    auto& main = rig.main();
    auto& logo = rig.child<juce::ImageComponent> ("company logo");
    auto& knob = rig.child<kelvrofx::RotarySlider> ("drive knob");

    std::vector<juce::String> opened;
    main.openInBrowser = [&] (const juce::URL& url) { opened.push_back (url.toString (true)); };

    // The logo's events, as the main component hears them as the logo's mouse listener.
    main.mouseEnter (widget_test::mouseAt (logo, {5.0f, 5.0f}));
    EXPECT_EQ (juce::roundToInt (logo.getAlpha() * 255.0f), 191) << "three quarters, as an opacity of 255";
    main.mouseExit (widget_test::mouseAt (logo, {5.0f, 5.0f}));
    EXPECT_FLOAT_EQ (logo.getAlpha(), 1.0f);

    // Another widget's hover and click change nothing.
    main.mouseEnter (widget_test::mouseAt (knob, {5.0f, 5.0f}));
    main.mouseDown (widget_test::mouseAt (knob, {5.0f, 5.0f}, widget_test::leftButton));
    EXPECT_FLOAT_EQ (logo.getAlpha(), 1.0f);
    EXPECT_TRUE (opened.empty());

    main.mouseDown (widget_test::mouseAt (logo, {5.0f, 5.0f}, widget_test::leftButton));
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_EQ (opened.front(), juce::String (quendrix::product::homePageAddress));

    // A plain https address: JUCE hands it to a shell on Linux.
    const auto address = opened.front();
    EXPECT_TRUE (address.startsWith ("https://")) << address;
    EXPECT_FALSE (address.containsAnyOf ("\"'$`\\ ")) << address;
}

TEST (MainBehaviour, TheReverbTailIsTypedWithOneDecimalAndOtherKnobsAsTheyShow)
{
    EditorRig rig;
    rig.open();

    auto editText = [&] (const char* labelId)
    {
        auto& label = rig.child<quendrix::SliderAttachedLabel> (labelId);
        label.mouseDoubleClick (widget_test::mouseAt (label, {30, 8}, widget_test::leftButton, {30, 8}, 2));
        auto* editor = label.getLabel().getCurrentTextEditor();
        const auto text = editor != nullptr ? editor->getText() : juce::String ("(no editor)");
        label.getLabel().hideEditor (true);
        return text;
    };

    struct Case
    {
        float tailIndex;
        const char* text;
    };

    // The tail's choices are 0.5 s to 5 s in half seconds.
    for (const auto& c : {Case{4.0f, "2.5"}, Case{7.0f, "4.0"}, Case{0.0f, "0.5"}, Case{9.0f, "5.0"}})
    {
        rig.parameters().setParameterValue ("flavour_reverb_tail", c.tailIndex);
        EXPECT_EQ (editText ("tail label"), c.text) << c.tailIndex;
    }

    // The duck knob has no formatter of its own: its whole percent.
    rig.parameters().setParameterValue ("flavour_duck", 40.0f);
    EXPECT_EQ (editText ("duck label"), "40");
}
