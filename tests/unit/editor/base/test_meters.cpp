#include "support/AllocationTally.h"

#include "editor/base/MeterBases.h"
#include "support/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using editor_test::MeterSource;

namespace
{
/** A level meter 10 x 64: clip strip rows 0 to 1, bar area rows 4 to 63 (60 rows). */
struct LevelMeter
{
    explicit LevelMeter (int index = 2) : meter (source, index, 30.0f)
    {
        meter.setBounds (0, 0, 10, 64);
        meter.setColour (quendrix::MonoMeterBase::backgroundColourId, juce::Colours::black);
        meter.setColour (quendrix::MonoMeterBase::levelColourId, juce::Colour (0xFF00FF00u));
        meter.setColour (quendrix::MonoMeterBase::peakColourId, juce::Colour (0xFF0000FFu));
        meter.setColour (quendrix::MonoMeterBase::clipColourId, juce::Colour (0xFFFF0000u));
    }

    juce::Image paint() { return widget_test::snapshot (meter); }

    void set (float level) { source.levels[2].store (level); }

    /** The bar's height in whole rows, counted from the bottom of a painted image. */
    static int barRows (const juce::Image& image)
    {
        int rows = 0;

        for (int y = image.getHeight() - 1; y >= 4 && image.getPixelAt (5, y).getARGB() == 0xFF00FF00u; --y)
            ++rows;

        return rows;
    }

    MeterSource source;
    quendrix::MonoMeterBase meter;
};
} // namespace

TEST (MonoMeterBase, APeakFallsLinearlyToNothingOverOneSecondOfRepaints)
{
    LevelMeter m;
    m.set (std::pow (10.0f, -30.0f / 20.0f)); // -30 dB: half the scale
    m.paint();
    EXPECT_NEAR (m.meter.getDisplayedLevel(), 0.5f - 0.5f / 30.0f, 1e-5f); // the first step is taken at once
    m.set (0.0f);

    for (int i = 2; i <= 30; ++i)
    {
        m.paint();
        EXPECT_NEAR (m.meter.getDisplayedLevel(), 0.5f - 0.5f * (float)i / 30.0f, 1e-5f) << i;
    }

    EXPECT_EQ (m.meter.getDisplayedLevel(), 0.0f);
    EXPECT_EQ (LevelMeter::barRows (m.paint()), 0);
}

TEST (MonoMeterBase, LevelsAgainstTheScale)
{
    struct Case
    {
        const char* name;
        float level;
        float shown; // on the first paint, after one step
        bool clip;
    };

    const Case cases[] = {
        {"0 dB fills the area and clips", 1.0f, 1.0f - 1.0f / 30.0f, true},
        {"above 0 dB clips too", 2.5f, 1.0f - 1.0f / 30.0f, true},
        {"a negative sample reads as its size", -1.0f, 1.0f - 1.0f / 30.0f, true},
        {"-6 dB", 0.5011872f, 0.9f * (29.0f / 30.0f), false},
        {"-60 dB is the bottom", 0.001f, 0.0f, false},
        {"silence", 0.0f, 0.0f, false},
        {"NaN reads as silence", std::nanf (""), 0.0f, false},
    };

    for (const auto& c : cases)
    {
        LevelMeter m;
        m.set (c.level);
        const auto image = m.paint();
        EXPECT_NEAR (m.meter.getDisplayedLevel(), c.shown, 1e-4f) << c.name;
        EXPECT_EQ (m.meter.isClipActive(), c.clip) << c.name;
        EXPECT_EQ (image.getPixelAt (5, 0).getARGB(), c.clip ? 0xFFFF0000u : 0xFF000000u) << c.name;
    }

    // At a steady 0 dB the bar stays at the top of the area.
    LevelMeter full;
    full.set (1.0f);

    for (int i = 0; i < 5; ++i)
        full.paint();

    EXPECT_GE (LevelMeter::barRows (full.paint()), 58);
}

