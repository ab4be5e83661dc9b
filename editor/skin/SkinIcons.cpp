/*
 * Turns embedded SVG and PNG data into the descriptions the widgets hold, and draws icons in a
 * colour chosen at paint time. Null or empty data leaves the drawable or image null, and drawing a
 * null icon does nothing.
 */
#include "editor/skin/SkinIcons.h"

namespace kelvrofx
{
IconDescription makeIcon (const void* svgData, std::size_t svgSize, int height, int width)
{
    IconDescription icon;
    icon.height = height;
    icon.width = width;

    if (svgData != nullptr && svgSize > 0)
        icon.drawable = juce::Drawable::createFromImageData (svgData, svgSize);

    return icon;
}

ImageDescription makeImage (const void* pngData, std::size_t pngSize, int height, int width)
{
    ImageDescription image;
    image.height = height;
    image.width = width;

    if (pngData != nullptr && pngSize > 0)
        image.image = juce::ImageCache::getFromMemory (pngData, (int)pngSize);

    return image;
}

std::unique_ptr<juce::Drawable> recolouredCopy (const juce::Drawable* drawable, juce::Colour colour)
{
    if (drawable == nullptr)
        return {};

    // replaceColour alters the drawable itself, so it works on a copy: the stored icon stays white
    // and can take another colour at the next paint.
    auto copy = drawable->createCopy();
    copy->replaceColour (juce::Colours::white, colour);
    return copy;
}

void drawIcon (juce::Graphics& g, const juce::Drawable* icon, juce::Colour colour,
               juce::Rectangle<float> area, juce::RectanglePlacement placement)
{
    // Opacity stays at 1 because the colour carries its own alpha.
    if (auto copy = recolouredCopy (icon, colour))
        copy->drawWithin (g, area, placement, 1.0f);
}

void drawIconCentred (juce::Graphics& g, const IconDescription& icon, juce::Colour colour,
                      juce::Rectangle<int> bounds)
{
    // A 16 wide icon in 30 wide bounds starts 7 in; one larger than the bounds overhangs them.
    const auto area = juce::Rectangle<int> (bounds.getX() + (bounds.getWidth() - icon.width) / 2,
                                            bounds.getY() + (bounds.getHeight() - icon.height) / 2,
                                            icon.width, icon.height);
    drawIcon (g, icon.drawable.get(), colour, area.toFloat(), juce::RectanglePlacement::centred);
}
} // namespace kelvrofx
