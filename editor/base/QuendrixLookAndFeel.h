#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quendrix
{
/** The framework look-and-feel: JUCE's version-4 look with a default for every framework colour ID, so that
   the first look-and-feel found on the way up a widget's parents always ends the search for one of them.
   Draws nothing of its own and sets no font. */
class QuendrixLookAndFeel : public juce::LookAndFeel_V4
{
public:
    QuendrixLookAndFeel();
    ~QuendrixLookAndFeel() override;

    /** The framework base colour: opaque, red 0x7F, green 0x00, blue 0xFF. */
    static juce::Colour baseColour() { return juce::Colour (0xFF7F00FFu); }
};
} // namespace quendrix
