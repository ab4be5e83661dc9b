#include "host/XWindows.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
// Last: for the connection's resource mask; it defines min and max as macros.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace tarvolen::host::x11
{
namespace
{
// Xlib has one error handler for the whole process. While a request of ours runs, ours catches the errors of
// our own connection and passes every other one on to the handler it replaced (JUCE's, as a rule).
::Display* trappedDisplay = nullptr;
int trappedError = 0;
XErrorHandler replacedHandler = nullptr;

int trapError (::Display* display, XErrorEvent* event)
{
    if (display == trappedDisplay)
    {
        trappedError = event->error_code;
        return 0;
    }
    return replacedHandler != nullptr ? replacedHandler (display, event) : 0;
}

/** Runs the requests with errors trapped; returns false when one of them failed. */
bool trapped (::Display* display, const std::function<void()>& requests)
{
    XSync (display, False);
    trappedDisplay = display;
    trappedError = 0;
    replacedHandler = XSetErrorHandler (trapError);
    requests();
    XSync (display, False);
    XSetErrorHandler (replacedHandler);
    trappedDisplay = nullptr;
    return trappedError == 0;
}

int ignoreError (::Display*, XErrorEvent*)
{
    return 0;
}

int shiftOf (unsigned long mask)
{
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0)
    {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

/** One colour channel of a pixel, scaled to 8 bits. */
std::uint32_t channel (unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;
    const auto shift = shiftOf (mask);
    const auto maximum = mask >> shift;
    return (std::uint32_t) (((pixel & mask) >> shift) * 255u / maximum);
}
} // namespace

bool Pixels::isUniform() const
{
    return std::adjacent_find (argb.begin(), argb.end(), std::not_equal_to<>()) == argb.end();
}

bool Pixels::agreesWhereBothAre (const Pixels& other) const
{
    const auto w = (size_t)std::min (width, other.width);
    for (int y = 0; y < std::min (height, other.height); ++y)
    {
        const auto* a = argb.data() + (size_t)y * (size_t)width;
        const auto* b = other.argb.data() + (size_t)y * (size_t)other.width;
        if (!std::equal (a, a + w, b))
            return false;
    }
    return true;
}

bool Pixels::operator== (const Pixels& other) const
{
    return width == other.width && height == other.height && argb == other.argb;
}

struct Display::Impl
{
    ::Display* display = nullptr;
};

Display::Display() : impl (std::make_unique<Impl>())
{
    // JUCE installs an error handler that ignores errors only in a standalone application, and without one
    // Xlib ends the process on the first error. The host's windows and the plug-in's make requests that a
    // bare server answers with errors (properties of a window manager that is not there, say), so the host
    // ignores them, as hosts do.
    static const bool handlerInstalled = [] { return XSetErrorHandler (ignoreError) != nullptr; }();
    (void)handlerInstalled;
    impl->display = XOpenDisplay (nullptr);

    // A server resets when its last client has gone (Xvfb does unless told -noreset, and xvfb-run does not
    // tell it) and refuses connections for a moment: when DISPLAY names a server, try again for a while.
    const char* name = std::getenv ("DISPLAY");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    while (impl->display == nullptr && name != nullptr && *name != 0 &&
           std::chrono::steady_clock::now() < end)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        impl->display = XOpenDisplay (nullptr);
    }
}

Display::~Display()
{
    if (impl->display != nullptr)
        XCloseDisplay (impl->display);
}

bool Display::isOpen() const
{
    return impl->display != nullptr;
}

int Display::screenWidth() const
{
    return isOpen() ? DisplayWidth (impl->display, DefaultScreen (impl->display)) : 0;
}

int Display::screenHeight() const
{
    return isOpen() ? DisplayHeight (impl->display, DefaultScreen (impl->display)) : 0;
}

std::vector<WindowId> Display::childrenOf (WindowId window) const
{
    std::vector<WindowId> result;
    if (!isOpen())
        return result;

    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Status status = 0;
    const bool ok =
        trapped (impl->display,
                 [&] { status = XQueryTree (impl->display, window, &root, &parent, &children, &count); });
    if (ok && status != 0 && children != nullptr)
        result.assign (children, children + count);
    if (children != nullptr)
        XFree (children);
    return result;
}

std::optional<WindowInfo> Display::info (WindowId window) const
{
    if (!isOpen())
        return std::nullopt;

    XWindowAttributes attributes{};
    Status status = 0;
    int x = 0, y = 0;
    Bool translated = False;
    const bool ok = trapped (impl->display,
                             [&]
                             {
                                 status = XGetWindowAttributes (impl->display, window, &attributes);
                                 Window child = 0;
                                 translated = XTranslateCoordinates (impl->display, window,
                                                                     DefaultRootWindow (impl->display), 0, 0,
                                                                     &x, &y, &child);
                             });
    if (!ok || status == 0 || translated == False)
        return std::nullopt;

    WindowInfo result;
    result.x = x;
    result.y = y;
    result.width = attributes.width;
    result.height = attributes.height;
    result.viewable = attributes.map_state == IsViewable;
    return result;
}

int Display::countWindows (const std::vector<WindowId>& samples) const
{
    if (!isOpen())
        return 0;

    // The server gives every connection the same number of ids, at bases that differ in the bits outside the
    // mask.
    const auto mask = impl->display->resource_mask;
    auto counts = [&] (WindowId window)
    {
        return samples.empty() ||
               std::any_of (samples.begin(), samples.end(),
                            [&] (WindowId sample) { return (sample & ~mask) == (window & ~mask); });
    };

    int count = 0;
    std::vector<WindowId> pending{DefaultRootWindow (impl->display)};
    while (!pending.empty())
    {
        const auto window = pending.back();
        pending.pop_back();
        for (auto child : childrenOf (window))
        {
            count += counts (child) ? 1 : 0;
            pending.push_back (child);
        }
    }
    return count;
}

std::optional<Pixels> Display::grab (WindowId window) const
{
    const auto where = info (window);
    if (!where || !where->viewable || where->width <= 0 || where->height <= 0 || where->x < 0 ||
        where->y < 0 || where->x + where->width > screenWidth() || where->y + where->height > screenHeight())
        return std::nullopt;

    XImage* image = nullptr;
    const bool ok = trapped (impl->display,
                             [&]
                             {
                                 image = XGetImage (impl->display, window, 0, 0, (unsigned int)where->width,
                                                    (unsigned int)where->height, AllPlanes, ZPixmap);
                             });
    if (!ok || image == nullptr)
    {
        if (image != nullptr)
            XDestroyImage (image);
        return std::nullopt;
    }

    Pixels pixels;
    pixels.width = where->width;
    pixels.height = where->height;
    pixels.argb.resize ((size_t)pixels.width * (size_t)pixels.height);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
        {
            const auto pixel = XGetPixel (image, x, y);
            pixels.argb[(size_t)y * (size_t)pixels.width + (size_t)x] =
                0xff000000u | (channel (pixel, image->red_mask) << 16) |
                (channel (pixel, image->green_mask) << 8) | channel (pixel, image->blue_mask);
        }
    XDestroyImage (image);
    return pixels;
}

WindowId deepestEmbeddedWindow (const Display& display, WindowId host)
{
    auto window = host;
    for (;;)
    {
        WindowId largest = 0;
        long largestArea = 0;
        for (auto child : display.childrenOf (window))
        {
            const auto where = display.info (child);
            if (!where || !where->viewable)
                continue;
            const long area = (long)where->width * (long)where->height;
            if (area > largestArea)
            {
                largest = child;
                largestArea = area;
            }
        }
        if (largest == 0)
            return window;
        window = largest;
    }
}
} // namespace tarvolen::host::x11
