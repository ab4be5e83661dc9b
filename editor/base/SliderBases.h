#pragma once

#include "editor/base/ColourIds.h"
#include "editor/base/ControlAttachedLabelEmitter.h"
#include "editor/base/QuendrixLookAndFeel.h"
#include "framework/params/ParameterAttachments.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace quendrix
{
/** What the three slider bases share: a slider bound to a parameter through a SliderAttachment (none for an
    empty ID), an emitter that shows the value text while the pointer is over the control, a relative drag
   whose extent each base sets, finer with Shift held, and half opacity while the control or a parent is
   disabled. */
class ParameterSliderBase : public juce::Slider, public ControlAttachedLabelEmitter
{
public:
    enum FillMode : int
    {
        fillFromStart = 0,
        fillFromCentre = 1,
        fillFromEnd = 2
    };

    ~ParameterSliderBase() override;

    // Both bases have listeners: the slider's and the label's.
    using ControlAttachedLabelEmitter::addListener;
    using ControlAttachedLabelEmitter::removeListener;
    using juce::Slider::addListener;
    using juce::Slider::removeListener;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void valueChanged() override;
    void enablementChanged() override;
    void parentHierarchyChanged() override;

    std::optional<juce::NormalisableRange<float>> getParameterRange() override;

    /** Sets the value that the text reads as, through the parameter's own text conversion and as one host
        gesture; a text holding "nan", "inf" or a number too large for a double is ignored. The value text
       then shows for the hold time from this call (and on for as long as the control is showing it
       already). */
    void setValueFromText (const juce::String& text) override;

    int getFillMode() const noexcept { return fillMode; }
    bool isFineDragActive() const noexcept { return fineDragActive; }
    const juce::String& getParameterID() const noexcept { return parameterID; }
    SliderAttachment* getAttachment() const noexcept { return attachment.get(); }

protected:
    ParameterSliderBase (ParameterManager& manager, const juce::String& parameterID,
                         const juce::String& labelText, int fillMode, float holdTimeMs,
                         juce::Slider::SliderStyle style);

    /** The pixels of a drag over the whole travel, at rest and with Shift. */
    virtual float getNormalDragPixels() const = 0;
    virtual float getFineDragPixels() const = 0;

    /** Gives the slider the drag extent of the current mode; never below one pixel. */
    void applyDragExtent();

    ParameterManager* parameterManager;
    juce::String parameterID;
    std::unique_ptr<SliderAttachment> attachment;
    int fillMode;
    bool fineDragActive = false;

private:
    Lifetime lifetime;
};

//==================================================================================================================
/** A knob: rotary drag (rightward plus upward) over 250 pixels, 750 with Shift, from 225 to 495 degrees. Its
    plain drawing is a disc, a ring, a value arc and a value dot. */
class RotarySliderBase : public ParameterSliderBase
{
public:
    enum ColourIds : int
    {
        bodyColourId = colour_ids::RotarySliderBase::bodyColourId,
        arcColourId = colour_ids::RotarySliderBase::arcColourId
    };

    RotarySliderBase (ParameterManager& manager, const juce::String& parameterID,
                      const juce::String& labelText, int fillMode, float holdTimeMs);
    ~RotarySliderBase() override;

    void resized() override;

    class RotarySliderLnf : public QuendrixLookAndFeel
    {
    public:
        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                               float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                               juce::Slider&) override;
    };

    static constexpr float normalDragPixels = 250.0f;
    static constexpr float fineDragPixels = 750.0f;

protected:
    float getNormalDragPixels() const override { return normalDragPixels; }
    float getFineDragPixels() const override { return fineDragPixels; }

    RotarySliderLnf lnf;
};

//==================================================================================================================
/** A fader: a relative vertical drag over the height of the slider area, three times that with Shift. Its
   plain drawing is a track, a bar from the middle to the value and a marker line. */
class VerticalSliderBase : public ParameterSliderBase
{
public:
    enum ColourIds : int
    {
        trackColourId = colour_ids::VerticalSliderBase::trackColourId,
        fillColourId = colour_ids::VerticalSliderBase::fillColourId
    };

    /** The fill mode is ignored: a fader always fills from its centre. */
    VerticalSliderBase (ParameterManager& manager, const juce::String& parameterID,
                        const juce::String& labelText, int fillMode, float holdTimeMs);
    ~VerticalSliderBase() override;

    void resized() override;

    class VerticalSliderLnf : public QuendrixLookAndFeel
    {
    public:
        void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                               float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                               juce::Slider&) override;
        int getSliderThumbRadius (juce::Slider&) override { return 0; }
        juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;
    };

protected:
    float getNormalDragPixels() const override { return normalDragPixels; }
    float getFineDragPixels() const override { return fineDragPixels; }

    float normalDragPixels = 200.0f;
    float fineDragPixels = 750.0f;
    VerticalSliderLnf lnf;
};

//==================================================================================================================
/** The horizontal counterpart of the fader: a drag over the width of the slider area, three times that with
    Shift; it fills from the start, the centre or the end as its fill mode says. */
class HorizontalSliderBase : public ParameterSliderBase
{
public:
    enum ColourIds : int
    {
        trackColourId = colour_ids::HorizontalSliderBase::trackColourId,
        fillColourId = colour_ids::HorizontalSliderBase::fillColourId
    };

    HorizontalSliderBase (ParameterManager& manager, const juce::String& parameterID,
                          const juce::String& labelText, int fillMode, float holdTimeMs);
    ~HorizontalSliderBase() override;

    void resized() override;

    class HorizontalSliderLnf : public QuendrixLookAndFeel
    {
    public:
        void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                               float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                               juce::Slider&) override;
        int getSliderThumbRadius (juce::Slider&) override { return 0; }
        juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;
    };

protected:
    float getNormalDragPixels() const override { return normalDragPixels; }
    float getFineDragPixels() const override { return fineDragPixels; }

    float normalDragPixels = 200.0f;
    float fineDragPixels = 750.0f;
    HorizontalSliderLnf lnf;
};
} // namespace quendrix
