#pragma once

#include "editor/base/SliderBases.h"
#include "editor/skin/SkinLookAndFeel.h"

namespace kelvrofx
{
/** The skin's knob: a thin ring, a value arc inside it and a tick on the ring at the value, all in the knob
    colour, drawn by a look-and-feel of its own. The arc starts at the start of the travel (arc style 0), at
    the top (1, for bipolar parameters) or at the end (2, the arc then runs from the value to the end). */
class RotarySlider : public quendrix::RotarySliderBase
{
public:
    enum ColourIds : int
    {
        knobColourId = quendrix::colour_ids::skin::RotarySlider::knobColourId
    };

    RotarySlider (quendrix::ParameterManager& parameters, const juce::String& parameterID,
                  const juce::String& caption, int arcStyle, float labelHoldMs);
    ~RotarySlider() override;

    /** Draws the knob from the slider's arcStyle, knobStyle and knobColourId. Style 1 is a larger drawing
        that no knob of this product uses. */
    class RotarySliderLnf : public KelvrofxLookAndFeel
    {
    public:
        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                               float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                               juce::Slider&) override;
        juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;
    };

    int arcStyle;
    int knobStyle = 0;

private:
    RotarySliderLnf lnf;
};

//==================================================================================================================
/** The skin's fader: a thin track, a value line from the middle of the track to the value and a small thumb,
    inside a margin (inset) that the editor sets with the bounds. */
class VerticalSlider : public quendrix::VerticalSliderBase
{
public:
    enum ColourIds : int
    {
        trackColourId = quendrix::colour_ids::skin::VerticalSlider::trackColourId,
        valueColourId = quendrix::colour_ids::skin::VerticalSlider::valueColourId
    };

    VerticalSlider (quendrix::ParameterManager& parameters, const juce::String& parameterID,
                    const juce::String& caption, float labelHoldMs);
    ~VerticalSlider() override;

    /** The thumb's length along the track, and so the margin at each end of the slider's travel. */
    static constexpr int thumbLength = 16;

    class VerticalSliderLnf : public KelvrofxLookAndFeel
    {
    public:
        void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                               float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                               juce::Slider&) override;
        int getSliderThumbRadius (juce::Slider&) override { return thumbLength; }
        juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;
    };

    int inset = 0;

private:
    VerticalSliderLnf lnf;
};
} // namespace kelvrofx
