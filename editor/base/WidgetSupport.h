#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quendrix
{
/** The component property that holds the ID of the parameter a control is bound to. The slider and toggle
    bases set it; the editor window reads it on a control or its parent to tell the host which parameter a
    control belongs to. */
inline constexpr const char* COMPONENT_ATTACHED_PARAM_ID = "COMPONENT_ATTACHED_PARAM_ID";

/** The parameter ID stored on the component under COMPONENT_ATTACHED_PARAM_ID, or on its parent when it holds
    none; empty when neither does. */
juce::String attachedParameterIdOf (const juce::Component& component);

/** A colour for a widget that draws through a look-and-feel of its own: looked up on the widget's parent (so
    that colours set on ancestors and the editor's look-and-feel decide), or on the widget itself when it has
    no parent yet, which then finds its own look-and-feel's default. */
juce::Colour colourFromParent (const juce::Component& widget, int colourId);

/** Alpha 1 for a component that is enabled together with all its parents, 0.5 otherwise. */
inline float enabledAlpha (const juce::Component& component)
{
    return component.isEnabled() ? 1.0f : 0.5f;
}
} // namespace quendrix
