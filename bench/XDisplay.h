#pragma once

namespace bench::x_display
{
/** Readies the X display for JUCE's windows in a program that is not a JUCE application (which installs no
    error handler of its own): X errors are ignored, as hosts do, and the window manager's atoms that JUCE
    looks up only when they exist are made to exist, so that a bare server (Xvfb without a window manager)
    does not end the program over them. Returns false when no display can be opened. */
bool prepare();
} // namespace bench::x_display
