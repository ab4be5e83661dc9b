#pragma once

#include "editor/base/ResizeCorner.h"

#include <memory>

namespace kelvrofx
{
/** The skin's resize grip: the two diagonal strokes of "resize_icon.svg" in the corner's fill colour, in the
    lower right part of the corner (from 37.5 % of its size, half of it across). */
class ResizeCorner : public quendrix::ResizeCorner
{
public:
    ResizeCorner (juce::Component* componentToResize, juce::ComponentBoundsConstrainer* constrainer);
    ~ResizeCorner() override;

    void paint (juce::Graphics&) override;

    const juce::Drawable* getIcon() const noexcept { return icon.get(); }

private:
    std::unique_ptr<juce::Drawable> icon;
};
} // namespace kelvrofx
