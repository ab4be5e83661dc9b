#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <memory>

namespace kelvrofx
{
/** An icon as the icon widgets receive it: the size it is drawn at (height first) and a drawable made from an
    SVG resource; moved into the widget. */
struct IconDescription
{
    int height = 0;
    int width = 0;
    std::unique_ptr<juce::Drawable> drawable;
};

/** An image as the image switch receives it: the size (height first) and the image, shared by reference. */
struct ImageDescription
{
    int height = 0;
    int width = 0;
    juce::Image image;
};

/** The icon of an embedded SVG at the given size; no drawable when the data cannot be read. */
IconDescription makeIcon (const void* svgData, std::size_t svgSize, int height, int width);

/** The image of an embedded PNG (through JUCE's image cache) at the given size; a null image when the data
    cannot be read. */
ImageDescription makeImage (const void* pngData, std::size_t pngSize, int height, int width);

/** A copy of the drawable with pure white replaced by the colour (the icons are white on transparent); null
    for a null drawable. */
std::unique_ptr<juce::Drawable> recolouredCopy (const juce::Drawable* drawable, juce::Colour colour);

/** Draws a copy of the icon, its white replaced by the colour, fitted centred into the area at full opacity.
 */
void drawIcon (juce::Graphics& g, const juce::Drawable* icon, juce::Colour colour,
               juce::Rectangle<float> area, juce::RectanglePlacement placement);

/** Draws the icon at its drawn size in the colour, centred in the bounds (a button's face). */
void drawIconCentred (juce::Graphics& g, const IconDescription& icon, juce::Colour colour,
                      juce::Rectangle<int> bounds);
} // namespace kelvrofx
