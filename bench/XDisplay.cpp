// Kept apart from JUCE's headers: Xlib's macros (None, KeyPress, Bool) clash with JUCE's names.
#include "XDisplay.h"

#include <X11/Xlib.h>

namespace bench::x_display
{
namespace
{
int ignoreError (Display*, XErrorEvent*)
{
    return 0;
}

const char* const atomsOfAWindowManager[] = {
    "WM_PROTOCOLS",
    "WM_TAKE_FOCUS",
    "WM_DELETE_WINDOW",
    "_NET_WM_PING",
    "WM_CHANGE_STATE",
    "WM_STATE",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_COMBO",
    "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN",
    "_NET_WM_STATE_SKIP_TASKBAR",
    "_NET_WM_STATE_FULLSCREEN",
    "_NET_FRAME_EXTENTS",
    "_NET_WORKAREA",
    "_NET_WM_ALLOWED_ACTIONS",
    "_MOTIF_WM_HINTS",
    "_WIN_HINTS",
    "KWM_WIN_DECORATION",
    "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE",
};

Display* connection = nullptr;
} // namespace

bool prepare()
{
    if (connection != nullptr)
        return true;

    XSetErrorHandler (ignoreError);
    connection = XOpenDisplay (nullptr);

    if (connection == nullptr)
        return false;

    // The connection stays open for the whole program, so that the server keeps the atoms.
    for (const auto* name : atomsOfAWindowManager)
        XInternAtom (connection, name, False);

    XSync (connection, False);
    return true;
}
} // namespace bench::x_display
