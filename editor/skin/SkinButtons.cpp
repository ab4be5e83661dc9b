/*
 * Implements the skin's buttons, its parameter toggles and a switch with three positions. The
 * switch turns a press into an index, sends it through its attachment and then redraws from the
 * value the parameter holds; changes reported by the attachment take the same path through update.
 * The other classes mainly supply painting, while their bases handle the clicks. Colours are
 * looked up through the parents at each paint, so none are stored here.
 */
#include "editor/skin/SkinButtons.h"

#include "editor/base/WidgetSupport.h"
#include "editor/skin/Palette.h"

namespace kelvrofx
{
ThreeStateButton::ThreeStateButton (quendrix::ParameterManager& parameters_, const juce::String& parameterID_)
    : parameters (parameters_), parameterID (parameterID_),
      attachment (parameters_, parameterID_, [this] (float) { update(); })
{
    // Read directly, so the first position does not depend on the attachment calling back during
    // construction.
    state = (int)parameters.getParameterValue (parameterID);
    repaint();
}

ThreeStateButton::~ThreeStateButton() = default;

void ThreeStateButton::update()
{
    // The cast drops a fraction, so 1.9 would give position 1. A value out of range is kept as it
    // is, and paint deals with it.
    state = (int)parameters.getParameterValue (parameterID);
    repaint();
}

void ThreeStateButton::resized()
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const auto topHeight = juce::jmin (h, w);
    const auto bottomHeight = juce::jmin (h - topHeight, w);

    // Squares at the top, middle and bottom. For 20 by 80 they start at y = 0, 30 and 60. With
    // less than three widths of height the middle one overlaps the others: for 20 by 50 it spans
    // 15 to 35, while the top ends at 20 and the bottom starts at 30. mouseDown takes the first
    // match, so an overlap goes to the lower index.
    areas[0] = {0.0f, 0.0f, w, topHeight};
    areas[2] = {0.0f, h - bottomHeight, w, bottomHeight};
    areas[1] = {0.0f, topHeight + (h - topHeight - bottomHeight - w) / 2.0f, w, w};
}

void ThreeStateButton::mouseDown (const juce::MouseEvent& e)
{
    if (!isEnabled())
        return;

    const auto p = e.position;

    for (int index = 0; index < (int)areas.size(); ++index)
    {
        const auto& area = areas[(size_t)index];

        if (p.x >= area.getX() && p.y >= area.getY() && p.x < area.getRight() && p.y < area.getBottom())
        {
            // Shows the pressed position if a repaint comes during the gesture; update then
            // replaces it with what the parameter really holds.
            state = index;

            // The host may answer the change by closing the editor: nothing of this is touched after it then.
            if (lifetime.survives ([this, index] { attachment.setValueAsCompleteGesture ((float)index); }))
                update();

            // Has to follow directly: another turn of the loop would read areas, which may no
            // longer exist.
            return;
        }
    }
}

void ThreeStateButton::paint (juce::Graphics& g)
{
    const auto alpha = quendrix::enabledAlpha (*this);
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const auto margin = (float)inset;
    const auto dot = [margin] (juce::Rectangle<float> area)
    {
        return juce::Rectangle<float> (area.getX() + margin, area.getY() + margin,
                                       juce::jmax (0.0f, area.getWidth() - 2.0f * margin),
                                       juce::jmax (0.0f, area.getHeight() - 2.0f * margin));
    };

    g.setColour (findColour (dotColourId, true));
    // The cast puts the line on a whole pixel: a width of 21 gives x = 10, not 10.5.
    g.fillRect (
        juce::Rectangle<float> ((float)(int)(w / 2.0f), margin, 1.0f, juce::jmax (0.0f, h - 2.0f * margin)));

    for (const auto& area : areas)
        g.fillEllipse (dot (area));

    // A value outside the three positions selects none.
    if (state >= 0 && state < (int)areas.size())
    {
        // Drawn over the plain dot, which shows through at the half alpha of a disabled switch.
        g.setColour (findColour (selectedColourId, true).withAlpha (alpha));
        g.fillEllipse (dot (areas[(size_t)state]));
    }
}

//==================================================================================================================
TextButton::TextButton (const juce::String& text_) : quendrix::TextButtonBase (text_) {}

TextButton::~TextButton() = default;

