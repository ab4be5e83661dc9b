#pragma once

#include "host/XWindows.h"
#include "xhost/Deadline.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

/** A small host of our own that embeds the plug-in's editor as Linux DAWs do, on Xlib and the plug-in
    interfaces only (no JUCE in it): for VST 2.4 it opens the module with a host callback of its own, asks
    effEditGetRect, makes a plain X top-level window of that size, hands its id to effEditOpen and calls
    effEditIdle from its own loop; for VST3 it connects the component and the edit controller, creates the
    view, gives it an IPlugFrame that answers resizeView and offers the Linux IRunLoop, attaches it to the
    window with "X11EmbedWindowID" and serves the descriptors and timers the plug-in registers from its own
    loop. Everything runs on the thread that made the host; the host's loop (serveUntil) is the only place
    where the plug-in's editor gets time. */
namespace tarvolen::xhost
{
using WindowId = host::x11::WindowId;
using Pixels = host::x11::Pixels;

enum class Format
{
    vst3,
    vst2
};

const char* formatName (Format format);

/** For gtest's messages. */
void PrintTo (Format format, std::ostream* out);

struct Size
{
    int width = 0, height = 0;

    bool operator== (const Size& other) const { return width == other.width && height == other.height; }
    bool operator!= (const Size& other) const { return !(*this == other); }
};

std::ostream& operator<< (std::ostream& out, const Size& size);

/** A window's place on the screen. */
struct Area
{
    int x = 0, y = 0, width = 0, height = 0;

    Size size() const { return {width, height}; }
    bool contains (const Area& other) const;
};

std::ostream& operator<< (std::ostream& out, const Area& area);

/** The pixel of a grab at a point (0xffRRGGBB), clamped to the grab. */
std::uint32_t pixelAt (const Pixels& pixels, int x, int y);

/** A key event that reached the host's own window. */
struct KeyEvent
{
    unsigned long keysym = 0; // of the key without modifiers (XLookupKeysym's first column)
    WindowId window = 0;      // the window it was reported on
    bool press = true;        // false for the release
};

/** A change of the keyboard focus that the host's own window was told of. */
struct FocusEvent
{
    bool in = true; // FocusIn, else FocusOut
    int mode = 0;   // NotifyNormal, NotifyGrab, NotifyUngrab, NotifyWhileGrabbed
    int detail = 0; // NotifyAncestor ... NotifyDetailNone
};

/** What the plug-in said of its editor's size while the editor opened: effEditGetRect or IPlugView::getSize
    before effEditOpen / attached, and after. */
struct Opening
{
    std::optional<Size> before, after;
};

/** A parameter edit that the plug-in told the host of: VST 2.4 audioMasterBeginEdit, audioMasterAutomate and
    audioMasterEndEdit; VST3 IComponentHandler::beginEdit, performEdit and endEdit. */
struct Edit
{
    enum Kind
    {
        begin,
        perform,
        end
    };

    Kind kind = perform;
    int index = -1;     // the parameter's index in the host's list
    double value = 0.0; // normalised, for perform
};

class Backend;

/** One plug-in, loaded, opened and active (48 kHz, blocks of 512; nothing is processed), with the host's
    window for its editor. Not copyable; one thread. */
class Host
{
public:
    /** Loads the module (the .so of a VST 2.4 or the .so inside a VST3 bundle) and readies the plug-in.
        Nothing when that fails; the error says why. */
    static std::unique_ptr<Host> load (Format format, const std::string& modulePath, std::string& error);

    /** Closes the editor, deactivates, terminates and unloads the plug-in. */
    ~Host();

    Host (const Host&) = delete;
    Host& operator= (const Host&) = delete;

    Format format() const { return hostFormat; }

    //==============================================================================================================
    // The host's loop

    /** Serves the host's X events (its window's), the plug-in's editor (effEditIdle for VST 2.4; for VST3 the
        descriptors and timers of the run loop) until the condition holds or the time runs out. Returns the
        condition. The condition is checked between rounds of a few milliseconds. */
    bool serveUntil (const std::function<bool()>& condition, Milliseconds timeout = generous);

    /** Serves for a while. */
    void serveFor (Milliseconds duration);

    //==============================================================================================================
    // The editor

    /** What the plug-in says of its editor's size now (effEditGetRect, IPlugView::getSize); nothing without
       an answer. For VST3 it makes the view when there is none, as a host does before it opens the editor. */
    std::optional<Size> reportedEditorSize();

    /** Opens the editor: asks its size, makes the host's top-level window of that size, maps it and waits
        until it is viewable (under a window manager, in the manager's frame), embeds the editor in it and
        waits until the plug-in's window is viewable inside the host's. False with the reason otherwise. */
    bool openEditor (std::string& error);

    /** Closes the editor (effEditClose; VST3 removed() and the view's release) and destroys the host's
        window. */
    void closeEditor();

    /** Closes the editor and keeps the host's window (closeEditor destroys it, and with it whatever the
        plug-in left in it): for seeing what the plug-in itself takes away. */
    void removeEditor();

    bool isEditorOpen() const;

    /** The editor's sizes as the last opening reported them. */
    const Opening& opening() const { return lastOpening; }

    /** The host's top-level window (0 while the editor is closed). */
    WindowId hostWindow() const { return window; }

    /** The plug-in's window: the deepest viewable window embedded in the host's (0 when there is none). */
    WindowId pluginWindow() const;

    /** Where the windows are on the screen, as the server has them (under a window manager the host's
        window sits in the manager's frame); nothing when they are not there. */
    std::optional<Area> hostArea() const;
    std::optional<Area> pluginArea() const;

