// Real input through the X server reaches the plug-in's editor and the host's own window: a click on a
// section's power switch moves its parameter as the host sees it, and keys pressed while the host's window
// has the focus arrive there.

#include "xhost/XHostFixture.h"

#include <X11/keysym.h>

#include <cmath>

using namespace tarvolen::xhost;
using namespace tarvolen::xhost::testing;

namespace
{
/** The middle of the control section's power switch in the editor's design (832 x 504). */
constexpr double powerSwitchX = 79.5, powerSwitchY = 135.5;

bool hasEdit (const std::vector<Edit>& edits, Edit::Kind kind, int index)
{
    for (const auto& e : edits)
        if (e.kind == kind && e.index == index)
            return true;
    return false;
}
} // namespace

class RealInput : public HostTest
{
};

TEST_P (RealInput, AClickOnASectionPowerSwitchMovesItsParameterAsTheHostSeesIt)
{
    ASSERT_NE (load(), nullptr);
    ASSERT_TRUE (openAndPaint());

    const auto power = host->parameterIndex ("Control Power");
    ASSERT_GE (power, 0) << "no parameter \"Control Power\"";
    const auto before = host->parameters();
    ASSERT_EQ (before[(size_t)power], 1.0) << "the section is on";

    // The editor's scale is its window's height over the design's.
    const auto area = host->pluginArea();
    ASSERT_TRUE (area.has_value());
    const auto scale = area->height / 504.0;
    host->clearEdits();
    ASSERT_TRUE (host->clickInPlugin ((int)std::lround (powerSwitchX * scale),
                                      (int)std::lround (powerSwitchY * scale)));

    ASSERT_TRUE (host->serveUntil ([&] { return host->parameters() != before; })) << "no parameter moved";
    const auto after = host->parameters();
    for (size_t i = 0; i < after.size(); ++i)
        if ((int)i == power)
            EXPECT_EQ (after[i], 0.0) << "the section is off";
        else
            EXPECT_EQ (after[i], before[i]) << host->parameterName ((int)i) << " moved too";

    // The host was told of the gesture: its beginning, the value, its end.
    ASSERT_TRUE (host->serveUntil ([&] { return hasEdit (host->edits(), Edit::end, power); }))
        << "the gesture did not end";
    EXPECT_TRUE (hasEdit (host->edits(), Edit::begin, power));
    ASSERT_TRUE (hasEdit (host->edits(), Edit::perform, power));
    for (const auto& e : host->edits())
        if (e.kind == Edit::perform)
            EXPECT_EQ (e.index, power) << "an edit of " << host->parameterName (e.index);
}

TEST_P (RealInput, KeysPressedWhileTheHostWindowHasTheFocusReachIt)
{
    ASSERT_NE (load(), nullptr);
    ASSERT_TRUE (openAndPaint());

    // Keys go to the window under the pointer when that lies inside the focus window: keep the pointer off
    // the host's window, then give it the focus.
    ASSERT_TRUE (host->movePointerAway());
    ASSERT_TRUE (host->focusHostWindow());
    const auto parametersBefore = host->parameters();
    host->clearKeyEvents();

    Host::pressKey ("space");
    Host::typeText ("q7");
    ASSERT_TRUE (host->serveUntil ([&] { return host->keyEvents().size() >= 6; }))
        << host->keyEvents().size() << " key events reached the host's window";

    const KeyEvent expected[] = {{XK_space, host->hostWindow(), true}, {XK_space, host->hostWindow(), false},
                                 {XK_q, host->hostWindow(), true},     {XK_q, host->hostWindow(), false},
                                 {XK_7, host->hostWindow(), true},     {XK_7, host->hostWindow(), false}};
    ASSERT_EQ (host->keyEvents().size(), std::size (expected));
    for (size_t i = 0; i < std::size (expected); ++i)
    {
        const auto& seen = host->keyEvents()[i];
        EXPECT_EQ (seen.keysym, expected[i].keysym) << "event " << i;
        EXPECT_EQ (seen.window, expected[i].window) << "event " << i;
        EXPECT_EQ (seen.press, expected[i].press) << "event " << i;
    }
    EXPECT_EQ (host->focusedWindow(), host->hostWindow());
    EXPECT_EQ (host->parameters(), parametersBefore) << "a key moved a parameter";
}

TARVOLEN_XHOST_SETTINGS (RealInput);
