#pragma once

#include "editor/base/ColourIds.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quendrix
{
/** The window's resize handle: JUCE's resizable corner, painted as a right-angled triangle filling the lower
    right part of its area. Dragging and the size limits are the corner's and the constrainer's. */
class ResizeCorner : public juce::ResizableCornerComponent
{
public:
    enum ColourIds : int
    {
        fillColourId = colour_ids::ResizeCorner::fillColourId
    };

    ResizeCorner (juce::Component* componentToResize, juce::ComponentBoundsConstrainer* constrainer);
    ~ResizeCorner() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    const juce::Path& getCornerPath() const noexcept { return cornerPath; }

protected:
    juce::Path cornerPath;
};

} // namespace quendrix
