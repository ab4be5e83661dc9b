/*
 * Draws the rotary knob and the vertical fader, each through a look-and-feel that the slider
 * installs in its constructor and drops in its destructor. The drawing code casts the slider back
 * to the skin's class to read its style, arc or inset, and uses 0 when the cast fails. The knob
 * turns its position into one angle that serves both the arc and the pointer; the fader draws its
 * line and thumb from the pixel position it is given.
 */
#include "editor/skin/SkinSliders.h"

namespace kelvrofx
{
RotarySlider::RotarySlider (quendrix::ParameterManager& parameters, const juce::String& parameterID,
                            const juce::String& caption, int arcStyle_, float labelHoldMs)
    : quendrix::RotarySliderBase (parameters, parameterID, caption, arcStyle_, labelHoldMs),
      arcStyle (arcStyle_)
{
    if (&getLookAndFeel() != &lnf)
        setLookAndFeel (&lnf);
}

RotarySlider::~RotarySlider()
{
    setLookAndFeel (nullptr);
}

juce::Slider::SliderLayout RotarySlider::RotarySliderLnf::getSliderLayout (juce::Slider& slider)
{
    return juce::LookAndFeel_V2::getSliderLayout (slider);
}

void RotarySlider::RotarySliderLnf::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                      float pos, float start, float end, juce::Slider& slider)
{
    auto* knob = dynamic_cast<RotarySlider*> (&slider);
    const int style = knob != nullptr ? knob->knobStyle : 0;
    const int arc = knob != nullptr ? knob->arcStyle : 0;
    const bool large = style == 1;

    // The inset is half the line width, so the ring's stroke stays inside the bounds: a large knob
    // 60 pixels wide has its ring from 2 to 58 and its stroke from 0 to 60.
    const int i = large ? 2 : 1;
    const auto ring =
        juce::Rectangle<int> (x + i, y + i, juce::jmax (0, width - 2 * i), juce::jmax (0, height - 2 * i))
            .toFloat();
    const auto lineWidth = large ? 4.0f : 2.0f;

    g.setColour (slider.findColour (RotarySlider::knobColourId));
    g.drawEllipse (ring, lineWidth);

    // The arc lies inside the ring. For that large knob the ring is 56 wide, which leaves 28 for
    // the arc and a radius of 13.
    const auto j = large ? 14.0f : 3.0f;
    const auto arcWidth = juce::jmax (0.0f, ring.getWidth() - 2.0f * j);
    const auto arcHeight = juce::jmax (0.0f, ring.getHeight() - 2.0f * j);
    const auto centreX = ring.getX() + j + arcWidth / 2.0f;
    const auto centreY = ring.getY() + j + arcHeight / 2.0f;
    const auto radius = arcWidth / 2.0f - 1.0f;

    // Both forms give the same angle: from 1.2 pi to 2.8 pi, position 0.25 is 1.6 pi either way.
    // The first hits the end angle exactly at position 1, where the arc of style 2 must vanish.
    const auto value = arc == 2 ? end - (end - start) * (1.0f - pos) : start + (end - start) * pos;
    // Angles run clockwise from the top, so style 1 starts at the top and grows to either side,
    // style 2 grows back from the end, and the others grow from the start.
    const auto arcStart = arc == 1 ? juce::MathConstants<float>::twoPi : (arc == 2 ? end : start);

    juce::Path arcPath;
    arcPath.addCentredArc (centreX, centreY, radius, radius, 0.0f, arcStart, value, true);
    g.strokePath (
        arcPath, juce::PathStrokeType (lineWidth, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    juce::Path pointer;
    // Built around the origin, pointing up from the ring's radius inwards. It has to be rotated
    // before it is moved, or it would swing around the component's corner.
    pointer.addRectangle (-1.0f, -ring.getWidth() / 2.0f, large ? 4.0f : 2.0f, large ? 17.0f : 5.0f);
    g.fillPath (pointer,
                juce::AffineTransform::rotation (value).translated (ring.getCentreX(), ring.getCentreY()));
}

//==================================================================================================================
VerticalSlider::VerticalSlider (quendrix::ParameterManager& parameters, const juce::String& parameterID,
                                const juce::String& caption, float labelHoldMs)
    : quendrix::VerticalSliderBase (parameters, parameterID, caption, fillFromCentre, labelHoldMs)
{
    if (&getLookAndFeel() != &lnf)
        setLookAndFeel (&lnf);
}

VerticalSlider::~VerticalSlider()
{
    setLookAndFeel (nullptr);
}

juce::Slider::SliderLayout VerticalSlider::VerticalSliderLnf::getSliderLayout (juce::Slider& slider)
{
    juce::Slider::SliderLayout layout;
    // Leaves half a thumb free at each end, so that the thumb has room at both extremes of the
    // travel.
    layout.sliderBounds = {0, thumbLength / 2, juce::jmax (0, slider.getWidth()),
                           juce::jmax (0, slider.getHeight() - thumbLength)};
    return layout;
}

void VerticalSlider::VerticalSliderLnf::drawLinearSlider (juce::Graphics& g, int x, int y, int width,
                                                          int height, float sliderPos, float, float,
                                                          juce::Slider::SliderStyle, juce::Slider& slider)
{
    auto* fader = dynamic_cast<VerticalSlider*> (&slider);
    const int p = fader != nullptr ? fader->inset : 0;
    const auto area =
        juce::Rectangle<int> (x + p, y + p, juce::jmax (0, width - 2 * p), juce::jmax (0, height - 2 * p))
            .toFloat();
    const auto centreX = area.getCentreX();
    const auto stroke =
        juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

    juce::Path track;
    track.startNewSubPath (centreX, area.getY());
    track.lineTo (centreX, area.getBottom());
    g.setColour (slider.findColour (VerticalSlider::trackColourId));
    g.strokePath (track, stroke);

    juce::Path value;
    // The line starts at the middle of the track: in an area from 10 to 110 with the slider at 35
    // it runs from 60 up to 35, and at 60 it has no length.
    value.startNewSubPath (centreX, area.getCentreY());
    value.lineTo (centreX, sliderPos);
    const auto valueColour = slider.findColour (VerticalSlider::valueColourId);
    g.setColour (valueColour);
    g.strokePath (value, stroke);

    const auto r = (float)getSliderThumbRadius (slider);
    // The radius serves as the thumb's full height: 12 at position 35 fills 29 to 41.
    g.fillRect (juce::Rectangle<float> (centreX - 2.5f, sliderPos - r / 2.0f, 5.0f, r));
}
} // namespace kelvrofx
