#include "framework/platform/HostKeyboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <dlfcn.h>

#include <type_traits>

namespace quendrix::platform
{
namespace
{
/** The few Xlib functions this needs, from the library loaded at run time. */
struct Xlib
{
    decltype (&::XOpenDisplay) openDisplay = nullptr;
    decltype (&::XCloseDisplay) closeDisplay = nullptr;
    decltype (&::XQueryTree) queryTree = nullptr;
    decltype (&::XFree) free = nullptr;
    decltype (&::XInternAtom) internAtom = nullptr;
    decltype (&::XGetWindowProperty) getWindowProperty = nullptr;
    decltype (&::XSetInputFocus) setInputFocus = nullptr;
    decltype (&::XSync) sync = nullptr;
    decltype (&::XSetErrorHandler) setErrorHandler = nullptr;

    static const Xlib* get()
    {
        static const Xlib xlib;
        return xlib.complete ? &xlib : nullptr;
    }

private:
    Xlib()
    {
        // Kept loaded for the life of the process, as JUCE keeps its own handle.
        auto* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

        if (library == nullptr)
            return;

        const auto load = [library] (auto& function, const char* name)
        {
            function = reinterpret_cast<std::remove_reference_t<decltype (function)>> (dlsym (library, name));
            return function != nullptr;
        };

        complete = load (openDisplay, "XOpenDisplay") && load (closeDisplay, "XCloseDisplay") &&
                   load (queryTree, "XQueryTree") && load (free, "XFree") &&
                   load (internAtom, "XInternAtom") && load (getWindowProperty, "XGetWindowProperty") &&
                   load (setInputFocus, "XSetInputFocus") && load (sync, "XSync") &&
                   load (setErrorHandler, "XSetErrorHandler");
    }

    bool complete = false;
};

/** The window's parent, or 0 when it has none or does not exist. */
::Window parentOf (const Xlib& x, ::Display* display, ::Window window, ::Window& root)
{
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;

    if (x.queryTree (display, window, &root, &parent, &children, &count) == 0)
        return 0;

    if (children != nullptr)
        x.free (children);

    return parent;
}

bool isManagedClient (const Xlib& x, ::Display* display, ::Window window, ::Atom wmState)
{
    ::Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;

    if (x.getWindowProperty (display, window, wmState, 0, 0, False, AnyPropertyType, &type, &format, &items,
                             &remaining, &data) != Success)
        return false;

    if (data != nullptr)
        x.free (data);

    return type != None;
}

/** The errors of a window that went away between two requests are no failure of ours: they are ignored
    while the hand-over runs (on its own connection, which nothing else uses). */
int ignoreErrors (::Display*, ::XErrorEvent*)
{
    return 0;
}
} // namespace

bool giveKeyboardToHost (std::uintptr_t ownWindow)
{
    const auto* x = Xlib::get();

    if (x == nullptr || ownWindow == 0)
        return false;

    auto* display = x->openDisplay (nullptr);

    if (display == nullptr)
        return false;

    const auto previousHandler = x->setErrorHandler (ignoreErrors);
    const auto wmState = x->internAtom (display, "WM_STATE", False);

    // Up from the host's window that holds ours to the root: the first window that the window manager
    // manages, else the outermost one.
    ::Window root = 0;
    ::Window target = 0;
    ::Window window = parentOf (*x, display, (::Window)ownWindow, root);

    while (window != 0 && window != root)
    {
        target = window;

        if (isManagedClient (*x, display, window, wmState))
            break;

        window = parentOf (*x, display, window, root);
    }

    if (target != 0)
        x->setInputFocus (display, target, RevertToParent, CurrentTime);

    x->sync (display, False);
    x->setErrorHandler (previousHandler);
    x->closeDisplay (display);
    return target != 0;
}
} // namespace quendrix::platform
