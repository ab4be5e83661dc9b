#pragma once

#include <string>

// Real input through the X server's test extension (XTest): the server moves its pointer and presses buttons
// and keys as a user's devices would, so the events reach whichever window the server gives them to. Xlib's
// names stay in XInput.cpp, away from the files that include JUCE.

namespace tarvolen::testing::x_input
{
/** Whether the display that DISPLAY names offers the test extension. */
bool available();

/** Moves the pointer to a point of the screen. */
void moveTo (int x, int y);

/** Presses and releases a pointer button (1 the left one) where the pointer is. */
void click (int button = 1);

/** Types the text, one key press and release per character (letters, digits and the space; upper case with
    Shift). */
void type (const std::string& text);

/** Presses and releases one key given by its keysym name ("Return", "Escape"). */
void key (const std::string& keysymName);
} // namespace tarvolen::testing::x_input
