/*
 * Connects JUCE sliders to plug-in parameters and draws them in three shapes: rotary, vertical and
 * horizontal. The shared base binds the slider to its parameter through an attachment, turns each
 * new value into text for the attached label and takes typed text back as a value. Pointer entry
 * and exit start and end the value display, and holding shift while dragging switches to a finer
 * drag extent. The shapes supply their look-and-feel, and the two linear ones derive the extents
 * from their own size on every resize. Setting a value can end in the slider's own deletion, so
 * such calls go through the lifetime guard, and members are used afterwards only if it reports
 * survival.
 */
#include "editor/base/SliderBases.h"

#include "editor/base/WidgetSupport.h"

#include <cmath>

namespace quendrix
{
ParameterSliderBase::ParameterSliderBase (ParameterManager& manager, const juce::String& parameterID_,
                                          const juce::String& labelText, int fillMode_, float holdMs,
                                          juce::Slider::SliderStyle style)
    : juce::Slider (style, juce::Slider::NoTextBox), ControlAttachedLabelEmitter (labelText, holdMs),
      parameterManager (&manager), parameterID (parameterID_), fillMode (fillMode_)
{
    // An empty ID gives an unbound slider: there is no attachment, valueChanged sets no text and
    // getParameterRange returns no range.
    if (parameterID.isNotEmpty())
    {
        attachment = std::make_unique<SliderAttachment> (manager, parameterID, *this);
        getProperties().set (COMPONENT_ATTACHED_PARAM_ID, parameterID);
    }

    // A click never jumps the value: every drag is relative.
    setSliderSnapsToMousePosition (false);
}

ParameterSliderBase::~ParameterSliderBase() = default;

void ParameterSliderBase::mouseEnter (const juce::MouseEvent& e)
{
    juce::Slider::mouseEnter (e);

    if (isEnabled())
        beginShowingValue();
}

void ParameterSliderBase::mouseExit (const juce::MouseEvent& e)
{
    juce::Slider::mouseExit (e);

    // Leaving always ends the value display, also for a control that was disabled under the pointer.
    if (isShowingValue())
        endShowingValue();
}

void ParameterSliderBase::mouseDown (const juce::MouseEvent& e)
{
    // The extent must be in place before JUCE records the press, because it computes the value
    // from the distance since the press divided by the extent.
    fineDragActive = e.mods.isShiftDown();
    applyDragExtent();
    juce::Slider::mouseDown (e);
}

void ParameterSliderBase::mouseDrag (const juce::MouseEvent& e)
{
    // Changing only the sensitivity here would rescale the distance already travelled and make the
    // value jump. With extents of 100 and 300 pixels, a 60-pixel drag would drop from 60% of the
    // range to 20% as soon as shift went down.
    if (e.mods.isShiftDown() != fineDragActive)
    {
        // A new drag from here at the new extent, so the value goes on from where it is. The host sees one
        // gesture for the whole drag: the attachment's own gesture spans the switch. The new drag's press
        // can set a value, and the host may close the editor then: nothing of this is touched after it.
        const auto restarted = lifetime.survives (
            [this, &e]
            {
                // This outer gesture has to open before mouseUp ends the slider's own drag, and
                // close only after mouseDown has begun the next one.
                if (attachment != nullptr)
                    attachment->beginGesture();

                // The JUCE handlers are called directly, as this class's own mouseUp would reset
                // the fine state and extent in the middle of the switch.
                juce::Slider::mouseUp (e);
                fineDragActive = e.mods.isShiftDown();
                applyDragExtent();
                juce::Slider::mouseDown (e);
            });

        if (!restarted)
            return;

        if (attachment != nullptr)
            attachment->endGesture();
    }

    // A control disabled during a drag stops following the pointer, while mouseUp still ends the
    // drag normally.
    if (isEnabled())
        juce::Slider::mouseDrag (e);
}

void ParameterSliderBase::mouseUp (const juce::MouseEvent& e)
{
    fineDragActive = false;
    applyDragExtent();
    juce::Slider::mouseUp (e);
}

void ParameterSliderBase::applyDragExtent()
{
    const auto pixels = fineDragActive ? getFineDragPixels() : getNormalDragPixels();
    // A component with no size yet gives an extent of 0, but JUCE requires a positive distance,
    // hence the minimum of 1.
    setMouseDragSensitivity (juce::jmax (1, (int)pixels));
}

// Runs whenever the slider's value changes, whether by dragging, typing or the parameter. The text
// comes from the parameter's own converter if it has one; otherwise a choice shows its
// whole-number index and other kinds show one decimal, so 3.14159 becomes "3.1".
void ParameterSliderBase::valueChanged()
{
    if (parameterID.isEmpty())
        return;

    const auto& record = parameterManager->getParamData (parameterID);
    const auto value = getValue();

    if (record.kind == ParameterManager::ParamData::choiceParam)
        setText (record.intToText ? record.intToText ((int)value, 100) : juce::String ((int)value));
    else
        setText (record.floatToText ? record.floatToText ((float)value, 100) : juce::String (value, 1));
}

void ParameterSliderBase::enablementChanged()
{
    juce::Slider::enablementChanged();
    setAlpha (enabledAlpha (*this));

    // A control disabled while it shows its value goes back to its caption.
    if (!isEnabled() && isShowingValue())
        endShowingValue();
}

void ParameterSliderBase::parentHierarchyChanged()
{
    // Enablement in JUCE also depends on the parents, so a move to another parent can change the
    // alpha without this control's own flag changing.
    juce::Slider::parentHierarchyChanged();
    setAlpha (enabledAlpha (*this));
}

std::optional<juce::NormalisableRange<float>> ParameterSliderBase::getParameterRange()
{
    // With no range, the label prepares its edit text as a whole number.
    if (attachment == nullptr)
        return std::nullopt;

    return parameterManager->getParamData (parameterID).range;
}

void ParameterSliderBase::setValueFromText (const juce::String& text)
{
    // Text that fails either finiteness check leaves the parameter and the value display as they
    // were.
    if (textHoldsNonFiniteNumber (text))
        return;

    const auto value = getValueFromText (text);

    if (!std::isfinite (value))
        return;

    // Set with a synchronous notification: the attachment sets the parameter at once, as one gesture. The
    // host may answer by closing the editor, and this slider is gone then.
    if (!lifetime.survives ([this, value] { setValue (value, juce::sendNotificationSync); }))
        return;

    // The value shows for the whole hold from now, also when it was showing already (as it is while its
    // label is edited): the hold starts again.
    const auto wasShowing = isShowingValue();
    beginShowingValue();

    // Ends only a display that began here. During a label edit the display was already on, and the
    // label ends it itself once this call returns.
    if (!wasShowing)
        endShowingValue();
}

//==================================================================================================================
RotarySliderBase::RotarySliderBase (ParameterManager& manager, const juce::String& id,
                                    const juce::String& labelText, int mode, float holdMs)
    : ParameterSliderBase (manager, id, labelText, mode, holdMs, juce::Slider::RotaryHorizontalVerticalDrag)
{
    // Angles run clockwise from the top: 1.25 pi is lower left (225 degrees) and 2.75 pi lower
    // right (495), a sweep of 270 degrees with the gap at the bottom. The midpoint, 2 pi, points
    // straight up.
    setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f,
                         true);
    applyDragExtent();

