#pragma once

#include "editor/base/ColourIds.h"
#include "plugin/QuendrixPluginProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace quendrix
{
/** One channel's level as a bar on a -60 dB to 0 dB scale: an instant rise, a linear fall to 0 over one
    second's worth of repaints, a peak-hold line, and a clip strip lit for 2 seconds when the level reaches
    0 dB. Polling and smoothing happen in paint (one reading and one smoothing step per paint), which the
    repaint timer asks for at the refresh rate; a hidden meter takes no readings. The processor interface must
    outlive the meter.

    A hold lasts 2 seconds from the last level that beat the held peak. When it ends the held peak falls to
    the bar and goes down with it until a level lifts the bar again, which starts the next hold: every peak
    is held for its time and then falls, however high the peaks before it were. */
class MonoMeterBase : public juce::Component, public juce::MultiTimer
{
public:
    enum ColourIds : int
    {
        backgroundColourId = colour_ids::MonoMeterBase::backgroundColourId,
        levelColourId = colour_ids::MonoMeterBase::levelColourId,
        peakColourId = colour_ids::MonoMeterBase::peakColourId,
        clipColourId = colour_ids::MonoMeterBase::clipColourId
    };

    enum TimerIds : int
    {
        repaintTimer = 0,
        peakHoldTimer = 1,
        clipTimer = 2
    };

    MonoMeterBase (QuendrixPluginProcessor& processor, int meterIndex, float refreshRateHz);
    ~MonoMeterBase() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback (int timerID) override;

    bool isPeakHoldActive() const noexcept { return peakHoldActive; }
    bool isClipActive() const noexcept { return clipActive; }
    float getHeldPeak() const noexcept { return heldPeak; }
    float getLastPeak() const noexcept { return lastPeak; }

    /** The proportion shown by the last paint. */
    float getDisplayedLevel() const noexcept { return displayedLevel; }

protected:
    /** One reading and one smoothing step: the level as a proportion of the dB range, the clip and hold flags
        and their timers; returns the proportion to show. Every paint, the skin's too, calls it once. */
    float readAndSmooth();

    QuendrixPluginProcessor* processor;
    int meterIndex;
    juce::SmoothedValue<float> level;
    bool peakHoldActive = false;
    bool clipActive = false;
    juce::Rectangle<float> meterArea;
    juce::Rectangle<float> clipArea;
    juce::NormalisableRange<float> dbRange{-60.0f, 0.0f, 0.01f, 1.0f};
    float refreshRateHz;
    float holdTimeMs = 2000.0f;
    float lastPeak = 0.0f;
    float heldPeak = 0.0f; // the highest level of the hold running; between holds it follows the bar down
    float displayedLevel = 0.0f;
    /** Set by a painting that marks the level of the last rise (lastPeak) instead of the held peak: every
        rise of the bar then starts a hold of its own, so that the mark it moves to stays for the hold time.
     */
    bool everyRiseHolds = false;
    juce::Path peakLine; // built on resize at the top of the meter area, moved to the held peak when painted
    juce::Path clipStrip;
};

//==================================================================================================================
/** A round lamp whose opacity shows a compressor's gain reduction, full at maxReductionDb, read at every
   paint (no smoothing); a timer repaints it at the refresh rate. */
class GainReductionMeterBase : public juce::Component, public juce::Timer
{
public:
    enum ColourIds : int
    {
        backgroundColourId = colour_ids::GainReductionMeterBase::backgroundColourId,
        activeColourId = colour_ids::GainReductionMeterBase::activeColourId
    };

    GainReductionMeterBase (QuendrixPluginProcessor& processor, int meterIndex, float maxReductionDb,
                            float refreshRateHz);
    ~GainReductionMeterBase() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    float getDisplayedAmount() const noexcept { return displayedAmount; }

protected:
    /** One reading: the lamp's opacity, 0 while the lamp or a parent is disabled. */
    float readAmount();

    float maxReductionDb;
    QuendrixPluginProcessor* processor;
    int meterIndex;
    float refreshRateHz;
    float displayedAmount = 0.0f;
    juce::Path disc; // built on resize
};
} // namespace quendrix
