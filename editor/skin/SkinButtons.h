#pragma once

#include "editor/base/ButtonBases.h"
#include "editor/skin/SkinIcons.h"
#include "framework/params/ParameterAttachments.h"

#include <array>
#include <memory>

namespace kelvrofx
{
/** A three-position selector for a three-choice parameter: three dots on a vertical line, the selected one in
    the selected colour. A click on a position sets the parameter to its index (0 top, 1 middle, 2 bottom) as
    one host gesture. The selector follows every change of the parameter on the message thread; a change on
    another thread (the host's automation on the audio thread) is delivered by the attachments' shared timer,
    so nothing is posted or locked there. */
class ThreeStateButton : public juce::Component
{
public:
    enum ColourIds : int
    {
        dotColourId = quendrix::colour_ids::skin::ThreeStateButton::dotColourId,
        selectedColourId = quendrix::colour_ids::skin::ThreeStateButton::selectedColourId
    };

    ThreeStateButton (quendrix::ParameterManager& parameters, const juce::String& parameterID);
    ~ThreeStateButton() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The selected position, 0 to 2. */
    int getState() const noexcept { return state; }

    /** The click and drawing areas of the three positions, top first; they may overlap (the first that holds
       a point wins). */
    const std::array<juce::Rectangle<float>, 3>& getAreas() const noexcept { return areas; }

    int inset = 0;

private:
    /** Reads the parameter's value back and repaints. */
    void update();

    quendrix::ParameterManager& parameters;
    juce::String parameterID;
    int state = 0;
    std::array<juce::Rectangle<float>, 3> areas;
    quendrix::ParameterManagerAttachment attachment;
    quendrix::Lifetime lifetime;
};

//==================================================================================================================
/** A button with a text in a rounded outline, darker while pressed and brighter under the pointer. */
class TextButton : public quendrix::TextButtonBase
{
public:
    enum ColourIds : int
    {
        outlineColourId = quendrix::colour_ids::skin::TextButton::outlineColourId,
        textColourId = quendrix::colour_ids::skin::TextButton::textColourId
    };

    explicit TextButton (const juce::String& text);
    ~TextButton() override;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;
};

//==================================================================================================================
/** A button that shows an icon at its drawn size in its middle: at half alpha under the pointer, brighter
    while pressed. */
class IconButton : public quendrix::ButtonBase
{
public:
    enum ColourIds : int
    {
        iconColourId = quendrix::colour_ids::skin::IconButton::iconColourId
    };

    explicit IconButton (IconDescription icon);
    ~IconButton() override;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;

    /** The colour the icon is drawn in now. */
    juce::Colour getIconColour() const;

private:
    IconDescription icon;
};

//==================================================================================================================
/** What the skin's switches share: the whole face is theirs (the pressed and hovered looks of the button are
    not drawn), and the switch's own alpha is half while it or a parent is disabled, set when that changes. */
class SkinToggle : public quendrix::ToggleBase
{
public:
    SkinToggle (quendrix::ParameterManager& parameters, const juce::String& parameterID);
    ~SkinToggle() override;

    void enablementChanged() override;
    void parentHierarchyChanged() override;
};

/** A switch bound to a parameter that shows the same image whether on or off, scaled to fill its bounds. */
class ImageToggle : public SkinToggle
{
public:
    ImageToggle (quendrix::ParameterManager& parameters, const juce::String& parameterID,
                 ImageDescription image);
    ~ImageToggle() override;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;

    int imageHeight;
    int imageWidth;
    juce::Image image;
};

/** A switch bound to a parameter that shows an icon at its drawn size, at half alpha while off. */
class IconToggle : public SkinToggle
{
public:
    enum ColourIds : int
    {
        iconColourId = quendrix::colour_ids::skin::IconToggle::iconColourId
    };

    IconToggle (quendrix::ParameterManager& parameters, const juce::String& parameterID,
                IconDescription icon);
    ~IconToggle() override;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;

    /** The colour the icon is drawn in now. */
    juce::Colour getIconColour() const;

private:
    IconDescription icon;
};

/** A round switch bound to a parameter: a disc in the on colour or the off colour, inside a margin (inset)
    that the editor sets with the bounds. */
class BypassToggleButton : public SkinToggle
{
public:
    enum ColourIds : int
    {
        onColourId = quendrix::colour_ids::skin::BypassToggleButton::onColourId,
        offColourId = quendrix::colour_ids::skin::BypassToggleButton::offColourId
    };

    BypassToggleButton (quendrix::ParameterManager& parameters, const juce::String& parameterID);
    ~BypassToggleButton() override;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;

    int inset = 0;
};
} // namespace kelvrofx
