#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// Looking at windows as the X server has them. A hosted plug-in's editor on Linux is an X window of its own,
// embedded in the host's window by the plug-in's copy of JUCE, so what it shows can only be read back from
// the server. This header keeps Xlib's names out of the files that include JUCE.

namespace tarvolen::host::x11
{
using WindowId = unsigned long;

struct WindowInfo
{
    int x = 0, y = 0; // on the screen
    int width = 0, height = 0;
    bool viewable = false; // mapped, and every window above it up to the root too
};

/** A window's pixels, row by row, as 0xffRRGGBB. */
struct Pixels
{
    int width = 0, height = 0;
    std::vector<std::uint32_t> argb;

    bool isUniform() const;
    /** True when both show the same pixels where they overlap (from the top-left corner). */
    bool agreesWhereBothAre (const Pixels& other) const;
    bool operator== (const Pixels& other) const;
    bool operator!= (const Pixels& other) const { return !(*this == other); }
};

/** A connection of our own to the X server that DISPLAY names. Errors of its requests (a window that has just
    gone, say) are caught and answered as "nothing". The first one made installs an error handler for the
   whole process that ignores errors, which JUCE does only in a standalone application: make one before the
   first window opens. */
class Display
{
public:
    Display();
    ~Display();

    Display (const Display&) = delete;
    Display& operator= (const Display&) = delete;

    bool isOpen() const;
    int screenWidth() const;
    int screenHeight() const;

    /** The window's children, lowest first; empty when it has none or no longer exists. */
    std::vector<WindowId> childrenOf (WindowId window) const;

    /** Where the window is and whether it is viewable; nothing when it does not exist. */
    std::optional<WindowInfo> info (WindowId window) const;

    /** Every window below the root, at any depth, that one of the connections made which made the sample
        windows: those of one process, say, when the samples are its windows (every connection has a range
        of ids of its own). All windows without samples. */
    int countWindows (const std::vector<WindowId>& samples = {}) const;

    /** The pixels of a viewable window that lies wholly on the screen; nothing otherwise. */
    std::optional<Pixels> grab (WindowId window) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

/** The window embedded deepest below a host window: from the host window down, the largest viewable child at
    each level. In a JUCE host that is the plug-in's own editor window (for VST3 it sits in the window of the
    host's embedding component, for VST 2.4 directly in the host's window). The host window itself when it
    holds no viewable child. */
WindowId deepestEmbeddedWindow (const Display& display, WindowId host);
} // namespace tarvolen::host::x11
