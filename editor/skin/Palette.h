#pragma once

#include "editor/base/WidgetSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kelvrofx
{
//==================================================================================================================
// The palette: a light colour for each section's text and switches, a dark one for its divider lines.
inline const juce::Colour backgroundColour{0xFF282828u};  // the editor window's background
inline const juce::Colour controlColour{0xFFCD8D7Au};     // control section
inline const juce::Colour controlLineColour{0xFF684338u}; // control dividers, drive-type selector
inline const juce::Colour thickenColour{0xFFDBCC95u};     // thicken section
inline const juce::Colour thickenLineColour{0xFF867D59u}; // thicken dividers
inline const juce::Colour flavourColour{0xFFC3E2C2u};     // flavour section
inline const juce::Colour flavourLineColour{0xFF627961u}; // flavour dividers, delay-type selector
inline const juce::Colour outputColour{0xFF7A82CDu};      // output column
inline const juce::Colour transparentColour{};            // the value label's editor outlines

/** The key under which controls keep the ID of their parameter. */
using quendrix::COMPONENT_ATTACHED_PARAM_ID;

//==================================================================================================================
/** The skin typeface, ABeeZee Regular from the embedded font. Made on first use, on the message thread, and
    kept until JUCE shuts down: loading a plug-in (a host scanning, say) loads no font. Null when the embedded
    font cannot be read. */
juce::Typeface::Ptr getSkinTypeface();

/** A font on the skin typeface at a height in points (a pixel height of the points divided by the typeface's
    height-to-points factor); JUCE's default font at that height when the typeface is missing. The editor uses
    10, 11, 12, 14 and 20 points. */
juce::Font getSkinFont (float pointHeight);
} // namespace kelvrofx