TEST (MonoMeterBase, PeakHoldAndClipLastTwoSecondsFromTheirTimers)
{
    LevelMeter m;
    m.set (std::pow (10.0f, -12.0f / 20.0f)); // 0.8 of the scale
    m.paint();
    EXPECT_TRUE (m.meter.isPeakHoldActive());
    EXPECT_NEAR (m.meter.getHeldPeak(), 0.8f, 1e-4f);
    EXPECT_EQ (m.meter.getTimerInterval (quendrix::MonoMeterBase::peakHoldTimer), 2000);

    // The line sits at the held peak, 0.8 up the 60-row area, while the bar falls away below it.
    m.set (0.0f);

    for (int i = 0; i < 40; ++i)
        m.paint();

    const auto held = m.paint();
    EXPECT_GT (held.getPixelAt (5, 4 + 12).getBlue(), 240);
    EXPECT_EQ (LevelMeter::barRows (held), 0);

    // A lower level does not move it; the hold timer ends it, forgets the last peak and lowers the held one
    // to the bar.
    m.set (std::pow (10.0f, -30.0f / 20.0f));
    m.paint();
    EXPECT_NEAR (m.meter.getHeldPeak(), 0.8f, 1e-4f);
    m.meter.timerCallback (quendrix::MonoMeterBase::peakHoldTimer);
    EXPECT_FALSE (m.meter.isPeakHoldActive());
    EXPECT_EQ (m.meter.getLastPeak(), 0.0f);
    EXPECT_NEAR (m.meter.getHeldPeak(), m.meter.getDisplayedLevel(), 1e-6f);
    EXPECT_FALSE (m.meter.isTimerRunning (quendrix::MonoMeterBase::peakHoldTimer));
    EXPECT_LT (m.paint().getPixelAt (5, 4 + 12).getBlue(), 16);

    // The clip strip hides the hold line while it is lit and goes out at its own timer.
    m.set (1.0f);
    const auto clipped = m.paint();
    EXPECT_TRUE (m.meter.isClipActive());
    EXPECT_EQ (clipped.getPixelAt (5, 0).getARGB(), 0xFFFF0000u);
    m.meter.timerCallback (quendrix::MonoMeterBase::clipTimer);
    EXPECT_FALSE (m.meter.isClipActive());
    EXPECT_FALSE (m.meter.isTimerRunning (quendrix::MonoMeterBase::clipTimer));
}

