/*
 * Looks things up on a component and its direct parent: the stored parameter ID, and a colour that
 * is searched for upwards from there.
 */
#include "editor/base/WidgetSupport.h"

namespace quendrix
{
juce::String attachedParameterIdOf (const juce::Component& component)
{
    auto id = component.getProperties()[COMPONENT_ATTACHED_PARAM_ID].toString();

    // Only one level is climbed: an ID on a grandparent is not found.
    if (id.isEmpty())
        if (auto* parent = component.getParentComponent())
            id = parent->getProperties()[COMPONENT_ATTACHED_PARAM_ID].toString();

    return id;
}

juce::Colour colourFromParent (const juce::Component& widget, int colourId)
{
    if (auto* parent = widget.getParentComponent())
        return parent->findColour (colourId, true);

    return widget.findColour (colourId, true);
}
} // namespace quendrix