void TextButton::paintButton (juce::Graphics& g, bool, bool)
{
    auto outline = findColour (outlineColourId, true);

    // Both tests can hold at once, and their effects then add up in this order: a channel of 150
    // goes to about 100 and then to about 152.
    if (isMouseButtonDown())
        outline = outline.darker (0.5f);

    if (isMouseOver())
        outline = outline.brighter (0.5f);

    // The one-pixel line inside the bounds, as the text editor's outline (centred on the edge, half of it
    // would be cut off).
    g.setColour (outline);
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (0.5f), 5.0f, 1.0f);

    g.setFont (getSkinFont (12.0f));
    g.setColour (findColour (textColourId, true));
    // The last argument shortens a text that is too wide with an ellipsis.
    g.drawText (getText(), getLocalBounds(), juce::Justification::centred, true);
}

//==================================================================================================================
IconButton::IconButton (IconDescription description) : icon (std::move (description)) {}

IconButton::~IconButton() = default;

juce::Colour IconButton::getIconColour() const
{
    const auto colour = findColour (iconColourId, true);

    // Pressed is tested first and returns, so a press with the pointer over the icon brightens it
    // without the half alpha of hovering.
    if (isMouseButtonDown())
        return colour.brighter (0.5f);

    if (isMouseOver())
        return colour.withAlpha (0.5f);

    return colour;
}

void IconButton::paintButton (juce::Graphics& g, bool, bool)
{
    drawIconCentred (g, icon, getIconColour(), getLocalBounds());
}

//==================================================================================================================
SkinToggle::SkinToggle (quendrix::ParameterManager& parameters, const juce::String& parameterID)
    : quendrix::ToggleBase (parameters, parameterID)
{
}

SkinToggle::~SkinToggle() = default;

void SkinToggle::enablementChanged()
{
    quendrix::ToggleBase::enablementChanged();
    // Alpha on the whole component dims whatever a derived class paints, so their paintButton need
    // not look at enablement.
    setAlpha (quendrix::enabledAlpha (*this));
}

void SkinToggle::parentHierarchyChanged()
{
    quendrix::ToggleBase::parentHierarchyChanged();
    // A new parent may already be disabled, and changing parents does not by itself call
    // enablementChanged.
    setAlpha (quendrix::enabledAlpha (*this));
}

//==================================================================================================================
ImageToggle::ImageToggle (quendrix::ParameterManager& parameters, const juce::String& parameterID,
                          ImageDescription description)
    : SkinToggle (parameters, parameterID), imageHeight (description.height), imageWidth (description.width),
      image (description.image)
{
}

ImageToggle::~ImageToggle() = default;

void ImageToggle::paintButton (juce::Graphics& g, bool, bool)
{
    // The image is stretched to the bounds without keeping its proportions, and looks the same on
    // and off.
    if (image.isValid())
        g.drawImage (image, getLocalBounds().toFloat(), juce::RectanglePlacement::fillDestination);
}

//==================================================================================================================
IconToggle::IconToggle (quendrix::ParameterManager& parameters, const juce::String& parameterID,
                        IconDescription description)
    : SkinToggle (parameters, parameterID), icon (std::move (description))
{
}

IconToggle::~IconToggle() = default;

juce::Colour IconToggle::getIconColour() const
{
    const auto colour = findColour (iconColourId, true);
    // This multiplies with the component's alpha: a toggle both off and disabled shows its icon at
    // 0.5 times 0.5, or 0.25.
    return getToggleState() ? colour : colour.withAlpha (0.5f);
}

void IconToggle::paintButton (juce::Graphics& g, bool, bool)
{
    drawIconCentred (g, icon, getIconColour(), getLocalBounds());
}

//==================================================================================================================
BypassToggleButton::BypassToggleButton (quendrix::ParameterManager& parameters,
                                        const juce::String& parameterID)
    : SkinToggle (parameters, parameterID)
{
}

BypassToggleButton::~BypassToggleButton() = default;

void BypassToggleButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto margin = (float)inset;
    g.setColour (findColour (getToggleState() ? onColourId : offColourId, true));
    // Bounds narrower than twice the margin give an ellipse of size 0, not a negative one.
    g.fillEllipse (margin, margin, juce::jmax (0.0f, (float)getWidth() - 2.0f * margin),
                   juce::jmax (0.0f, (float)getHeight() - 2.0f * margin));
}
} // namespace kelvrofx
