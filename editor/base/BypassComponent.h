#pragma once

#include "editor/base/ColourIds.h"
#include "framework/params/Lifetime.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quendrix
{
/** The veil over the whole editor while the plug-in is switched off: a translucent fill with a message in its
    middle. A click anywhere on it runs onClick (the editor switches the plug-in back on) and hides it. */
class BypassComponent : public juce::Component
{
public:
    enum ColourIds : int
    {
        backgroundColourId = colour_ids::BypassComponent::backgroundColourId,
        textColourId = colour_ids::BypassComponent::textColourId
    };

    BypassComponent();
    ~BypassComponent() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    void setFont (const juce::Font& newFont);
    const juce::Font& getFont() const noexcept { return font; }
    const juce::String& getMessage() const noexcept { return message; }

    std::function<void()> onClick;

private:
    juce::String message{"Click anywhere to unbypass."};
    juce::Font font;
    Lifetime lifetime;
};
} // namespace quendrix
