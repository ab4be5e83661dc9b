#pragma once

#include "support/Waiting.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** What the tests on a display share: whether there is one, and a pointer and keyboard focus driven as the
    window system would report them. */
namespace on_screen
{
inline bool hasDisplay()
{
    return !juce::Desktop::getInstance().getDisplays().displays.isEmpty();
}

constexpr const char* noDisplay =
    "no display: these tests need one (./scripts/test runs them under xvfb-run)";

/** The pointer at a position in a window on the desktop, with the given buttons held: the system's pointer
    moves there (JUCE asks it where the pointer is), and the window's peer is told of the move or press at
   once, 20 ms after the event before (time holds the last event's time). */
inline void pointerAt (juce::Component& window, juce::Point<float> position, juce::ModifierKeys mods,
                       juce::int64& time)
{
    juce::Desktop::setMousePosition (window.localPointToGlobal (position.roundToInt()));
    time += 20;
    window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                        juce::MouseInputSource::defaultPressure,
                                        juce::MouseInputSource::defaultOrientation, time);
}

/** Gives the component the keyboard focus, once the window system has shown its window. */
inline bool focus (juce::Component& c)
{
    return testwait::pumpUntil (
        [&]
        {
            c.grabKeyboardFocus();
            return c.hasKeyboardFocus (true);
        });
}
} // namespace on_screen