TEST (MonoMeterBase, EveryPeakHoldsForItsTimeAndThenFallsHoweverLoudThePeaksBefore)
{
    // The row of the line for a level in the 60-row area (rows 4 to 63), and whether a paint shows it there.
    auto rowOf = [] (float proportion) { return 4 + (int)std::lround ((1.0f - proportion) * 60.0f); };
    auto showsLineAt = [] (const juce::Image& image, int row)
    { return image.getPixelAt (5, row).getBlue() > 240; };

    LevelMeter m;
    using Timers = quendrix::MonoMeterBase::TimerIds;

    // A first peak at 0 dB, held and released (the clip strip, which hides the line, goes out first).
    m.set (1.0f);
    m.paint();
    ASSERT_TRUE (m.meter.isPeakHoldActive());
    m.set (0.0f);
    for (int i = 0; i < 10; ++i)
        m.paint();
    m.meter.timerCallback (Timers::clipTimer);
    m.meter.timerCallback (Timers::peakHoldTimer);
    EXPECT_FALSE (m.meter.isPeakHoldActive());
    const float barAtRelease = m.meter.getDisplayedLevel();
    ASSERT_GT (barAtRelease, 0.5f);
    EXPECT_NEAR (m.meter.getHeldPeak(), barAtRelease, 1e-6f) << "the held peak falls to the bar";

    // The bar falls on below the level it had when the hold ended; a second, lower peak that lifts it again
    // (still below that level) is held for its own time and released.
    for (int i = 0; i < 14; ++i)
        m.paint();
    const float second = 0.4f; // -36 dB
    ASSERT_LT (m.meter.getDisplayedLevel(), second);
    ASSERT_LT (second, barAtRelease);
    m.set (std::pow (10.0f, (second * 60.0f - 60.0f) / 20.0f));
    m.paint();
    m.set (0.0f);
    EXPECT_TRUE (m.meter.isPeakHoldActive());
    EXPECT_TRUE (m.meter.isTimerRunning (Timers::peakHoldTimer));
    EXPECT_NEAR (m.meter.getHeldPeak(), second, 1e-4f);
    for (int i = 0; i < 40; ++i)
        m.paint();
    EXPECT_TRUE (showsLineAt (m.paint(), rowOf (second))) << "held while the bar has fallen away";
    m.meter.timerCallback (Timers::peakHoldTimer);
    EXPECT_FALSE (showsLineAt (m.paint(), rowOf (second)));
    EXPECT_EQ (m.meter.getHeldPeak(), 0.0f) << "the bar is empty";

    // A third, lower still, the same.
    const float third = 0.25f; // -45 dB
    m.set (std::pow (10.0f, (third * 60.0f - 60.0f) / 20.0f));
    m.paint();
    m.set (0.0f);
    EXPECT_TRUE (m.meter.isPeakHoldActive());
    EXPECT_TRUE (m.meter.isTimerRunning (Timers::peakHoldTimer));
    for (int i = 0; i < 40; ++i)
        m.paint();
    EXPECT_TRUE (showsLineAt (m.paint(), rowOf (third)));
    m.meter.timerCallback (Timers::peakHoldTimer);
    EXPECT_FALSE (m.meter.isPeakHoldActive());
    EXPECT_FALSE (showsLineAt (m.paint(), rowOf (third)));
}

TEST (MonoMeterBase, ReadingsHappenOnlyInPaintAndADisabledMeterReadsNothing)
{
    LevelMeter m;
    EXPECT_EQ (m.meter.getTimerInterval (quendrix::MonoMeterBase::repaintTimer), 33);
    EXPECT_TRUE (m.meter.isOpaque());

    // The repaint timer only asks for a paint.
    m.source.readings = 0;
    m.meter.timerCallback (quendrix::MonoMeterBase::repaintTimer);
    EXPECT_EQ (m.source.readings.load(), 0);
    m.paint();
    EXPECT_EQ (m.source.readings.load(), 1);

    // Disabled: no reading is taken and the bar falls away.
    m.set (1.0f);
    m.paint();
    m.meter.setEnabled (false);
    m.source.readings = 0;

    for (int i = 0; i < 30; ++i)
        m.paint();

    EXPECT_EQ (m.source.readings.load(), 0);
    EXPECT_EQ (m.meter.getDisplayedLevel(), 0.0f);
}

TEST (GainReductionMeterBase, TheLampLightsInProportionToTheReduction)
{
    struct Case
    {
        float reductionDb;
        int alpha;
    };

    const Case cases[] = {{0.0f, 0}, {-15.0f, 128}, {15.0f, 128}, {-30.0f, 255}, {-45.0f, 255}, {-3.0f, 26}};

    for (const auto& c : cases)
    {
        MeterSource source;
        quendrix::GainReductionMeterBase lamp (source, 1, 30.0f, 30.0f);
        lamp.setBounds (0, 0, 20, 20);
        lamp.setColour (quendrix::GainReductionMeterBase::backgroundColourId, juce::Colours::black);
        lamp.setColour (quendrix::GainReductionMeterBase::activeColourId, juce::Colours::white);
        source.reductions[1] = c.reductionDb;

        const auto centre = widget_test::snapshot (lamp).getPixelAt (10, 10);
        EXPECT_NEAR (centre.getRed(), c.alpha, 1) << c.reductionDb; // white over black at the lit alpha
        EXPECT_EQ (juce::Colours::white.withAlpha (lamp.getDisplayedAmount()).getAlpha(), c.alpha);
        EXPECT_EQ (lamp.getTimerInterval(), 33);
    }

    // A disabled lamp goes dark without reading.
    MeterSource source;
    juce::Component section;
    quendrix::GainReductionMeterBase lamp (source, 0, 30.0f, 30.0f);
    section.addAndMakeVisible (lamp);
    lamp.setBounds (0, 0, 20, 20);
    source.reductions[0] = -20.0f;
    widget_test::snapshot (lamp);
    EXPECT_GT (lamp.getDisplayedAmount(), 0.5f);
    section.setEnabled (false);
    source.readings = 0;
    widget_test::snapshot (lamp);
    EXPECT_EQ (lamp.getDisplayedAmount(), 0.0f);
    EXPECT_EQ (source.readings.load(), 0);
}

