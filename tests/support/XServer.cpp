// Kept apart from JUCE's headers: Xlib's macros (None, KeyPress, Bool) clash with JUCE's names.
#include "XServer.h"

#include <X11/Xlib.h>

namespace x_server
{
namespace
{
Display* connection = nullptr;

int ignoreError (Display*, XErrorEvent*)
{
    return 0;
}

// The atoms JUCE asks for only if they exist.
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
} // namespace

bool prepare()
{
    if (connection != nullptr)
        return true;

    connection = XOpenDisplay (nullptr);

    if (connection == nullptr)
        return false;

    XSetErrorHandler (ignoreError);

    for (const auto* name : atomsOfAWindowManager)
        XInternAtom (connection, name, False);

    XSync (connection, False);
    return true;
}

void release()
{
    if (connection != nullptr)
        XCloseDisplay (connection);

    connection = nullptr;
}
} // namespace x_server
