#pragma once

/** The X server that JUCE's windows open on in a program that is not a JUCE application: the display tests
    and the benchmark's editor table (xvfb-run starts a server for them). A bare server has no window manager,
    and JUCE, built for plug-ins, installs no X error handler and uses atoms that a window manager would have
    made (the window type, its state): prepare() makes those atoms, installs an error handler that ignores
    errors (as hosts do), and keeps a connection open so that the server keeps them. */
namespace x_server
{
/** True when a display could be opened. */
bool prepare();

void release();
} // namespace x_server
