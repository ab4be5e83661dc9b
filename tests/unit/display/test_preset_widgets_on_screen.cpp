// The preset widgets in a window of their own, with the keyboard focus, the clipboard and the pointer:
// pasting into the name field, the paste button, a right click in the field, choosing a preset with the
// pointer and a row under the pointer.

#include "editor/skin/SkinLookAndFeel.h"
#include "editor/skin/SkinPresets.h"
#include "editor/skin/SkinSavePanel.h"
#include "support/OnScreen.h"
#include "support/PresetWidgetTestSupport.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

using namespace preset_widget_test;

namespace
{
/** A window of the editor's size with the product's look-and-feel, and a pointer and keyboard that the test
    drives as the window system would report them. */
class PresetsOnScreen : public on_screen::WindowTest<PluginLookAndFeel>
{
protected:
    PresetsOnScreen() : WindowTest (832, 504) {}

    juce::Point<float> centreOf (juce::Component& c)
    {
        return window.getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat();
    }

    /** Presses and releases the left button over the component's centre. */
    void clickOn (juce::Component& c)
    {
        const auto at = centreOf (c);
        pointerAt (at);
        pointerAt (at, widget_test::leftButton);
        pointerAt (at);
    }

    /** Keys as the window delivers them to the component with the focus. */
    void typeKeys (const juce::String& text)
    {
        for (auto p = text.getCharPointer(); !p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            peer->handleKeyPress (juce::KeyPress ((int)c, {}, c));
        }
    }

    void key (const juce::KeyPress& press) { peer->handleKeyPress (press); }
};

int mostOpaque (const juce::Image& image)
{
    int best = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            best = juce::jmax (best, (int)image.getPixelAt (x, y).getAlpha());

    return best;
}
} // namespace

