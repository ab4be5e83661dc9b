/*
 * Parses the embedded grip icon once, at construction, and draws it scaled and tinted at each
 * paint.
 */
#include "editor/skin/SkinResizeCorner.h"

#include "editor/skin/SkinIcons.h"
#include "resources/EmbeddedResources.h"

namespace kelvrofx
{
ResizeCorner::ResizeCorner (juce::Component* componentToResize, juce::ComponentBoundsConstrainer* constrainer)
    : quendrix::ResizeCorner (componentToResize, constrainer)
{
    namespace res = tarvolen::resources;
    // Data that cannot be parsed gives a null drawable, and the icon then stays null.
    if (auto drawable = juce::Drawable::createFromImageData (res::resize_icon_svg, res::resize_icon_svgSize))
        icon = drawable->createCopy();
}

ResizeCorner::~ResizeCorner() = default;

void ResizeCorner::paint (juce::Graphics& g)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    // In a corner of 16 by 16 pixels the target runs from 6 to 14.
    drawIcon (g, icon.get(), findColour (fillColourId, true), {0.375f * w, 0.375f * h, 0.5f * w, 0.5f * h},
              juce::RectanglePlacement::fillDestination);
}
} // namespace kelvrofx
