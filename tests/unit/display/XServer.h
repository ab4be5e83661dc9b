#pragma once

/** The X server the display tests run on (xvfb-run starts one). A bare server has no window manager, and
   JUCE, built for plug-ins, installs no X error handler and uses atoms that a window manager would have made
   (the window type, its state): prepare() makes those atoms, installs an error handler that only counts, and
    keeps a connection open so that the server keeps them. */
namespace display_test::x_server
{
/** True when a display could be opened. */
bool prepare();

void release();
} // namespace display_test::x_server