namespace
{
/** Stands in for a parent's cached image: JUCE hands it every area of the parent that a repaint invalidates,
    its children's repaints included. */
struct InvalidatedAreas : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        all = true;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.push_back (area);
        return true;
    }
    void releaseResources() override {}

    bool all = false;
    std::vector<juce::Rectangle<int>> areas;
};
} // namespace

TEST (MeterBases, ARepaintTimerTickTouchesOnlyTheMetersOwnBounds)
{
    MeterSource source;
    juce::Component editor;
    editor.setBounds (0, 0, 300, 200);
    editor.setVisible (true);
    quendrix::MonoMeterBase meter (source, 0, 30.0f);
    quendrix::GainReductionMeterBase lamp (source, 0, 30.0f, 30.0f);
    editor.addAndMakeVisible (meter);
    editor.addAndMakeVisible (lamp);
    meter.setBounds (20, 20, 8, 100);
    lamp.setBounds (60, 20, 12, 12);

    auto* areas = new InvalidatedAreas();
    editor.setCachedComponentImage (areas); // the editor owns it from here
    areas->all = false;                     // (installing it invalidated everything once)

    meter.timerCallback (quendrix::MonoMeterBase::repaintTimer);
    lamp.timerCallback();

    ASSERT_EQ (areas->areas.size(), 2u);
    EXPECT_EQ (areas->areas[0], meter.getBounds());
    EXPECT_EQ (areas->areas[1], lamp.getBounds());
    EXPECT_FALSE (areas->all);
    EXPECT_TRUE (meter.isOpaque()); // so nothing behind it is painted again
    editor.setCachedComponentImage (nullptr);
}

TEST (MonoMeterBase, APaintWithoutTheHoldLineTouchesNoHeap)
{
    if (!allocation_tally::seesMalloc())
        GTEST_SKIP() << "the heap is not observable under this build";

    LevelMeter m;
    juce::Image image (juce::Image::ARGB, m.meter.getWidth(), m.meter.getHeight(), true);
    juce::Graphics g (image);

    auto heapCallsOfPaints = [&] (int paints)
    {
        allocation_tally::start();

        for (int i = 0; i < paints; ++i)
            m.meter.paint (g);

        return allocation_tally::stop().heapCalls();
    };

    // While the hold line shows (a steady level keeps it), its rounded line is filled as a path, and JUCE's
    // renderer makes an edge table for every path it fills: the tally sees that.
    m.set (0.3f);
    m.meter.paint (g);
    ASSERT_TRUE (m.meter.isPeakHoldActive());
    EXPECT_GT (heapCallsOfPaints (60), 0);

    // Once the hold has ended and the level has gone, the falling bar is read, smoothed and painted without
    // touching the heap.
    m.meter.timerCallback (quendrix::MonoMeterBase::peakHoldTimer);
    m.set (0.0f);
    EXPECT_EQ (heapCallsOfPaints (20), 0);
    EXPECT_FALSE (m.meter.isPeakHoldActive());
    EXPECT_GT (m.meter.getDisplayedLevel(), 0.2f);
}
