/*
 * Draws levels pulled from the processor during paint, each first turned into a proportion from 0
 * to 1. Resizing builds the shapes, and painting only moves or fills them. In the bar meter,
 * readings set the hold and clip flags and start their timers, and the timer callbacks clear them.
 * The bar falls one step per paint, so its speed depends on how often it is painted.
 */
#include "editor/base/MeterBases.h"

#include <cmath>

namespace quendrix
{
MonoMeterBase::MonoMeterBase (QuendrixPluginProcessor& processor_, int meterIndex_, float refreshRateHz_)
    : processor (&processor_), meterIndex (meterIndex_), refreshRateHz (refreshRateHz_)
{
    // At 60 Hz the interval is 16 ms. A rate of 0 or less starts no timer, and one above 1000 Hz
    // is held at 1 ms.
    if (refreshRateHz > 0.0f)
        startTimer (repaintTimer, juce::jmax (1, (int)(1000.0f / refreshRateHz)));

    level.reset (juce::jmax (1, (int)refreshRateHz));
    level.setCurrentAndTargetValue (0.0f);
    setOpaque (true);
}

MonoMeterBase::~MonoMeterBase()
{
    stopTimer (repaintTimer);
    stopTimer (peakHoldTimer);
    stopTimer (clipTimer);
}

void MonoMeterBase::resized()
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    // At a height of 100 the strip covers 0 to 2 and the bar 4 to 100; a height below 4 leaves the
    // bar empty, not negative.
    const auto c = juce::jmin (h, 2.0f);
    clipArea = {0.0f, 0.0f, w, c};
    meterArea = {0.0f, c + 2.0f, w, juce::jmax (h - c - 2.0f, 0.0f)};

    peakLine.clear();
    peakLine.addRoundedRectangle (meterArea.getX(), 0.0f, meterArea.getWidth(), 1.0f, 2.0f);
    clipStrip.clear();
    clipStrip.addRoundedRectangle (clipArea, 2.0f);
}

float MonoMeterBase::readAndSmooth()
{
    const auto reading = isEnabled() ? processor->getMeterLevel (meterIndex) : 0.0f;
    auto db = 20.0f * std::log10 (std::abs (reading));

    // Silence gives minus infinity, which the clamp below turns into -60 dB. A NaN would pass
    // through the clamp, so it is replaced here. A reading of 0.5 is about -6 dB and gives a
    // proportion of about 0.9.
    if (std::isnan (db))
        db = dbRange.start;

    const auto p = dbRange.convertTo0to1 (juce::jlimit (dbRange.start, dbRange.end, db));

    if (p >= 1.0f)
    {
        clipActive = true;
        // Starting a running timer restarts it, so the strip goes out 2 seconds after the last
        // clipping reading.
        startTimer (clipTimer, (int)holdTimeMs);
    }

    // Between holds the held peak goes down with the bar, so the next level that lifts the bar holds again,
    // however high the peaks before it were.
    if (!peakHoldActive)
        heldPeak = juce::jmin (heldPeak, level.getCurrentValue());

    // Taken before the level is changed, because the hold test further down needs it too.
    const bool rise = p > level.getCurrentValue();

    if (rise)
    {
        lastPeak = p;
        // Jumping to p first makes the new fall start there with its full number of steps: from
        // 0.9 at 30 Hz it drops 0.03 per paint. The first step is taken in this same call, so 0.87
        // is shown.
        level.setCurrentAndTargetValue (p);
        level.setTargetValue (0.0f);
    }

    if (p > heldPeak || (rise && everyRiseHolds))
    {
        peakHoldActive = true;
        // With everyRiseHolds a lower rise restarts the timer, but the held peak keeps its higher
        // value.
        heldPeak = juce::jmax (heldPeak, p);
        startTimer (peakHoldTimer, (int)holdTimeMs);
    }

    displayedLevel = level.getNextValue();
    return displayedLevel;
}

void MonoMeterBase::paint (juce::Graphics& g)
{
    // Must run before the drawing below, which uses the flags it updates.
    const auto d = readAndSmooth();

    // The whole meter, the gap between strip and bar included: the meter is opaque. (A plain fill: fillAll
    // with a colour saves the context's state, which allocates.)
    g.setColour (findColour (backgroundColourId, true));
    g.fillRect (getLocalBounds());

    // With the bar area from 4 to 100, a proportion of 0.25 puts the top at 76.
    const auto top = meterArea.getY() + (1.0f - d) * meterArea.getHeight();
    g.setColour (findColour (levelColourId, true));
    g.fillRect (juce::Rectangle<float> (meterArea.getX(), top, meterArea.getWidth(),
                                        juce::jmax (meterArea.getBottom() - top, 0.0f)));

    if (peakHoldActive && !clipActive)
    {
        g.setColour (findColour (peakColourId, true));
        g.fillPath (peakLine, juce::AffineTransform::translation (
                                  0.0f, meterArea.getY() + (1.0f - heldPeak) * meterArea.getHeight()));
    }

    if (clipActive)
    {
        g.setColour (findColour (clipColourId, true));
        g.fillPath (clipStrip);
    }
}

void MonoMeterBase::timerCallback (int timerID)
{
    // JUCE timers repeat, so the hold and clip timers stop themselves after one tick. Their
    // changes show at the next repaint.
    switch (timerID)
    {
    case repaintTimer:
        repaint();
        break;

    case peakHoldTimer:
        // The hold is over: the held peak falls to the bar, and the next rise starts a hold of its own.
        peakHoldActive = false;
        lastPeak = 0.0f;
        heldPeak = level.getCurrentValue();
        stopTimer (peakHoldTimer);
        break;

    case clipTimer:
        clipActive = false;
        stopTimer (clipTimer);
        break;

    default:
        break;
    }
}

//==================================================================================================================
GainReductionMeterBase::GainReductionMeterBase (QuendrixPluginProcessor& processor_, int meterIndex_,
                                                float maxReductionDb_, float refreshRateHz_)
    : maxReductionDb (maxReductionDb_), processor (&processor_), meterIndex (meterIndex_),
      refreshRateHz (refreshRateHz_)
{
    // A rate below 1 becomes 0, which leaves the timer stopped.
    startTimerHz ((int)refreshRateHz);
}

GainReductionMeterBase::~GainReductionMeterBase()
{
    stopTimer();
}

void GainReductionMeterBase::resized()
{
    disc.clear();
    disc.addEllipse (getLocalBounds().toFloat());
}

float GainReductionMeterBase::readAmount()
{
    const auto reduction = isEnabled() ? processor->getGainReduction (meterIndex) : 0.0f;
    // The sign is dropped: -6 dB with a maximum of 12 gives 0.5. A maximum of 0 or less gives 0
    // without dividing.
    const auto amount = maxReductionDb > 0.0f ? std::abs (reduction) / maxReductionDb : 0.0f;
    displayedAmount = std::isnan (amount) ? 0.0f : juce::jlimit (0.0f, 1.0f, amount);
    return displayedAmount;
}

void GainReductionMeterBase::paint (juce::Graphics& g)
{
    const auto amount = readAmount();

    g.setColour (findColour (backgroundColourId, true));
    g.fillPath (disc);
    // withAlpha replaces the colour's own alpha, so at 0 only the background disc shows.
    g.setColour (findColour (activeColourId, true).withAlpha (amount));
    g.fillPath (disc);
}

void GainReductionMeterBase::timerCallback()
{
    repaint();
}
} // namespace quendrix
