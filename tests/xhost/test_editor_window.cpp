// The editor in the host's own window: it opens at the size it reports, sits in the host's window and paints
// all of it; closing it and unloading the plug-in leave none of its windows behind, and it opens again.

#include "xhost/XHostFixture.h"

#include <algorithm>

using namespace tarvolen::xhost;
using namespace tarvolen::xhost::testing;

namespace
{
/** Whether a grab shows the host's own backdrop anywhere: where it does, the plug-in's window does not cover
    the host's. */
bool showsBackdrop (const Pixels& pixels)
{
    return std::find (pixels.argb.begin(), pixels.argb.end(), Host::backdrop) != pixels.argb.end();
}

/** Whether a column (or a row) of a grab is black all through: what the VST 2.4 wrapper's own window shows
    where the editor does not paint. */
bool blackColumn (const Pixels& pixels, int x)
{
    for (int y = 0; y < pixels.height; ++y)
        if ((pixelAt (pixels, x, y) & 0xffffffu) != 0)
            return false;
    return true;
}

bool blackRow (const Pixels& pixels, int y)
{
    for (int x = 0; x < pixels.width; ++x)
        if ((pixelAt (pixels, x, y) & 0xffffffu) != 0)
            return false;
    return true;
}
} // namespace

class EditorWindow : public HostTest
{
};

TEST_P (EditorWindow, OpensAtItsReportedSizeInsideTheHostWindowAndPaintsAllOfIt)
{
    ASSERT_NE (load(), nullptr);
    Pixels painted;
    ASSERT_TRUE (openAndPaint (&painted));

    // The size at the display's default scale (the test display is 96 DPI), before the editor opened and
    // after: the height exactly, the width at the design's aspect.
    const XDisplay display;
    const auto expected = defaultEditorSize (display);
    const auto& opening = host->opening();
    ASSERT_TRUE (opening.before.has_value() && opening.after.has_value());
    EXPECT_EQ (opening.before->height, expected.height);
    EXPECT_NEAR (opening.before->width, expected.width, 1);
    EXPECT_EQ (*opening.after, *opening.before);
    for (const auto& request : host->sizeRequests())
        EXPECT_EQ (request, *opening.before) << "a size request";

    // The plug-in's window fills the host's exactly, and the host's window has the reported size.
    const auto hostArea = host->hostArea();
    const auto pluginArea = host->pluginArea();
    ASSERT_TRUE (hostArea && pluginArea);
    EXPECT_EQ (hostArea->size(), *opening.before) << *hostArea;
    EXPECT_TRUE (hostArea->contains (*pluginArea)) << *pluginArea << " in " << *hostArea;
    EXPECT_EQ (pluginArea->size(), hostArea->size());

    // It has painted all of it: nothing of the host's backdrop shows, and neither the last column nor the
    // last row is left black.
    const auto whole = host->grabHost();
    ASSERT_TRUE (whole.has_value());
    EXPECT_FALSE (showsBackdrop (*whole));
    EXPECT_FALSE (blackColumn (painted, painted.width - 1));
    EXPECT_FALSE (blackRow (painted, painted.height - 1));
    if (HasFailure())
        writePng (painted, ::testing::TempDir() + "xhost-" + settingName ({GetParam(), 0}) + ".png");
}

TEST_P (EditorWindow, ClosingAndUnloadingLeaveNoWindowOfThePluginAndItOpensAgain)
{
    ASSERT_NE (load(), nullptr);
    const XDisplay display;
    std::vector<WindowId> pluginWindows;
    int windowsWhileOpen = 0, windowsBetween = -1;

    for (int round = 1; round <= 2; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        ASSERT_TRUE (openAndPaint());
        const auto plugin = host->pluginWindow();
        pluginWindows.push_back (plugin);
        // The windows of the plug-in's connection: the count sees the open editor's.
        const auto open = display.countWindows ({plugin});
        if (round == 1)
            windowsWhileOpen = open;
        EXPECT_EQ (open, windowsWhileOpen) << "windows pile up while the editor is open";

        // The plug-in takes its window away itself, out of the host's window that is still there.
        host->removeEditor();
        EXPECT_FALSE (host->isEditorOpen());
        EXPECT_TRUE (host->serveUntil ([&] { return !display.info (plugin).has_value(); }))
            << "the plug-in's window outlived its editor";

        // What the toolkit keeps of its own for the process (one window that is never shown, the first of
        // the plug-in's connection) is what every round leaves.
        if (round == 1)
        {
            windowsBetween = display.countWindows ({plugin});
            EXPECT_LT (windowsBetween, windowsWhileOpen);
        }
        EXPECT_TRUE (host->serveUntil ([&] { return display.countWindows ({plugin}) == windowsBetween; }))
            << display.countWindows ({plugin}) - windowsBetween
            << " more windows of the plug-in than after the first round";
        host->closeEditor();
    }

    // Unloaded, the plug-in has nothing on the display.
    host.reset();
    EXPECT_EQ (display.countWindows (pluginWindows), 0) << "windows of the plug-in left after unloading";
}

TARVOLEN_XHOST_SETTINGS (EditorWindow);
