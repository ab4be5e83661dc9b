#pragma once

#include <cstdint>

namespace quendrix::platform
{
/** Gives the keyboard back to the host's window around an embedded editor window: on X11 the input focus goes
    to the host's top-level window that holds ownWindow (the client window that the window manager manages,
    or the outermost window below the root where none does), as a click on the host's window would leave it.
    A plug-in editor on Linux is an X window of its own inside the host's, and the host sees no key while the
    input focus stays on it.

    Xlib is loaded when first needed, as JUCE loads it, so that the plug-in still loads where there is none.
    Returns false, and changes nothing, where there is no X server, no such window or no host window around
    it. Message thread only. */
bool giveKeyboardToHost (std::uintptr_t ownWindow);
} // namespace quendrix::platform
