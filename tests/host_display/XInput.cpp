/*
 * Sends pointer and keyboard input as XTest requests over one shared Xlib connection, syncing with
 * the server before each call returns. Callers check available() first, because the input
 * functions use the connection without testing it for null.
 */
#include "XInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cctype>

namespace tarvolen::testing::x_input
{
namespace
{
/** One connection for the whole program, so that the server never sees its last client go between two
    inputs. */
::Display* display()
{
    static ::Display* const connection = XOpenDisplay (nullptr);
    return connection;
}

void flush()
{
    // Waits until the server has processed the requests, not merely received them; False keeps
    // queued events.
    XSync (display(), False);
}

void pressKeysym (KeySym keysym, bool shift)
{
    auto* d = display();
    const auto code = XKeysymToKeycode (d, keysym);

    // Keycode 0 means the keyboard mapping has no key for this keysym, so nothing is pressed.
    if (code == 0)
        return;

    const auto shiftCode = XKeysymToKeycode (d, XK_Shift_L);

    if (shift)
        XTestFakeKeyEvent (d, shiftCode, True, CurrentTime);

    XTestFakeKeyEvent (d, code, True, CurrentTime);
    XTestFakeKeyEvent (d, code, False, CurrentTime);

    if (shift)
        XTestFakeKeyEvent (d, shiftCode, False, CurrentTime);

    flush();
}
} // namespace

bool available()
{
    auto* d = display();

    if (d == nullptr)
        return false;

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    return XTestQueryExtension (d, &eventBase, &errorBase, &major, &minor) == True;
}

void moveTo (int x, int y)
{
    // Screen -1 is the one the pointer is already on.
    XTestFakeMotionEvent (display(), -1, x, y, CurrentTime);
    flush();
}

void click (int button)
{
    XTestFakeButtonEvent (display(), (unsigned int)button, True, CurrentTime);
    flush();
    XTestFakeButtonEvent (display(), (unsigned int)button, False, CurrentTime);
    flush();
}

// Upper case goes out as the lower-case key with Shift held: "M" presses m under Shift.
// Punctuation such as "-" is skipped.
void type (const std::string& text)
{
    for (const auto c : text)
    {
        const auto u = (unsigned char)c;

        if (c == ' ')
            pressKeysym (XK_space, false);
        else if (std::isalnum (u))
            pressKeysym (XStringToKeysym (std::string (1, (char)std::tolower (u)).c_str()),
                         std::isupper (u) != 0);
    }
}

void key (const std::string& keysymName)
{
    pressKeysym (XStringToKeysym (keysymName.c_str()), false);
}
} // namespace tarvolen::testing::x_input
