/*
 * The triangle is rebuilt in resized and filled in paint, so its shape follows the component's
 * size.
 */
#include "editor/base/ResizeCorner.h"

namespace quendrix
{
ResizeCorner::ResizeCorner (juce::Component* componentToResize, juce::ComponentBoundsConstrainer* limits)
    : juce::ResizableCornerComponent (componentToResize, limits)
{
}

ResizeCorner::~ResizeCorner() = default;

void ResizeCorner::resized()
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();

    cornerPath.clear();
    // The short sides start at 0.5 * 1.25 = 0.625 of the size: a 16 by 16 corner gives (10, 16),
    // (16, 16) and (16, 10).
    cornerPath.startNewSubPath (w * 0.5f * 1.25f, h);
    cornerPath.lineTo (w, h);
    cornerPath.lineTo (w, h * 0.5f * 1.25f);
    cornerPath.closeSubPath();
}

void ResizeCorner::paint (juce::Graphics& g)
{
    g.setColour (findColour (fillColourId, true));
    g.fillPath (cornerPath);
}
} // namespace quendrix