    if (&getLookAndFeel() != &lnf)
        setLookAndFeel (&lnf);
}

RotarySliderBase::~RotarySliderBase()
{
    // JUCE expects no component to be using a look-and-feel when that is destroyed, so the slider
    // lets go of lnf first.
    setLookAndFeel (nullptr);
}

void RotarySliderBase::resized()
{
    juce::Slider::resized();
}

void RotarySliderBase::RotarySliderLnf::drawRotarySlider (juce::Graphics& g, int x, int y, int width,
                                                          int height, float t, float a0, float a1,
                                                          juce::Slider& slider)
{
    const auto body = colourFromParent (slider, bodyColourId);
    const auto arc = colourFromParent (slider, arcColourId);
    auto* base = dynamic_cast<ParameterSliderBase*> (&slider);
    // A slider that is not a ParameterSliderBase has no fill mode and is drawn as filling from the
    // start.
    const auto mode = base != nullptr ? base->getFillMode() : (int)fillFromStart;

    const auto fx = (float)x, fy = (float)y;
    // The clamps here and below keep very small components from producing negative sizes.
    const auto w2 = juce::jmax ((float)width - 2.0f, 0.0f);
    const auto h2 = juce::jmax ((float)height - 2.0f, 0.0f);

    g.setColour (body);
    g.fillEllipse (fx + 1.0f, fy + 1.0f, w2, h2);

    g.setColour (arc);
    g.drawEllipse (fx + 2.0f, fy + 2.0f, juce::jmax (w2 - 2.0f, 0.0f), juce::jmax (h2 - 2.0f, 0.0f), 2.0f);

    // For a width of 50 at x = 0, w2 is 48 and rx is 19 with the centre at 25, so the 2-pixel
    // value arc covers radii 18 to 20, inside the outline's 22 to 24.
    const auto rx = juce::jmax (w2 - 10.0f, 0.0f) / 2.0f;
    const auto ry = juce::jmax (h2 - 10.0f, 0.0f) / 2.0f;
    const auto cx = fx + 6.0f + rx;
    const auto cy = fy + 6.0f + ry;

    float from = a0;
    // The same angle as a0 + t * (a1 - a0): t = 0.5 gives 2.75 pi - 0.75 pi = 2 pi, the top.
    float to = a1 - (1.0f - t) * (a1 - a0);

    if (mode == fillFromEnd)
    {
        from = a1;
        to = a0 + t * (a1 - a0);
    }
    else if (mode == fillFromCentre)
    {
        // The top of the dial is the middle of the sweep set in the constructor. Below the middle
        // the arc runs backwards: t = 0.25 gives 1.625 pi, so it is drawn from 2 pi back to there.
        from = juce::MathConstants<float>::twoPi;
    }

    juce::Path arcPath;
    arcPath.addCentredArc (cx, cy, rx, ry, 0.0f, from, to, true);
    g.strokePath (arcPath,
                  juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    const auto length = arcPath.getLength();
    const auto travel = a1 - a0;
    const auto dot = arcPath.getPointAlongPath (travel != 0.0f ? length * to / travel : length);
    g.fillEllipse (dot.x - 1.5f, dot.y - 1.5f, 3.0f, 3.0f);
}

//==================================================================================================================
namespace
{
/** The whole component as the slider area, no text box. */
juce::Slider::SliderLayout wholeComponentLayout (juce::Slider& slider)
{
    juce::Slider::SliderLayout layout;
    // JUCE's default layout insets a linear slider by its thumb radius. Using the full bounds lets
    // the value position reach both edges; the text box bounds stay empty.
    layout.sliderBounds = slider.getLocalBounds();
    return layout;
}
} // namespace

// Passes fillFromCentre to the base whichever mode the caller gives.
VerticalSliderBase::VerticalSliderBase (ParameterManager& manager, const juce::String& id,
                                        const juce::String& labelText, int, float holdMs)
    : ParameterSliderBase (manager, id, labelText, fillFromCentre, holdMs, juce::Slider::LinearVertical)
{
    applyDragExtent();

    if (&getLookAndFeel() != &lnf)
        setLookAndFeel (&lnf);
}

VerticalSliderBase::~VerticalSliderBase()
{
    setLookAndFeel (nullptr);
}

void VerticalSliderBase::resized()
{
    juce::Slider::resized();

    // The extent follows the slider area that this base lays out, whatever look-and-feel a skin installs.
    normalDragPixels = (float)lnf.getSliderLayout (*this).sliderBounds.getHeight();
    // At a height of 120, dragging 120 pixels covers the whole range, while a fine drag needs 360.
    fineDragPixels = normalDragPixels * 3.0f;
    applyDragExtent();
}

juce::Slider::SliderLayout VerticalSliderBase::VerticalSliderLnf::getSliderLayout (juce::Slider& slider)
{
    return wholeComponentLayout (slider);
}

void VerticalSliderBase::VerticalSliderLnf::drawLinearSlider (juce::Graphics& g, int x, int y, int width,
                                                              int height, float p, float, float,
                                                              juce::Slider::SliderStyle, juce::Slider& slider)
{
    auto* base = dynamic_cast<ParameterSliderBase*> (&slider);
    const auto mode = base != nullptr ? base->getFillMode() : (int)fillFromCentre;
    const auto fx = (float)x, fy = (float)y, w = (float)width, h = (float)height;

    g.setColour (colourFromParent (slider, trackColourId));
    g.fillRect (juce::Rectangle<float> (fx, fy, w, h));

    // Y grows downwards, so the start of the range is the bottom edge and the end is the top.
    const auto origin = mode == fillFromStart ? fy + h : (mode == fillFromEnd ? fy : fy + h / 2.0f);

    // A bar the full width from the origin to the value (a straight stroke of that width with butt ends),
    // and a 2-pixel marker line at the value.
    g.setColour (colourFromParent (slider, fillColourId));
    // The value may lie on either side of the origin, hence the minimum and the absolute length.
    // With a height of 100 filled from the centre, p = 30 gives a bar from 30 to 50 and a marker
    // from 29 to 31; at p = 50 only the marker shows.
    g.fillRect (juce::Rectangle<float> (fx, juce::jmin (origin, p), w, std::abs (p - origin)));
    g.fillRect (juce::Rectangle<float> (fx, p - 1.0f, w, 2.0f));
}

//==================================================================================================================
HorizontalSliderBase::HorizontalSliderBase (ParameterManager& manager, const juce::String& id,
                                            const juce::String& labelText, int mode, float holdMs)
    : ParameterSliderBase (manager, id, labelText, mode, holdMs, juce::Slider::LinearHorizontal)
{
    applyDragExtent();

    if (&getLookAndFeel() != &lnf)
        setLookAndFeel (&lnf);
}

HorizontalSliderBase::~HorizontalSliderBase()
{
    setLookAndFeel (nullptr);
}

void HorizontalSliderBase::resized()
{
    juce::Slider::resized();
    // Must follow the component's new width, so that a drag moves the marker as far as the
    // pointer; a resize during a fine drag keeps the fine extent.
    normalDragPixels = (float)lnf.getSliderLayout (*this).sliderBounds.getWidth();
    fineDragPixels = normalDragPixels * 3.0f;
    applyDragExtent();
}

juce::Slider::SliderLayout HorizontalSliderBase::HorizontalSliderLnf::getSliderLayout (juce::Slider& slider)
{
    return wholeComponentLayout (slider);
}

void HorizontalSliderBase::HorizontalSliderLnf::drawLinearSlider (juce::Graphics& g, int x, int y, int width,
                                                                  int height, float p, float, float,
                                                                  juce::Slider::SliderStyle,
                                                                  juce::Slider& slider)
{
    auto* base = dynamic_cast<ParameterSliderBase*> (&slider);
    const auto mode = base != nullptr ? base->getFillMode() : (int)fillFromStart;
    const auto fx = (float)x, fy = (float)y, w = (float)width, h = (float)height;

    g.setColour (colourFromParent (slider, trackColourId));
    g.fillRect (juce::Rectangle<float> (fx, fy, w, h));

    // With a width of 200 and p = 50, the bar covers 0 to 50 from the start, 50 to 200 from the
    // end and 50 to 100 from the centre.
    const auto origin = mode == fillFromStart ? fx : (mode == fillFromEnd ? fx + w : fx + w / 2.0f);

    g.setColour (colourFromParent (slider, fillColourId));
    g.fillRect (juce::Rectangle<float> (juce::jmin (origin, p), fy, std::abs (p - origin), h));
    g.fillRect (juce::Rectangle<float> (p - 1.0f, fy, 2.0f, h));
}
} // namespace quendrix
