/*
 * Displays a line of help that follows the pointer. listenTo registers this component as a mouse
 * listener on others, whose moves then arrive in mouseMove, which picks the text and repaints. The
 * list of safe pointers lets the destructor unregister from the components that still exist.
 */
#include "editor/base/HelpTextComponent.h"

namespace quendrix
{
// currentText copies the member because the parameter has been moved from by then, so defaultText
// must stay declared ahead of it.
HelpTextComponent::HelpTextComponent (juce::String defaultText_, juce::Font font_,
                                      juce::Justification justification_)
    : defaultText (std::move (defaultText_)), currentText (defaultText), font (std::move (font_)),
      justification (justification_)
{
}

HelpTextComponent::~HelpTextComponent()
{
    for (auto& component : listenedTo)
        if (auto* c = component.getComponent())
            c->removeMouseListener (this);
}

void HelpTextComponent::listenTo (juce::Component& component)
{
    for (auto& c : listenedTo)
        if (c.getComponent() == &component)
            return;

    // Components that went away since they were listened to leave the list here.
    listenedTo.removeIf ([] (const auto& c) { return c.getComponent() == nullptr; });
    listenedTo.add (&component);
    component.addMouseListener (this, true);
}

void HelpTextComponent::stopListeningTo (juce::Component& component)
{
    component.removeMouseListener (this);
    listenedTo.removeIf ([&component] (const auto& c)
                         { return c.getComponent() == nullptr || c.getComponent() == &component; });
}

void HelpTextComponent::mouseMove (const juce::MouseEvent& e)
{
    if (auto* component = e.eventComponent)
    {
        hoveredComponent = component;
        auto text = component->getHelpText();

        // The search climbs one level only: a child without help shows its parent's text, but a
        // grandparent's is not looked at.
        if (text.isEmpty())
            if (auto* parent = component->getParentComponent())
                text = parent->getHelpText();

        if (text.isEmpty())
            text = defaultText;

        // Moves that lead to the same text end here, which saves a repaint for each one.
        if (text == currentText)
            return;

        currentText = text;
        repaint();
        return;
    }

    hoveredComponent = nullptr;
    currentText = defaultText;
    repaint();
}

void HelpTextComponent::paint (juce::Graphics& g)
{
    g.setFont (font);
    g.setColour (findColour (textColourId, true));
    g.drawText (currentText.isNotEmpty() ? currentText : defaultText, getLocalBounds(), justification, true);
}
} // namespace quendrix
