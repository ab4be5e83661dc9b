#pragma once

#include "host/XWindows.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <functional>
#include <memory>

namespace tarvolen::host
{
/** Runs the message loop (this thread is the message thread) until the condition holds or the time runs out;
    returns the condition. */
bool runMessagesUntil (const std::function<bool()>& condition, std::chrono::milliseconds timeout);

/** A plain top-level window at the top-left corner of the screen showing a hosted plug-in's editor, as a
    host's plug-in window does. The window takes the editor's size whenever the editor changes it. Deleting
   the window deletes the editor first, while the window is still on the screen, as hosts do. */
class EditorWindow
{
public:
    explicit EditorWindow (juce::AudioPluginInstance& plugin);
    ~EditorWindow();

    EditorWindow (const EditorWindow&) = delete;
    EditorWindow& operator= (const EditorWindow&) = delete;

    /** The host side of the plug-in's editor; null when the plug-in has none. */
    juce::AudioProcessorEditor* getEditor() const;

    /** The X window of this window on the screen; 0 when it is not on the screen. */
    x11::WindowId getHostWindow() const;

    /** The size in screen pixels that the window has once the server has caught up with it. */
    juce::Point<int> getScreenSize() const;

private:
    class Frame;
    std::unique_ptr<Frame> frame;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

/** The plug-in's own editor window inside an EditorWindow, as the server shows it. */
struct ShownEditor
{
    x11::WindowId window = 0; // the plug-in's window
    x11::WindowInfo info;     // where the server shows it
    bool fillsHost = false;   // at the size of the window around it
};

/** The plug-in's window once the server shows the EditorWindow at its current size with the plug-in's window
    in it; nothing while it does not. */
std::optional<ShownEditor> shownEditor (const x11::Display& display, const EditorWindow& window);

struct Screenshot
{
    juce::Image image;  // the editor's pixels, invalid when there are none
    juce::String error; // why there is no image
    juce::String note;  // what else to know about the image
};

/** Opens the plug-in's editor in an EditorWindow, at its own size or, with a scale other than 1, resized by
   the host to scale times that size once it has opened and painted (the plug-in may answer with a size of
   its own, or keep its size); waits until the server shows the plug-in's window painted (its
   pixels not all one colour, and the same in two grabs a few frames apart) and returns those pixels. Gives up
   after the timeout: with the last pixels and a note when the editor was shown but kept changing, else with
   an error. */
Screenshot screenshotEditor (juce::AudioPluginInstance& plugin, double scale,
                             std::chrono::milliseconds timeout);

/** The pixels as an opaque JUCE image. */
juce::Image toImage (const x11::Pixels& pixels);
} // namespace tarvolen::host
