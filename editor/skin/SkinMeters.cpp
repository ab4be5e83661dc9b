#include "editor/skin/SkinMeters.h"

#include <cmath>

namespace kelvrofx
{
namespace
{
constexpr float skinRefreshRateHz = 30.0f;
constexpr float fullScaleReductionDb = 30.0f;
} // namespace

GainReductionMeter::GainReductionMeter (quendrix::QuendrixPluginProcessor& processor, int index)
    : quendrix::GainReductionMeterBase (processor, index, fullScaleReductionDb, skinRefreshRateHz),
      skinProcessor (processor), reductionIndex (index)
{
}

GainReductionMeter::~GainReductionMeter() = default;

void GainReductionMeter::paint (juce::Graphics& g)
{
    const auto reduction = isEnabled() ? skinProcessor.getGainReduction (reductionIndex) : 0.0f;
    const auto amount = std::abs (reduction) / maxReductionDb;
    // The sign is dropped, so with a maximum of 30 dB a reading of -15 gives 0.5. NaN is tested
    // first because jlimit would let it through.
    lightLevel = std::isnan (amount) ? 0.0f : juce::jlimit (0.0f, 1.0f, amount);
    displayedAmount = lightLevel;

    const auto disc = getLocalBounds().toFloat();
    g.setColour (findColour (backgroundColourId, true));
    g.fillEllipse (disc);
    g.setColour (findColour (activeColourId, true).withAlpha (lightLevel));
    g.fillEllipse (disc);
}

//==================================================================================================================
MonoMeter::MonoMeter (quendrix::QuendrixPluginProcessor& processor, int index)
    : quendrix::MonoMeterBase (processor, index, skinRefreshRateHz), skinProcessor (processor),
      skinMeterIndex (index)
{
    startTimer (repaintTimer, (int)(1000.0f / skinRefreshRateHz));
    level.reset ((int)skinRefreshRateHz);
    level.setCurrentAndTargetValue (0.0f);

    // The line marks the level of the last rise, so each rise holds it there for the whole hold time.
    everyRiseHolds = true;
}

MonoMeter::~MonoMeter() = default;

void MonoMeter::resized()
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    // The strip takes its height first, and the meter gets what is left below the gap, down to
    // nothing in a very low component.
    const auto c = juce::jmin (h, clipHeight);
    clipArea = {0.0f, 0.0f, w, c};
    meterArea = {0.0f, c + clipGap, w, juce::jmax (0.0f, h - c - clipGap)};
}

void MonoMeter::clear()
{
    stopTimer (peakHoldTimer);
    stopTimer (clipTimer);
    peakHoldActive = false;
    clipActive = false;
    lastPeak = 0.0f;
    heldPeak = 0.0f;
    level.setCurrentAndTargetValue (0.0f);
    displayedLevel = 0.0f;
}

void MonoMeter::enablementChanged()
{
    // A section switched off shows an empty meter at once, and one switched on starts from silence.
    clear();
    repaint();
}

void MonoMeter::paint (juce::Graphics& g)
{
    // The same reading and smoothing step as the base (a disabled meter reads 0).
    const auto d = readAndSmooth();
    const bool enabled = isEnabled();

    // Opaque: the whole bounds first, the strip and the gap included.
    g.setColour (findColour (backgroundColourId, true));
    g.fillRect (getLocalBounds());

    // Emptied before the early return, so a disabled meter does not keep the line of an earlier
    // paint.
    peakLineArea = {};

    if (!enabled || meterArea.isEmpty())
        return;

    const auto top = meterArea.getY() + (1.0f - d) * meterArea.getHeight();
    g.setColour (findColour (levelColourId, true));
    g.fillRect (juce::Rectangle<float> (meterArea.getX(), top, meterArea.getWidth(),
                                        juce::jmax (0.0f, meterArea.getBottom() - top)));

    // The line stays inside the meter area: at the bottom row once the hold has ended (lastPeak 0).
    const auto lineY =
        juce::jlimit (meterArea.getY(), juce::jmax (meterArea.getY(), meterArea.getBottom() - 1.0f),
                      meterArea.getY() + (1.0f - lastPeak) * meterArea.getHeight());
    // With a meter area from 6 to 100, a lastPeak of 0 gives 100 and is held at 99. The inner jmax
    // keeps the upper limit from dropping below the lower one when the area is under a pixel high.
    peakLineArea = {meterArea.getX(), lineY, meterArea.getWidth(), 1.0f};
    g.setColour (findColour (peakColourId, true));
    g.fillRect (peakLineArea);

    // No drawing is needed to clear the strip, as the background fill has already covered it.
    if (clipActive)
    {
        g.setColour (findColour (clipColourId, true));
        g.fillRect (clipArea);
    }
}
} // namespace kelvrofx