TEST_F (PresetsOnScreen, PastedNamesAreCleanedAndTypedSpacesSurvive)
{
    PresetRig rig;
    SavingProcessor processor (rig);
    kelvrofx::SaveComponent panel (processor);
    window.addChildComponent (panel);
    panel.setBounds (window.getLocalBounds());
    panel.setVisible (true);

    auto& field = panel.getNameEditor();
    ASSERT_TRUE (focus (field));

    // A space typed after a word stays while the next word is still to come.
    typeKeys ("My ");
    EXPECT_EQ (field.getText(), "My ");

    juce::SystemClipboard::copyTextToClipboard ("Pad\r\n\t ");
    ASSERT_EQ (juce::SystemClipboard::getTextFromClipboard(), "Pad\r\n\t ");
    key (juce::KeyPress ('v', juce::ModifierKeys::commandModifier, 0));
    EXPECT_EQ (field.getText(), "My Pad");

    // Shift+Insert pastes the same way, at the caret.
    juce::SystemClipboard::copyTextToClipboard (" Two\ttone\n");
    key (juce::KeyPress (juce::KeyPress::insertKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_EQ (field.getText(), "My Pad Twotone");

    key (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (testwait::pumpUntil ([&] { return !panel.isVisible(); }));
    EXPECT_EQ (processor.names, std::vector<juce::String>{"My Pad Twotone"});
    EXPECT_TRUE (rig.userFolder().getChildFile ("My Pad Twotone.vmbl").existsAsFile());
}

TEST_F (PresetsOnScreen, ThePasteButtonReplacesTheTextWithTheCleanedClipboard)
{
    kelvrofx::TextEditor editor (true);
    window.addAndMakeVisible (editor);
    editor.setBounds (20, 20, 265, 29);
    EXPECT_EQ (editor.getPasteButton().getBounds(), juce::Rectangle<int> (240, 0, 25, 29));
    ASSERT_TRUE (editor.getPasteButton().isVisible());

    editor.setText ("old text");
    juce::SystemClipboard::copyTextToClipboard ("a\tb\n");
    clickOn (editor.getPasteButton());
    EXPECT_EQ (editor.getText(), "ab");

    // Typing afterwards is left as typed, trailing space and all.
    ASSERT_TRUE (focus (editor));
    editor.moveCaretToEnd();
    typeKeys (" c ");
    EXPECT_EQ (editor.getText(), "ab c ");

    // Without the button there is none to click.
    kelvrofx::TextEditor plain (false);
    EXPECT_FALSE (plain.getPasteButton().isVisible());
}

TEST_F (PresetsOnScreen, ARightClickInTheNameFieldOpensNoMenuAndLeavesTheCaret)
{
    PresetRig rig;
    SavingProcessor processor (rig);
    kelvrofx::SaveComponent panel (processor);
    window.addChildComponent (panel);
    panel.setBounds (window.getLocalBounds());
    panel.setVisible (true);

    auto& field = panel.getNameEditor();
    ASSERT_TRUE (focus (field));
    field.setText ("abcdefgh");
    field.setCaretPosition (0);

    const auto nearEnd = window.getLocalPoint (&field, juce::Point<int> (200, 14)).toFloat();
    pointerAt (nearEnd);
    pointerAt (nearEnd, juce::ModifierKeys::rightButtonModifier);
    pointerAt (nearEnd);
    ASSERT_TRUE (testwait::deliverPostedMessages());
    EXPECT_EQ (field.getCaretPosition(), 0);
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus()) << "no menu was open";

    // A left click there places the caret: the clicks reach the field.
    pointerAt (nearEnd, widget_test::leftButton);
    pointerAt (nearEnd);
    EXPECT_EQ (field.getCaretPosition(), 8);
}

TEST_F (PresetsOnScreen, ChoosingAPresetWithThePointer)
{
    PresetRig rig;
    rig.writePreset ("Bass", "Deep", 10.0f);
    rig.writePreset ("Pads", "Warm Pad", 30.0f);
    rig.writePreset ("Pads", "Air", 40.0f);
    rig.rescan();

    kelvrofx::PresetCombo combo (rig.manager);
    kelvrofx::PresetWindow browser (rig.manager, {213, 58, 400, 300},
                                    {PresetField::category, PresetField::name});
    window.addAndMakeVisible (combo);
    combo.setBounds (213, 29, 400, 20);
    window.addChildComponent (browser);
    browser.setBounds (window.getLocalBounds());
    combo.onClick = [&browser] { browser.setVisible (true); };

    clickOn (combo);
    ASSERT_TRUE (browser.isVisible());

    auto& categories = *browser.getList (0);
    auto& names = *browser.getList (1);
    clickOn (*rowOf (categories, "Pads"));
    ASSERT_EQ (rowTexts (names), (std::vector<juce::String>{"Air", "Warm Pad"}));

    // The press loads the preset, whose refill deletes the row under the pointer while the window is still
    // delivering the press to it.
    juce::Component::SafePointer<quendrix::ListEntryComponentBase> row (rowOf (names, "Warm Pad"));
    const auto at = centreOf (*row);
    pointerAt (at);
    pointerAt (at, widget_test::leftButton);
    EXPECT_EQ (row, nullptr);
    pointerAt (at);

    ASSERT_TRUE (rig.manager.getCurrentPreset().has_value());
    EXPECT_EQ (rig.manager.getCurrentPreset()->name, "Warm Pad");
    EXPECT_EQ (combo.getDisplayText(), "warm pad");
    EXPECT_TRUE (browser.isVisible()) << "choosing leaves the browser open";

    // A row under the pointer dims its text to three quarters.
    auto* air = rowOf (names, "Air");
    ASSERT_NE (air, nullptr);
    const auto plain = mostOpaque (widget_test::snapshot (*air));
    pointerAt (centreOf (*air));
    ASSERT_TRUE (air->isMouseOver());
    const auto dimmed = mostOpaque (widget_test::snapshot (*air));
    EXPECT_EQ (plain, 255);
    EXPECT_NEAR (dimmed, 191, 1);

    // A click outside the panel closes it.
    pointerAt ({100.0f, 450.0f});
    pointerAt ({100.0f, 450.0f}, widget_test::leftButton);
    pointerAt ({100.0f, 450.0f});
    EXPECT_FALSE (browser.isVisible());
}
