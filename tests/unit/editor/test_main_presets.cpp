// The preset widgets in the editor: the selector opens the browser, a choice in the browser loads a preset
// that the buttons then step from, the save button's panel saves a user preset through the processor, and the
// default-preset button resets.

#include "EditorRig.h"

#include "editor/skin/SkinPresets.h"
#include "editor/skin/SkinSavePanel.h"

using namespace editor_window_test;

namespace
{
/** Writes <preset root>/<category>/<name>.vmbl with the current parameters and the given mix. */
void writePreset (EditorRig& rig, const juce::String& category, const juce::String& name, float mix)
{
    quendrix::PresetManager::Preset preset;
    preset.name = name;
    preset.category = category;
    preset.id = juce::Uuid();

    const auto file = rig.presets().getRootFolder().getChildFile (category).getChildFile (name + ".vmbl");
    ASSERT_TRUE (rig.writePresetFile (file, preset, "mix", mix));
}

juce::String current (EditorRig& rig)
{
    const auto preset = rig.presets().getCurrentPreset();
    return preset.has_value() ? preset->category + "/" + preset->name : juce::String ("(none)");
}

/** A press on a row, as the row's mouse handling receives it. */
void press (juce::Component& component)
{
    const juce::Point<float> at (5.0f, 5.0f);
    component.mouseDown (widget_test::mouseAt (component, at, widget_test::leftButton, at));
}

quendrix::ListEntryComponentBase* row (quendrix::ListComponentBase& list, const juce::String& text)
{
    auto* wrapper = list.getWrapper();

    for (int i = 0; wrapper != nullptr && i < wrapper->getNumEntries(); ++i)
    {
        auto* entry = wrapper->getEntry (i);
        const auto value = entry->getPreset().getField (list.getField());

        if (const auto* t = std::get_if<juce::String> (&value); t != nullptr && *t == text)
            return entry;
    }

    ADD_FAILURE() << "no row " << text;
    return nullptr;
}

/** Chooses the category and then the name in the browser, as the user's clicks do. */
void choose (kelvrofx::PresetWindow& browser, const juce::String& category, const juce::String& name)
{
    if (auto* r = row (*browser.getList (0), category))
        press (*r);

    if (auto* r = row (*browser.getList (1), name))
        press (*r);
}

void clickButton (EditorRig& rig, const char* id)
{
    auto& button = rig.child<juce::Button> (id);
    button.triggerClick();
    ASSERT_TRUE (testwait::deliverPostedMessages());
}
} // namespace

TEST (MainPresets, TheSelectorOpensTheBrowserWhichAnOutsideClickCloses)
{
    EditorRig rig;
    rig.open();
    auto& selector = rig.child<kelvrofx::PresetCombo> ("preset selector");
    auto& browser = rig.child<kelvrofx::PresetWindow> ("preset browser");
    EXPECT_EQ (selector.getDisplayText(), "default preset");
    ASSERT_FALSE (browser.isVisible());

    const juce::Point<float> middle (200.0f, 10.0f);
    selector.mouseDown (widget_test::mouseAt (selector, middle, widget_test::leftButton, middle));
    EXPECT_TRUE (browser.isVisible());
    selector.mouseDown (widget_test::mouseAt (selector, middle, widget_test::leftButton, middle));
    EXPECT_TRUE (browser.isVisible()) << "a second click leaves it open";

    // Opened on the current preset: its category and name are marked.
    ASSERT_NE (row (*browser.getList (0), "Factory"), nullptr);
    EXPECT_TRUE (row (*browser.getList (0), "Factory")->isSelected());
    EXPECT_TRUE (row (*browser.getList (1), "Default Preset")->isSelected());

    const juce::Point<float> outside (50.0f, 450.0f);
    browser.mouseDown (widget_test::mouseAt (browser, outside, widget_test::leftButton, outside));
    EXPECT_FALSE (browser.isVisible());
}

