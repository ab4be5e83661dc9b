#include "editor/base/BypassComponent.h"

namespace quendrix
{
BypassComponent::BypassComponent() = default;

BypassComponent::~BypassComponent() = default;

void BypassComponent::setFont (const juce::Font& newFont)
{
    font = newFont;
    repaint();
}

void BypassComponent::mouseDown (const juce::MouseEvent&)
{
    // The action may end with this component gone (the host closing the editor when the plug-in switches on):
    // nothing of it is touched after the call then. A copy runs, so that the action never runs from a member
    // of a component it has deleted.
    const auto survived = lifetime.survives (
        [this]
        {
            if (auto action = onClick)
                action();
        });

    if (survived)
        setVisible (false);
}

void BypassComponent::paint (juce::Graphics& g)
{
    g.setColour (findColour (backgroundColourId, true));
    g.fillRect (getLocalBounds());
    g.setColour (findColour (textColourId, true));
    g.setFont (font);
    g.drawText (message, getLocalBounds(), juce::Justification::centred, true);
}
} // namespace quendrix
