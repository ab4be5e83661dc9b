#pragma once

#include <memory>
#include <string>

namespace tarvolen::xhost
{
/** A window manager on the display that DISPLAY names, for the tests that run under one: Debian's openbox,
    started with a configuration of its own (click to focus, as in its default one; a new window gets the
    focus) and stopped again. */
class WindowManager
{
public:
    /** Starts openbox and waits until it manages the screen. Nothing when it cannot (or when another window
        manager already has the screen); the error says why. */
    static std::unique_ptr<WindowManager> startOpenbox (std::string& error);

    /** Stops it and waits until it has gone and has let the screen go. */
    ~WindowManager();

    WindowManager (const WindowManager&) = delete;
    WindowManager& operator= (const WindowManager&) = delete;

    /** Whether a window manager manages the display's default screen: its WM_S<screen> selection has an
        owner (ICCCM). */
    static bool screenIsManaged();

    /** What the manager wrote (for a failure's message). */
    std::string log() const;

private:
    WindowManager() = default;

    int pid = -1;
    std::string folder;
};
} // namespace tarvolen::xhost
