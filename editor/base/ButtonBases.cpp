/*
 * Provides plain rectangular buttons and a toggle that can follow a parameter. Each one paints
 * itself from colours looked up by ID, so the look is set from outside, and buttonFaceColour()
 * gives the two push buttons their shared hover and press shading. None of them takes the keyboard
 * focus.
 */
#include "editor/base/ButtonBases.h"

#include "editor/base/WidgetSupport.h"

namespace quendrix
{
juce::Colour buttonFaceColour (juce::Colour fill, bool mouseOver, bool mouseDown)
{
    // Both steps apply when the mouse is pressed over the button: a channel of 150 drops to about
    // 100, then rises to about 151.
    if (mouseDown)
        fill = fill.darker (0.5f);

    if (mouseOver)
        fill = fill.brighter (0.5f);

    return fill;
}

//==================================================================================================================
ButtonBase::ButtonBase() : juce::Button ({})
{
    setWantsKeyboardFocus (false);
}

ButtonBase::~ButtonBase() = default;

void ButtonBase::paintButton (juce::Graphics& g, bool, bool)
{
    // The true lets the lookup go on through the parent components when this button has no colour
    // of its own.
    g.setColour (buttonFaceColour (findColour (fillColourId, true), isMouseOver(), isMouseButtonDown()));
    g.fillRect (getLocalBounds());
}

//==================================================================================================================
TextButtonBase::TextButtonBase (juce::String text_) : juce::Button (text_), text (std::move (text_))
{
    setWantsKeyboardFocus (false);
}

TextButtonBase::~TextButtonBase() = default;

void TextButtonBase::paintButton (juce::Graphics& g, bool, bool)
{
    g.setColour (buttonFaceColour (findColour (fillColourId, true), isMouseOver(), isMouseButtonDown()));
    g.fillRect (getLocalBounds());

    g.setFont (font);
    g.setColour (findColour (textColourId, true));
    g.drawText (text, getLocalBounds(), justification, true);
}

//==================================================================================================================
ToggleBase::ToggleBase (ParameterManager& manager, juce::String parameterID_)
    : juce::ToggleButton(), parameterManager (&manager), parameterID (std::move (parameterID_))
{
    setWantsKeyboardFocus (false);

    // An empty ID gives a toggle without an attachment.
    if (parameterID.isNotEmpty())
    {
        attachment = std::make_unique<ButtonAttachment> (manager, parameterID, *this);
        getProperties().set (COMPONENT_ATTACHED_PARAM_ID, parameterID);
    }
}

ToggleBase::~ToggleBase()
{
    // Ends the attachment while the button it refers to is still whole.
    attachment.reset();
}

void ToggleBase::paintButton (juce::Graphics& g, bool, bool)
{
    auto colour = findColour (fillColourId, true).withAlpha (getToggleState() ? 1.0f : 0.5f);

    if (isMouseOver())
        colour = colour.brighter (0.5f);

    g.setColour (colour);
    g.fillRect (getLocalBounds());
}
} // namespace quendrix