TEST (MainPresets, AChoiceInTheBrowserLoadsThePresetAndTheButtonsStepOnFromIt)
{
    EditorRig rig;
    writePreset (rig, "Bass", "Deep", 10.0f);
    writePreset (rig, "Bass", "Round", 20.0f);
    writePreset (rig, "Pads", "Air", 30.0f);
    writePreset (rig, "Pads", "Warm", 40.0f);
    rig.presets().rescanPresets();
    rig.open();

    auto& selector = rig.child<kelvrofx::PresetCombo> ("preset selector");
    auto& browser = rig.child<kelvrofx::PresetWindow> ("preset browser");
    browser.setVisible (true);

    choose (browser, "Bass", "Round");
    EXPECT_EQ (current (rig), "Bass/Round");
    EXPECT_NEAR (rig.parameters().getParameterValue ("mix"), 20.0f, 0.01f);
    EXPECT_EQ (selector.getDisplayText(), "round");

    // Category, then name: Bass/Deep, Bass/Round, Factory/Default Preset, Pads/Air, Pads/Warm.
    clickButton (rig, "next-preset button");
    EXPECT_EQ (current (rig), "Factory/Default Preset");
    EXPECT_EQ (selector.getDisplayText(), "default preset");
    EXPECT_TRUE (row (*browser.getList (1), "Default Preset")->isSelected()) << "the browser follows";

    choose (browser, "Pads", "Warm");
    EXPECT_EQ (current (rig), "Pads/Warm");
    clickButton (rig, "next-preset button");
    EXPECT_EQ (current (rig), "Bass/Deep") << "wrapped round";
    EXPECT_NEAR (rig.parameters().getParameterValue ("mix"), 10.0f, 0.01f);
    clickButton (rig, "previous-preset button");
    EXPECT_EQ (current (rig), "Pads/Warm");
    EXPECT_EQ (selector.getDisplayText(), "warm");
    EXPECT_EQ (browser.getList (1)->getSelected()->name, "Warm");

    // The default-preset button from there.
    clickButton (rig, "default-preset button");
    EXPECT_EQ (current (rig), "Factory/Default Preset");
    EXPECT_EQ (selector.getDisplayText(), "default preset");
}

TEST (MainPresets, TheSaveButtonsPanelSavesAUserPresetThroughTheProcessor)
{
    EditorRig rig;
    rig.open();
    auto& panel = rig.child<kelvrofx::SaveComponent> ("save panel");
    auto& browser = rig.child<kelvrofx::PresetWindow> ("preset browser");
    ASSERT_FALSE (panel.isVisible());

    clickButton (rig, "save button");
    ASSERT_TRUE (panel.isVisible());

    rig.parameters().setParameterValue ("mix", 33.0f);
    panel.getNameEditor().setText ("My Sound");
    panel.getSaveButton().triggerClick();
    ASSERT_TRUE (testwait::deliverPostedMessages());
    EXPECT_FALSE (panel.isVisible());

    const auto file = quendrix::getUserPresetFolder().getChildFile ("My Sound.vmbl");
    EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
    EXPECT_EQ (current (rig), "User/My Sound");
    EXPECT_EQ (rig.child<kelvrofx::PresetCombo> ("preset selector").getDisplayText(), "my sound");

    // The browser lists it under "User", and it loads from there.
    rig.parameters().setParameterValue ("mix", 80.0f);
    browser.setVisible (true);
    choose (browser, "User", "My Sound");
    EXPECT_NEAR (rig.parameters().getParameterValue ("mix"), 33.0f, 0.01f);

    // A name the processor refuses keeps the panel open with the reason.
    clickButton (rig, "save button");
    panel.getNameEditor().setText ("CON");
    panel.getSaveButton().triggerClick();
    ASSERT_TRUE (testwait::deliverPostedMessages());
    EXPECT_TRUE (panel.isVisible());
    EXPECT_EQ (panel.getCaption().getText(),
               quendrix::getDescription (quendrix::UserPresetSaveResult::nameRefused));
}
