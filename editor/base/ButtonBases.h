#pragma once

#include "editor/base/ColourIds.h"
#include "framework/params/ParameterAttachments.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quendrix
{
// The framework's buttons take no keyboard focus: nothing in the editor acts on keys but its text entries, so
// a key never presses a button (see keyboard_focus).

/** The face colour of the framework's buttons: darker by 0.5 while the mouse button is down over the button,
    then brighter by 0.5 while the pointer is over it; the alpha stays. */
juce::Colour buttonFaceColour (juce::Colour fill, bool mouseOver, bool mouseDown);

/** A plain button: a flat face in fillColourId that darkens while pressed and brightens under the pointer. */
class ButtonBase : public juce::Button
{
public:
    enum ColourIds : int
    {
        fillColourId = colour_ids::ButtonBase::fillColourId
    };

    ButtonBase();
    ~ButtonBase() override;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;
};

//==================================================================================================================
/** The plain button's face with a text on it. */
class TextButtonBase : public juce::Button
{
public:
    enum ColourIds : int
    {
        fillColourId = colour_ids::TextButtonBase::fillColourId,
        textColourId = colour_ids::TextButtonBase::textColourId
    };

    explicit TextButtonBase (juce::String text);
    ~TextButtonBase() override;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;

    const juce::String& getText() const noexcept { return text; }

protected:
    juce::String text;
    juce::Font font;
    juce::Justification justification = juce::Justification::centred;
};

//==================================================================================================================
/** An on/off switch bound to a parameter (on for a value above 0.5; a click sets 1 or 0), painted as a flat
    face at full alpha when on and half alpha when off, brighter under the pointer. Without a parameter ID it
    is a plain toggle that flips its own state. Destroy it before the parameter manager. */
class ToggleBase : public juce::ToggleButton
{
public:
    enum ColourIds : int
    {
        fillColourId = colour_ids::ToggleBase::fillColourId
    };

    ToggleBase (ParameterManager& manager, juce::String parameterID);
    ~ToggleBase() override;

    /** The face; JUCE's button logic around it (press, release, click) stays the button's own. */
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;

    const juce::String& getParameterID() const noexcept { return parameterID; }
    bool hasAttachment() const noexcept { return attachment != nullptr; }

protected:
    ParameterManager* parameterManager;
    juce::String parameterID;
    std::unique_ptr<ButtonAttachment> attachment;
};
} // namespace quendrix
