// The editor window on the display, with a pointer that the test moves and presses: the events reach the
// main component and the window through the mouse listeners they register on the company logo and the resize
// corner, and a press on the bypass veil reaches the veil, not the control under it.

#include "unit/editor/EditorRig.h"

#include "framework/platform/ProductConstants.h"
#include "support/OnScreen.h"

#include <gtest/gtest.h>

using namespace editor_window_test;

namespace
{
class EditorOnScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!on_screen::hasDisplay())
            GTEST_SKIP() << on_screen::noDisplay;
    }

    void TearDown() override
    {
        if (peer != nullptr)
        {
            pointerAt ({1500.0f, 1000.0f}); // out of the window: nothing stays under the pointer
            rig.editor->removeFromDesktop();
        }
    }

    /** Opens the editor as a window of its own. */
    quendrix::QuendrixAudioProcessorEditor& show()
    {
        auto& editor = rig.open();
        editor.setTopLeftPosition (0, 0);
        editor.addToDesktop (0);
        editor.setVisible (true);
        peer = editor.getPeer();
        EXPECT_NE (peer, nullptr);
        return editor;
    }

    /** The pointer at a position in the window, with the given buttons held: the system's pointer moves
       there, and the window is told of the move or press at once. */
    void pointerAt (juce::Point<float> position, juce::ModifierKeys mods = {})
    {
        on_screen::pointerAt (*rig.editor, position, mods, time);
    }

    /** A press and release at a position of the window. */
    void clickAt (juce::Point<float> position)
    {
        pointerAt (position);
        pointerAt (position, juce::ModifierKeys::leftButtonModifier);
        pointerAt (position);
    }

    /** The centre of a child of the main component, in the window (the main component at scale 1). */
    juce::Point<float> centreOf (const char* id)
    {
        auto* child = rig.main().findChildWithID (id);
        EXPECT_NE (child, nullptr) << id;
        return child != nullptr ? child->getBounds().getCentre().toFloat() : juce::Point<float>();
    }

    EditorRig rig;
    juce::ComponentPeer* peer = nullptr;
    juce::int64 time = juce::Time::currentTimeMillis();
};
} // namespace

TEST_F (EditorOnScreen, TheCompanyLogoDimsUnderThePointerAndItsClickOpensTheHomePage)
{
    show();
    ASSERT_NE (peer, nullptr);
    auto& logo = rig.child<juce::ImageComponent> ("company logo");
    std::vector<juce::String> opened;
    rig.main().openInBrowser = [&] (const juce::URL& url) { opened.push_back (url.toString (true)); };

    pointerAt (centreOf ("company logo"));
    EXPECT_EQ (juce::roundToInt (logo.getAlpha() * 255.0f), 191);

    pointerAt (centreOf ("drive knob"));
    EXPECT_EQ (logo.getAlpha(), 1.0f);

    // A click elsewhere opens nothing; one on the logo opens the maker's home page.
    clickAt (centreOf ("plug-in logo"));
    EXPECT_TRUE (opened.empty());
    clickAt (centreOf ("company logo"));
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_EQ (opened.front(), juce::String (quendrix::product::homePageAddress));
}

TEST_F (EditorOnScreen, ADoubleClickOnTheResizeCornerReturnsToTheDefaultScale)
{
    rig.parameters().setStateProperty ("scale_fac_id", 1.25);
    auto& editor = show();
    ASSERT_NE (peer, nullptr);
    ASSERT_EQ (editor.getHeight(), 630);

    // A double-click on the panel beside it does nothing.
    const juce::Point<float> panel{900.0f, 580.0f};
    clickAt (panel);
    clickAt (panel);
    EXPECT_EQ (editor.getHeight(), 630);

    const auto corner = editor.getResizeCorner()->getBounds().getCentre().toFloat();
    clickAt (corner);
    clickAt (corner);
    EXPECT_EQ (editor.getHeight(), 504);
    EXPECT_EQ (editor.getWidth(), 832);
    EXPECT_DOUBLE_EQ (rig.storedScale(), 1.0);
}

TEST_F (EditorOnScreen, APressAnywhereOnTheVeilSwitchesThePlugInOnAndReachesNothingUnderIt)
{
    rig.parameters().setParameterValue ("power", 0.0f);
    rig.parameters().setParameterValue ("control_drive_type", 0.0f);
    show();
    ASSERT_NE (peer, nullptr);
    auto& veil = rig.child<quendrix::BypassComponent> ("bypass overlay");
    ASSERT_TRUE (testwait::pumpUntil ([&] { return veil.isVisible() && veil.getAlpha() == 1.0f; }));

    // Over the lowest of the drive-type selector's three positions, which a press would select.
    auto& selector = rig.child<kelvrofx::ThreeStateButton> ("drive-type selector");
    ASSERT_EQ (selector.getState(), 0);
    const auto lowest = selector.getBounds().getBottomLeft().toFloat() + juce::Point<float> (8.5f, -6.0f);
    clickAt (lowest);

    EXPECT_FALSE (veil.isVisible());
    EXPECT_EQ (rig.parameters().getParameterValue ("power"), 1.0f);
    EXPECT_EQ (selector.getState(), 0);

    // Now the same press reaches the selector.
    clickAt (lowest);
    EXPECT_TRUE (testwait::pumpUntil ([&] { return selector.getState() == 2; }));
}