    /** The pixels of the windows (XGetImage), row by row as 0xffRRGGBB; nothing when the window is not
        viewable or not wholly on the screen. */
    std::optional<Pixels> grabPlugin() const;
    std::optional<Pixels> grabHost() const;

    /** Serves until the plug-in's window shows a picture that is not one colour and that two grabs in a row
        agree on. The last grab goes to the out parameter. */
    bool waitUntilPainted (Milliseconds timeout = generous, Pixels* painted = nullptr);

    /** Resizes the host's window as a host does on its own (its user dragged the window's edge, its layout
        changed), waits until the server has the size and, for VST3, then tells the view onSize with it,
        whatever checkSizeConstraint and canResize say. A VST 2.4 host can only resize its own window. False
        when the window did not take the size in time. */
    bool forceSize (Size size, Milliseconds timeout = generous);

    /** The size of the host's window as the server has it. */
    std::optional<Size> hostWindowSize() const;

    /** Every size the plug-in asked for, in order: audioMasterSizeWindow, IPlugFrame::resizeView. The host
        gives every one of them to its window (and for VST3 then calls onSize). */
    const std::vector<Size>& sizeRequests() const { return requests; }

    /** The colour that the host's own window shows where the plug-in's window does not cover it. */
    static constexpr std::uint32_t backdrop = 0xffff00ffu;

    //==============================================================================================================
    // Real input through the X server's test extension

    /** Whether the server offers the test extension. */
    static bool haveTestExtension();

    /** Moves the pointer to a point of the plug-in's window (its own pixels, from its top-left corner). */
    bool movePointerInPlugin (int x, int y);

    /** Moves the pointer there and clicks (button 1 the left one). */
    bool clickInPlugin (int x, int y, int button = 1);

    /** Moves the pointer to a point of the screen. */
    static void movePointerTo (int x, int y);

    /** Moves the pointer to a point of the screen outside the host's window (and its frame), so that keys go
        to the window that has the focus and not to one under the pointer. */
    bool movePointerAway();

    /** Types the text (letters, digits and the space; upper case with Shift), one press and release per
        character, to whichever window the server gives the keys. */
    static void typeText (const std::string& text);

    /** Presses and releases one key given by its keysym name ("Return", "space", "Escape"). */
    static void pressKey (const std::string& keysymName);

    //==============================================================================================================
    // The keyboard focus and what reaches the host's own window

    /** Gives the keyboard focus to the host's top-level window (XSetInputFocus, as a host does when its own
        window is to have the keys) and serves until the server has it there. */
    bool focusHostWindow (Milliseconds timeout = generous);

    /** The window that has the keyboard focus (the server's answer; may be the plug-in's window). */
    WindowId focusedWindow() const;

    /** Key presses and releases that reached the host's own window, in order. */
    const std::vector<KeyEvent>& keyEvents() const { return keys; }
    void clearKeyEvents() { keys.clear(); }

    /** Whether a press of the keysym reached the host's window. */
    bool hostSawKeyPress (unsigned long keysym) const;

    /** FocusIn and FocusOut events of the host's window, in order. */
    const std::vector<FocusEvent>& focusEvents() const { return focus; }

    //==============================================================================================================
    // Parameters, as the host sees them

    int parameterCount() const;

    /** A parameter's normalised value: VST 2.4 getParameter, VST3 the controller's getParamNormalized. */
    double parameter (int index) const;

    /** Every parameter's normalised value, in the host's order. */
    std::vector<double> parameters() const;

    /** A parameter's name (VST 2.4 effGetParamName, VST3 the title of its info). */
    std::string parameterName (int index) const;

    /** The index of the parameter of that name; -1 for none. */
    int parameterIndex (const std::string& name) const;

    /** Sets a parameter as a host's automation does: VST 2.4 setParameter, VST3 the controller's
        setParamNormalized. */
    bool setParameter (int index, double normalised);

    /** The edits the plug-in told the host of, in order. */
    const std::vector<Edit>& edits() const { return editList; }
    void clearEdits() { editList.clear(); }

    /** VST3 restartComponent flags, in order. */
    const std::vector<int>& restarts() const { return restartList; }

    /** VST 2.4: every opcode of the host callback that the plug-in called, in order. */
    const std::vector<int>& hostCalls() const { return callList; }

    //==============================================================================================================
    // State

    /** The plug-in's state: VST 2.4 effGetChunk, VST3 the component's getState. */
    std::vector<std::uint8_t> state();

    /** Restores a state: VST 2.4 effSetChunk, VST3 the component's setState and then the controller's
        setComponentState. */
    bool setState (const std::vector<std::uint8_t>& state);

    //==============================================================================================================
    // What the backends call back (not for tests)

    void pluginRequestedSize (Size size);
    void pluginEdited (const Edit& edit) { editList.push_back (edit); }
    void pluginRestarted (int flags) { restartList.push_back (flags); }
    void pluginCalled (int opcode) { callList.push_back (opcode); }

private:
    explicit Host (Format);

    void pump (Milliseconds atMost);
    void handleXEvents();
    bool mapAndWait (std::string& error);

    Format hostFormat;
    std::unique_ptr<Backend> backend;

    struct Connection;
    std::unique_ptr<Connection> x;
    host::x11::Display reader; // a connection of its own for looking at windows, as the display tests do

    WindowId window = 0;
    bool mapped = false;
    Opening lastOpening;
    std::vector<Size> requests;
    std::vector<KeyEvent> keys;
    std::vector<FocusEvent> focus;
    std::vector<Edit> editList;
    std::vector<int> restartList;
    std::vector<int> callList;
};

/** Writes a grab as a PNG file (for looking at a failure); false when it cannot. */
bool writePng (const Pixels& pixels, const std::string& path);
} // namespace tarvolen::xhost
