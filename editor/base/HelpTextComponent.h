#pragma once

#include "editor/base/ColourIds.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quendrix
{
/** Shows the help text of the component under the pointer, among the components it listens to (and their
    children): the component's own help text, else its parent's, else the default text. It keeps the hovered
    component as a safe pointer and stops listening to every component it listens to when it goes. */
class HelpTextComponent : public juce::Component
{
public:
    enum ColourIds : int
    {
        textColourId = colour_ids::HelpTextComponent::textColourId
    };

    explicit HelpTextComponent (juce::String defaultText, juce::Font font = {},
                                juce::Justification justification = juce::Justification::centredLeft);
    ~HelpTextComponent() override;

    /** Follows the pointer over the component and all its children. */
    void listenTo (juce::Component& component);
    void stopListeningTo (juce::Component& component);

    void mouseMove (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override {}

    const juce::String& getCurrentText() const noexcept { return currentText; }
    juce::Component* getHoveredComponent() const noexcept { return hoveredComponent.getComponent(); }

private:
    juce::String defaultText;
    juce::String currentText;
    juce::Component::SafePointer<juce::Component> hoveredComponent;
    juce::Font font;
    juce::Justification justification;
    juce::Array<juce::Component::SafePointer<juce::Component>> listenedTo;
};
} // namespace quendrix
