// The skin's widgets by what they draw and do: knob arcs and ticks, the fader's value line, the level meter's
// strips and peak line, the gain-reduction light, the three-position selector, the switches and the corner.

#include "editor/skin/SkinButtons.h"
#include "editor/skin/SkinMeters.h"
#include "editor/skin/SkinResizeCorner.h"
#include "editor/skin/SkinSliders.h"
#include "resources/EmbeddedResources.h"
#include "support/EditorTestSupport.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <cmath>

using editor_test::MeterSource;
using editor_test::ParameterRig;
using widget_test::mouseAt;
using widget_test::snapshot;

namespace
{
namespace res = tarvolen::resources;
constexpr float pi = juce::MathConstants<float>::pi;

// Together with empty() this leaves a gap from 30 to 160 where a pixel is neither, so a
// half-covered edge fails whichever of the two is expected. A colour at half alpha, 128, does not
// count as painted.
bool painted (juce::Colour c)
{
    return c.getAlpha() > 160;
}

bool empty (juce::Colour c)
{
    return c.getAlpha() < 30;
}

/** The same colour but for rounding in the antialiased edges, whatever the alpha. */
bool sameColour (juce::Colour c, juce::uint32 rgb)
{
    const auto expected = juce::Colour (rgb);
    return std::abs (c.getRed() - expected.getRed()) <= 3 &&
           std::abs (c.getGreen() - expected.getGreen()) <= 3 &&
           std::abs (c.getBlue() - expected.getBlue()) <= 3;
}

/** The pixel at a distance from a centre in the direction of a rotary angle (0 at the top, clockwise). */
juce::Colour pixelAtAngle (const juce::Image& image, juce::Point<float> centre, float radius, float angle)
{
    // Sine gives x and minus cosine gives y, because angle 0 points up and y grows downwards. With
    // radius 16 around (21, 21), 1.5 pi lands at about (5, 21) on the left and 2.5 pi at about
    // (37, 21) on the right.
    const auto p = centre + juce::Point<float> (radius * std::sin (angle), -radius * std::cos (angle));
    return image.getPixelAt ((int)std::floor (p.x), (int)std::floor (p.y));
}

/** A knob 42 x 42 as the editor has them, on the drive parameter (0 to 100, linear), drawn in white. */
struct Knob
{
    // arcStyle picks where the arc begins: 0 at the start of the travel, 1 at the top, 2 at the
    // end.
    explicit Knob (int arcStyle) : knob (rig.manager, "control_drive", "drive", arcStyle, 500.0f)
    {
        knob.setBounds (0, 0, 42, 42);
        knob.setColour (kelvrofx::RotarySlider::knobColourId, juce::Colours::white);
    }

    // Takes a proportion of the travel and turns it into a parameter value, 0.25 into 25. The
    // synchronous notification lets the listeners run before the picture is taken.
    juce::Image at (float proportion)
    {
        knob.setValue (100.0 * proportion, juce::sendNotificationSync);
        return snapshot (knob);
    }

    // Declared before the knob, which is constructed with its manager: members are built in this
    // order and destroyed in reverse.
    ParameterRig rig;
    kelvrofx::RotarySlider knob;
};

// The ring runs at radius 19 to 21 around (21, 21), the arc at 15 to 17, the tick from 20 down to 15.
const juce::Point<float> knobCentre{21.0f, 21.0f};
// The middle of the arc's and the ring's stroke, so that samples stay clear of the antialiased
// edges.
constexpr float arcRadius = 16.0f;
constexpr float ringRadius = 20.0f;
} // namespace

TEST (SkinRotarySlider, TheArcRunsFromItsStartToTheValue)
{
    // A proportion p puts the value at 1.25 pi + p * 1.5 pi. A quarter is thus at 1.625 pi, and an
    // arc from the top covers 1.625 pi to 2 pi: 1.8 pi lies inside it, while 1.5 pi and 2.2 pi lie
    // on either side.
    struct Case
    {
        const char* what;
        int arcStyle;
        float proportion;
        float angle;
        bool drawn;
    };

    // The travel runs from 1.25 pi (lower left) through 2 pi (the top) to 2.75 pi (lower right).
    const Case cases[] = {
        {"from the start, half way: the left", 0, 0.5f, 1.5f * pi, true},
        {"from the start, half way: not the right", 0, 0.5f, 2.5f * pi, false},
        {"from the start, full: the right", 0, 1.0f, 2.5f * pi, true},
        {"from the top, a quarter: between the value and the top", 1, 0.25f, 1.8f * pi, true},
        {"from the top, a quarter: not below the value", 1, 0.25f, 1.5f * pi, false},
        {"from the top, a quarter: not right of the top", 1, 0.25f, 2.2f * pi, false},
        {"from the top, three quarters: right of the top", 1, 0.75f, 2.2f * pi, true},
        {"from the top, three quarters: not left of the top", 1, 0.75f, 1.8f * pi, false},
        {"from the top, half way: empty left", 1, 0.5f, 1.8f * pi, false},
        {"from the top, half way: empty right", 1, 0.5f, 2.2f * pi, false},
        {"from the end, half way: the right", 2, 0.5f, 2.5f * pi, true},
        {"from the end, half way: not the left", 2, 0.5f, 1.5f * pi, false},
        {"from the end, at the minimum: the whole travel, left", 2, 0.0f, 1.5f * pi, true},
        {"from the end, at the minimum: the whole travel, right", 2, 0.0f, 2.5f * pi, true},
        {"from the end, at the maximum: empty", 2, 1.0f, 2.0f * pi, false},
    };

    for (const auto& c : cases)
    {
        // A new knob for each case, since the arc style is given to the constructor.
        Knob k (c.arcStyle);
        const auto image = k.at (c.proportion);
        const auto colour = pixelAtAngle (image, knobCentre, arcRadius, c.angle);
        // One expression for both expectations. An arc drawn too faintly to be painted but too
        // strongly to be empty fails in either kind of case.
        EXPECT_EQ (c.drawn ? painted (colour) : empty (colour), true)
            << c.what << ": alpha " << (int)colour.getAlpha();

        // The ring is there whatever the value.
        EXPECT_TRUE (painted (pixelAtAngle (image, knobCentre, ringRadius, 0.5f * pi))) << c.what;
    }
}

// The samples at radius 17.5 lie between the arc, which ends at 17, and the ring, which begins at
// 19. Only the tick crosses that gap, so a painted pixel there is the tick and nothing else.
TEST (SkinRotarySlider, TheTickSitsOnTheRingAtTheValue)
{
    // At the minimum of a knob that fills from the start the arc has no length, but the tick shows the value.
    Knob fromStart (0);
    auto image = fromStart.at (0.0f);
    EXPECT_TRUE (painted (pixelAtAngle (image, knobCentre, 17.5f, 1.25f * pi)));
    EXPECT_TRUE (empty (pixelAtAngle (image, knobCentre, 17.5f, 2.0f * pi)));
    // The tick ends at radius 15, so 10 is well inside its inner end.
    EXPECT_TRUE (empty (pixelAtAngle (image, knobCentre, 10.0f, 1.25f * pi))) << "the tick is 5 pixels long";

    // A bipolar knob in its middle: the tick at the top, no arc.
    Knob bipolar (1);
    image = bipolar.at (0.5f);
    EXPECT_TRUE (painted (pixelAtAngle (image, knobCentre, 17.5f, 2.0f * pi)));
    // At this radius 0.1 pi is about 5 pixels from the top, far enough that the tick itself does
    // not reach the sample.
    EXPECT_TRUE (empty (pixelAtAngle (image, knobCentre, arcRadius, 1.9f * pi)));

    // The knob draws in the colour set on it, over the skin's light grey.
    bipolar.knob.removeColour (kelvrofx::RotarySlider::knobColourId);
    // With its own colour removed the knob falls back to the look-and-feel's. The value is still
    // in the middle, and the sample is on the ring, away from the tick.
    image = snapshot (bipolar.knob);
    EXPECT_TRUE (sameColour (pixelAtAngle (image, knobCentre, ringRadius, 0.5f * pi), 0xFFC1C1C1u));
}

TEST (SkinVerticalSlider, TheValueLineRunsFromTheMiddleOfTheTrackToTheThumb)
{
    ParameterRig rig;
    kelvrofx::VerticalSlider fader (rig.manager, "control_gain", "gain", 500.0f);
    fader.setBounds (0, 0, 15, 284);
    // Leaves 5 of the 15 pixels of width for the track, x from 5 to 9.
    fader.inset = 5;
    fader.setColour (kelvrofx::VerticalSlider::trackColourId, juce::Colours::red);
    fader.setColour (kelvrofx::VerticalSlider::valueColourId, juce::Colours::lime);

    // The slider's travel leaves half the thumb's length at either end.
    const auto layout = fader.getLookAndFeel().getSliderLayout (fader);
    // 8 pixels are taken off each end: 284 - 2 * 8 = 268. The thumb's centre therefore moves from
    // y 8 to y 276, with the middle at 142.
    EXPECT_EQ (layout.sliderBounds, juce::Rectangle<int> (0, 8, 15, 268));

    const int x = 7; // the track's centre line, 5 + 5 / 2
    // Red and lime share no channel, so each test asks for one strong channel and one weak one and
    // rejects a blend of the two.
    auto isTrack = [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 60; };
    auto isValue = [] (juce::Colour c) { return c.getGreen() > 200 && c.getRed() < 60; };

    // At 0 dB the value line has no length: the track shows above and below the thumb in the middle.
    fader.setValue (0.0, juce::sendNotificationSync);
    auto image = snapshot (fader);
    EXPECT_TRUE (isTrack (image.getPixelAt (x, 60)));
    EXPECT_TRUE (isTrack (image.getPixelAt (x, 220)));
    EXPECT_TRUE (isValue (image.getPixelAt (x, 142))) << "the thumb";
    EXPECT_TRUE (isValue (image.getPixelAt (5, 142))) << "the thumb is 5 pixels wide";
    EXPECT_TRUE (empty (image.getPixelAt (1, 142)));

    // At the top: the value line from the middle up, the thumb at the top of the travel.
    fader.setValue (24.0, juce::sendNotificationSync);
    // The thumb's centre is now at y 8, so it covers rows 0 to 15. Row 17 is just below it and row
    // 60 further down the value line, while row 220 is on the other side of the middle and keeps
    // the track's colour.
    image = snapshot (fader);
    EXPECT_TRUE (isValue (image.getPixelAt (x, 60)));
    EXPECT_TRUE (isTrack (image.getPixelAt (x, 220)));
    EXPECT_TRUE (isValue (image.getPixelAt (x, 0))) << "the thumb reaches the top edge, never beyond";
    EXPECT_TRUE (isValue (image.getPixelAt (x, 15)));
    EXPECT_TRUE (isValue (image.getPixelAt (x, 17))) << "the value line below it";
    EXPECT_TRUE (empty (image.getPixelAt (1, 8))) << "beside the thumb";

    // The track is inset by 5 at both ends; the thumb is not.
    fader.setValue (-24.0, juce::sendNotificationSync);
    image = snapshot (fader);
    // The track begins at 8 + 5 = 13, the slider's top plus the inset, so row 10 is still empty
    // and row 15 is not.
    EXPECT_TRUE (empty (image.getPixelAt (x, 10))) << "above the inset track";
    EXPECT_TRUE (isTrack (image.getPixelAt (x, 15)));
    // The thumb's centre is at y 276 here, so it covers rows 268 to 283, past the end of the inset
    // track.
    EXPECT_TRUE (isValue (image.getPixelAt (x, 274))) << "the thumb at the bottom of the travel";
}

//==================================================================================================================
namespace
{
/** A level meter as the editor has them, 3 x 267: the clip strip rows 0 to 5, the gap 6 to 8, the bar 9 to
    266. */
struct Meter
{
    // The meter reads channel 4 of the source, the same index that set() writes. The two have to
    // be changed together.
    Meter() : meter (source, 4)
    {
        meter.setBounds (0, 0, 3, 267);
        // Four different opaque colours, so that each painted row can be assigned to one part of
        // the meter by its exact value.
        meter.setColour (quendrix::MonoMeterBase::backgroundColourId, juce::Colour (0xFF161616u));
        meter.setColour (quendrix::MonoMeterBase::levelColourId, juce::Colour (0xFF00FF00u));
        meter.setColour (quendrix::MonoMeterBase::peakColourId, juce::Colour (0xFF0000FFu));
        meter.setColour (quendrix::MonoMeterBase::clipColourId, juce::Colour (0xFFFF0000u));
    }

    juce::Image paint() { return snapshot (meter); }
    void set (float level) { source.levels[4].store (level); }

    /** The rows of a painted meter's middle column in the given colour. */
    static std::vector<int> rowsOf (const juce::Image& image, juce::uint32 argb)
    {
        // The match is exact, so a row where two colours are blended appears in none of the lists.
        // Column 1 is the middle of the meter's three.
        std::vector<int> rows;

        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (1, y).getARGB() == argb)
                rows.push_back (y);

        return rows;
    }

    // Declared before the meter, which is constructed on it and has to be destroyed first.
    MeterSource source;
    kelvrofx::MonoMeter meter;
};

// These repeat the colours set in Meter's constructor and must stay equal to them, or rowsOf()
// finds nothing.
constexpr juce::uint32 background = 0xFF161616u, bar = 0xFF00FF00u, peak = 0xFF0000FFu, clip = 0xFFFF0000u;
} // namespace

TEST (SkinMonoMeter, SilenceShowsTheBackgroundAndThePeakLineOnTheBottomRow)
{
    Meter m;
    EXPECT_EQ (m.meter.getClipArea(), juce::Rectangle<float> (0.0f, 0.0f, 3.0f, 6.0f));
    EXPECT_EQ (m.meter.getMeterArea(), juce::Rectangle<float> (0.0f, 9.0f, 3.0f, 258.0f));

    const auto image = m.paint();
    EXPECT_EQ (Meter::rowsOf (image, peak), std::vector<int>{266});
    EXPECT_EQ ((int)Meter::rowsOf (image, background).size(), 266)
        << "every other row, the strip and gap too";
    EXPECT_TRUE (m.meter.isOpaque());
}

TEST (SkinMonoMeter, FullScaleLightsTheClipStripAndPutsThePeakLineAtTheTop)
{
    Meter m;
    m.set (1.0f);
    const auto image = m.paint();
    EXPECT_EQ (Meter::rowsOf (image, clip), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ (Meter::rowsOf (image, peak), std::vector<int>{9});
    const auto backgroundRows = Meter::rowsOf (image, background);
    EXPECT_EQ (std::vector<int> (backgroundRows.begin(), backgroundRows.begin() + 3),
               (std::vector<int>{6, 7, 8}))
        << "the gap";

    // The bar has taken its first step down: it starts 258 / 30 rows below the top of the meter area.
    const auto barRows = Meter::rowsOf (image, bar);
    ASSERT_FALSE (barRows.empty());
    EXPECT_EQ (barRows.front(), 18);
    EXPECT_EQ (barRows.back(), 266);
}

TEST (SkinMonoMeter, ThePeakLineFallsBackToTheBottomWhenItsHoldEnds)
{
    Meter m;
    // -30 dB is an amplitude of about 0.0316. Half of the 258 rows is 129, so the line is expected
    // 129 rows below the top of the meter area, on row 138.
    m.set (std::pow (10.0f, -30.0f / 20.0f)); // half the scale
    auto image = m.paint();
    const int halfWay = 9 + 129;
    EXPECT_EQ (Meter::rowsOf (image, peak), std::vector<int>{halfWay});

    m.set (0.0f);
    image = m.paint();
    EXPECT_EQ (Meter::rowsOf (image, peak), std::vector<int>{halfWay}) << "held";

    // The hold is two seconds of the meter's own timer.
    ASSERT_TRUE (testwait::pumpUntil ([&] { return m.meter.getLastPeak() == 0.0f; }));
    // The earlier image is a still picture, so the fallen line shows only in a new one.
    image = m.paint();
    EXPECT_EQ (Meter::rowsOf (image, peak), std::vector<int>{266});
}

TEST (SkinMonoMeter, ADisabledMeterShowsTheEmptyMeterAndStartsAfreshWhenEnabled)
{
    // The meter is disabled through this parent, the way a whole section of the editor is, and
    // never directly.
    juce::Component section;
    Meter m;
    section.addAndMakeVisible (m.meter);
    m.set (1.0f);
    // Paints at full scale first, so that there is a bar, a peak and a lit clip strip to be
    // forgotten.
    m.paint();

    // The section switched off while the level is at full scale: nothing but the background.
    section.setEnabled (false);
    auto image = m.paint();
    // Even the bottom row is background here, unlike in silence, where the peak line stays on row
    // 266.
    EXPECT_EQ ((int)Meter::rowsOf (image, background).size(), image.getHeight());
    EXPECT_TRUE (m.meter.getPeakLine().isEmpty());
    // The meter leaves the level in the source untouched while disabled, so the empty picture does
    // not come from a level that fell to zero.
    EXPECT_EQ (m.source.levels[4].load(), 1.0f);

    // Switched on in silence: no clip, no bar, the line at the bottom.
    m.set (0.0f);
    section.setEnabled (true);
    image = m.paint();
    EXPECT_TRUE (Meter::rowsOf (image, clip).empty());
    EXPECT_TRUE (Meter::rowsOf (image, bar).empty());
    EXPECT_EQ (Meter::rowsOf (image, peak), std::vector<int>{266});
    section.removeAllChildren();
}

namespace
{
/** The row of a painted meter's middle column where the peak line is (its colour covers most of the row), or
    -1 without one. */
int peakLineRow (const juce::Image& image)
{
    int best = -1, bestBlue = 128;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        const auto c = image.getPixelAt (1, y);
        if (c.getBlue() > bestBlue && c.getGreen() < 128)
        {
            best = y;
            bestBlue = c.getBlue();
        }
    }

    return best;
}

/** The row the line takes for a level on the 258-row bar area (rows 9 to 266). */
int rowForProportion (float proportion)
{
    return 9 + (int)std::floor ((1.0f - proportion) * 258.0f);
}

float levelOfProportion (float proportion)
{
    return std::pow (10.0f, (proportion * 60.0f - 60.0f) / 20.0f);
}

/** A skin meter whose hold time a test can change between peaks, to tell which peak started the hold that is
    running. */
struct MeterWithHoldTime : kelvrofx::MonoMeter
{
    using kelvrofx::MonoMeter::MonoMeter;
    void setHoldTimeMs (float ms) { holdTimeMs = ms; }
};
} // namespace

TEST (SkinMonoMeter, EveryPeakHoldsTheLineForItsTimeAndThenLetsItFallHoweverLoudThePeaksBefore)
{
    Meter m;
    using Timers = quendrix::MonoMeterBase::TimerIds;

    // A first peak at 0 dB: the line at the top, held, then released to the bottom row.
    m.set (1.0f);
    EXPECT_EQ (peakLineRow (m.paint()), 9);
    m.set (0.0f);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (peakLineRow (m.paint()), 9) << "held";
    m.meter.timerCallback (Timers::clipTimer);
    m.meter.timerCallback (Timers::peakHoldTimer);
    EXPECT_EQ (peakLineRow (m.paint()), 266);

    // A second and a third peak, each lower, after the bar has fallen away: each moves the line, holds it
    // there with a hold of its own, and lets it fall when that hold ends.
    for (const float proportion : {0.5f, 0.3f})
    {
        for (int i = 0; i < 30; ++i)
            m.paint();
        m.set (levelOfProportion (proportion));
        EXPECT_NEAR (peakLineRow (m.paint()), rowForProportion (proportion), 1) << proportion;
        m.set (0.0f);
        EXPECT_TRUE (m.meter.isPeakHoldActive()) << proportion;
        EXPECT_TRUE (m.meter.isTimerRunning (Timers::peakHoldTimer)) << proportion;

        for (int i = 0; i < 40; ++i)
            m.paint();
        EXPECT_NEAR (peakLineRow (m.paint()), rowForProportion (proportion), 1) << proportion << ": held";

        m.meter.timerCallback (Timers::peakHoldTimer);
        EXPECT_FALSE (m.meter.isPeakHoldActive()) << proportion;
        EXPECT_EQ (peakLineRow (m.paint()), 266) << proportion << ": released";
    }
}

TEST (SkinMonoMeter, ALowerPeakDuringAHoldKeepsTheLineForItsOwnHoldTime)
{
    MeterSource source;
    MeterWithHoldTime meter (source, 4);
    meter.setBounds (0, 0, 3, 267);
    meter.setColour (quendrix::MonoMeterBase::backgroundColourId, juce::Colour (0xFF161616u));
    meter.setColour (quendrix::MonoMeterBase::levelColourId, juce::Colour (0xFF00FF00u));
    meter.setColour (quendrix::MonoMeterBase::peakColourId, juce::Colour (0xFF0000FFu));
    using Timers = quendrix::MonoMeterBase::TimerIds;

    // A loud peak starts a long hold; the bar falls away below it.
    meter.setHoldTimeMs (600000.0f);
    source.levels[4] = levelOfProportion (0.9f);
    snapshot (meter);
    source.levels[4] = 0.0f;
    for (int i = 0; i < 30; ++i)
        snapshot (meter);
    ASSERT_EQ (meter.getTimerInterval (Timers::peakHoldTimer), 600000);

    // A lower peak while that hold runs moves the line and holds it for its own time, not for what is left of
    // the loud peak's.
    meter.setHoldTimeMs (100.0f);
    source.levels[4] = levelOfProportion (0.5f);
    EXPECT_EQ (peakLineRow (snapshot (meter)), 138);
    source.levels[4] = 0.0f;
    EXPECT_EQ (meter.getTimerInterval (Timers::peakHoldTimer), 100) << "the lower peak started the hold";

    ASSERT_TRUE (testwait::pumpUntil ([&] { return !meter.isPeakHoldActive(); }));
    EXPECT_EQ (peakLineRow (snapshot (meter)), 266);
}

TEST (SkinMonoMeter, AClearLowersTheHeldPeakSoThatTheNextPeakHoldsAndFalls)
{
    juce::Component section;
    Meter m;
    section.addAndMakeVisible (m.meter);
    using Timers = quendrix::MonoMeterBase::TimerIds;

    m.set (1.0f);
    m.paint();
    ASSERT_EQ (m.meter.getHeldPeak(), 1.0f);

    // Switching the section off clears the meter, the held peak too.
    section.setEnabled (false);
    EXPECT_EQ (m.meter.getHeldPeak(), 0.0f);
    EXPECT_FALSE (m.meter.isPeakHoldActive());
    EXPECT_FALSE (m.meter.isTimerRunning (Timers::peakHoldTimer));

    // Switched on again, a lower peak than before holds the line and lets it fall.
    m.set (levelOfProportion (0.5f));
    section.setEnabled (true);
    EXPECT_EQ (peakLineRow (m.paint()), 138);
    m.set (0.0f);
    EXPECT_TRUE (m.meter.isPeakHoldActive());
    EXPECT_TRUE (m.meter.isTimerRunning (Timers::peakHoldTimer));
    EXPECT_NEAR (m.meter.getHeldPeak(), 0.5f, 1e-4f);
    m.meter.timerCallback (Timers::peakHoldTimer);
    EXPECT_EQ (peakLineRow (m.paint()), 266);
    section.removeAllChildren();
}

// The light is the size of the reduction over 30 dB, whatever its sign, held at 1: -15 and 15 both
// give 0.5, and -45 would be 1.5 but gives 1.
TEST (SkinGainReductionMeter, GlowsInProportionToTheReductionAndGoesDarkWhenDisabled)
{
    struct Case
    {
        float reductionDb;
        float light;
    };

    const Case cases[] = {{0.0f, 0.0f}, {-15.0f, 0.5f}, {15.0f, 0.5f}, {-30.0f, 1.0f}, {-45.0f, 1.0f}};

    for (const auto& c : cases)
    {
        MeterSource source;
        // Channel 1 of the source, matching reductions[1] below.
        kelvrofx::GainReductionMeter light (source, 1);
        light.setBounds (0, 0, 6, 6);
        light.setColour (kelvrofx::GainReductionMeter::backgroundColourId, juce::Colours::black);
        light.setColour (kelvrofx::GainReductionMeter::activeColourId, juce::Colour (0xFFFFFFFFu));
        source.reductions[1].store (c.reductionDb);

        const auto image = snapshot (light);
        EXPECT_FLOAT_EQ (light.getLightLevel(), c.light) << c.reductionDb;
        // Between black and white the red channel is the light level itself: 0.5 gives 127.5, and
        // the tolerance takes up the rounding.
        EXPECT_NEAR (image.getPixelAt (3, 3).getRed(), 255.0f * c.light, 2.0f) << c.reductionDb;

        // The reduction in the source stays as it was, so the light goes out because of the
        // disabled state alone.
        light.setEnabled (false);
        snapshot (light);
        EXPECT_EQ (light.getLightLevel(), 0.0f) << c.reductionDb;
    }
}

//==================================================================================================================
TEST (SkinThreeStateButton, AClickSelectsTheFirstPositionThatHoldsItAsOneGesture)
{
    ParameterRig rig;
    kelvrofx::ThreeStateButton selector (rig.manager, "control_drive_type");
    selector.setBounds (0, 0, 17, 37);
    EXPECT_EQ (selector.getState(), 1) << "the default, Mode2";

    // Each area is 17 high but they start only 10 apart, so neighbours share 7 rows: 10 to 17
    // belongs to the first two and 20 to 27 to the last two.
    const auto& areas = selector.getAreas();
    EXPECT_EQ (areas[0], juce::Rectangle<float> (0.0f, 0.0f, 17.0f, 17.0f));
    EXPECT_EQ (areas[1], juce::Rectangle<float> (0.0f, 10.0f, 17.0f, 17.0f));
    EXPECT_EQ (areas[2], juce::Rectangle<float> (0.0f, 20.0f, 17.0f, 17.0f));

    struct Case
    {
        // The interesting values sit at the borders. 16.5 is in the first two areas and goes to
        // the first; 17.0 is just past the first, whose bottom edge is excluded, and goes to the
        // second. In the same way 26.9 gives position 1 and 27.0 gives 2.
        float y;
        int position;
    };

    // The areas overlap: the top one wins over the middle one, the middle one over the bottom one.
    const Case cases[] = {{2.0f, 0}, {16.5f, 0}, {17.0f, 1}, {22.0f, 1}, {26.9f, 1}, {27.0f, 2}, {36.5f, 2}};

    for (const auto& c : cases)
    {
        // From another position each time, so that every click changes the value.
        rig.manager.setParameterValue ("control_drive_type", c.position == 0 ? 2.0f : 0.0f);
        // Created after the parameter has been reset, so that it records only what the click does.
        widget_test::HostRecorder host (rig.hostParameter ("control_drive_type"));

        // The press alone has to select the position; no release follows.
        selector.mouseDown (mouseAt (selector, {8.0f, c.y}, widget_test::leftButton));
        EXPECT_EQ (selector.getState(), c.position) << c.y;
        EXPECT_EQ (rig.value ("control_drive_type"), (float)c.position) << c.y;
        EXPECT_EQ (host.count (widget_test::HostRecorder::Kind::begin), 1) << c.y;
        EXPECT_TRUE (host.valuesInsideUnnestedGestures()) << c.y;
    }

    // Outside the three areas nothing happens.
    rig.manager.setParameterValue ("control_drive_type", 1.0f);
    // The last area ends at y 37, so this point is just below it. The parameter starts at 1, which
    // a stray selection of the top or bottom position would change.
    selector.mouseDown (mouseAt (selector, {8.0f, 37.5f}, widget_test::leftButton));
    EXPECT_EQ (rig.value ("control_drive_type"), 1.0f);
}

TEST (SkinThreeStateButton, FollowsAutomationFromTheAudioThreadOnceDelivered)
{
    ParameterRig rig;
    kelvrofx::ThreeStateButton selector (rig.manager, "control_drive_type");
    auto& parameter = rig.hostParameter ("control_drive_type");

    // The host's value is normalised, so 1.0 is the last of the three modes and reads back as 2.
    rig.audio.run ([&] { parameter.setValueNotifyingHost (1.0f); });
    EXPECT_EQ (rig.value ("control_drive_type"), 2.0f);
    EXPECT_EQ (selector.getState(), 1) << "nothing touches the selector on the audio thread";

    // The change arrives through the message loop, which has to run for the selector to follow.
    // Sleeping here would not deliver it.
    EXPECT_TRUE (testwait::pumpUntil ([&] { return selector.getState() == 2; }));
}

TEST (SkinThreeStateButton, WhenDisabledIgnoresClicksAndDimsOnlyTheSelectedDot)
{
    ParameterRig rig;
    kelvrofx::ThreeStateButton selector (rig.manager, "control_drive_type");
    selector.setBounds (0, 0, 17, 37);
    // Takes 5 pixels off every side of the 17-pixel areas, which leaves dots 7 wide starting at 0
    // + 5, 10 + 5 and 20 + 5.
    selector.inset = 5;
    selector.setColour (kelvrofx::ThreeStateButton::dotColourId, juce::Colour (0xFF0000FFu));
    selector.setColour (kelvrofx::ThreeStateButton::selectedColourId, juce::Colour (0xFFFF0000u));

    // Dots 7 pixels wide at y 5, 15 and 25; the middle one (Mode2) selected.
    auto image = snapshot (selector);
    // Rows 8 and 18 are the centres of the first two dots, 5 + 3 and 15 + 3. Row 13 lies between
    // them, since the first dot ends after row 11.
    EXPECT_EQ (image.getPixelAt (8, 18).getARGB(), 0xFFFF0000u);
    EXPECT_EQ (image.getPixelAt (8, 8).getARGB(), 0xFF0000FFu);
    EXPECT_EQ (image.getPixelAt (8, 13).getARGB(), 0xFF0000FFu) << "the line between the dots";
    EXPECT_TRUE (empty (image.getPixelAt (8, 3))) << "above the line, in the inset";
    EXPECT_TRUE (empty (image.getPixelAt (2, 8))) << "beside the dot";

    selector.setEnabled (false);
    // On an enabled selector this point would select position 0, so the value staying at 1 shows
    // that the click was ignored.
    selector.mouseDown (mouseAt (selector, {8.0f, 5.0f}, widget_test::leftButton));
    EXPECT_EQ (rig.value ("control_drive_type"), 1.0f);

    image = snapshot (selector);
    const auto selected = image.getPixelAt (8, 18);
    // Red at half alpha over opaque blue gives roughly 128 in both channels. Either one alone near
    // 255 would mean that a layer is missing or not dimmed.
    EXPECT_GT (selected.getRed(), 100);
    EXPECT_GT (selected.getBlue(), 100) << "the red dot at half alpha over the blue one";
    EXPECT_EQ (image.getPixelAt (8, 8).getARGB(), 0xFF0000FFu) << "the other dots keep their colour";
}

//==================================================================================================================
TEST (SkinSwitches, TheirAlphaFollowsTheirEnabledStateNotTheirPainting)
{
    ParameterRig rig;
    juce::Component section;
    kelvrofx::BypassToggleButton power (rig.manager, "control_power");
    kelvrofx::IconToggle limiter (
        rig.manager, "safety_limiter",
        kelvrofx::makeIcon (res::limiter_icon_svg, res::limiter_icon_svgSize, 11, 12));
    kelvrofx::ImageToggle global (
        rig.manager, "power", kelvrofx::makeImage (res::bypass_icon_png, res::bypass_icon_pngSize, 35, 24));

    for (auto* toggle : std::initializer_list<juce::Component*>{&power, &limiter, &global})
    {
        section.addAndMakeVisible (toggle);
        EXPECT_EQ (toggle->getAlpha(), 1.0f);
    }

    section.setEnabled (false);

    for (auto* toggle : std::initializer_list<juce::Component*>{&power, &limiter, &global})
    {
        EXPECT_NEAR (toggle->getAlpha(), 0.5f, 0.01f);
        snapshot (*toggle);
        EXPECT_NEAR (toggle->getAlpha(), 0.5f, 0.01f) << "painting leaves it";
    }

    section.setEnabled (true);

    for (auto* toggle : std::initializer_list<juce::Component*>{&power, &limiter, &global})
        EXPECT_EQ (toggle->getAlpha(), 1.0f);

    section.removeAllChildren();
}

TEST (SkinSwitches, TheRoundSwitchShowsItsOnAndOffColoursInsideItsInset)
{
    ParameterRig rig;
    kelvrofx::BypassToggleButton power (rig.manager, "control_power");
    power.setBounds (0, 0, 17, 17);
    // The disc is left with the 7 pixels from 5 to 11, with its centre in pixel 8; x 3 is in the
    // margin.
    power.inset = 5;
    power.setColour (kelvrofx::BypassToggleButton::onColourId, juce::Colour (0xFF00FF00u));
    power.setColour (kelvrofx::BypassToggleButton::offColourId, juce::Colour (0xFFFF0000u));

    EXPECT_TRUE (power.getToggleState());
    auto image = snapshot (power);
    EXPECT_EQ (image.getPixelAt (8, 8).getARGB(), 0xFF00FF00u);
    EXPECT_TRUE (empty (image.getPixelAt (3, 8))) << "the inset";

    // Set on the thread the test runs on, the change reaches the switch before the call returns,
    // so no messages have to be delivered first.
    rig.manager.setParameterValue ("control_power", 0.0f);
    EXPECT_FALSE (power.getToggleState());
    image = snapshot (power);
    EXPECT_EQ (image.getPixelAt (8, 8).getARGB(), 0xFFFF0000u);
}

TEST (SkinSwitches, TheIconSwitchShowsItsIconAtHalfAlphaWhileOff)
{
    ParameterRig rig;
    kelvrofx::IconToggle limiter (
        rig.manager, "safety_limiter",
        kelvrofx::makeIcon (res::limiter_icon_svg, res::limiter_icon_svgSize, 11, 12));
    limiter.setBounds (0, 0, 12, 11);
    limiter.setColour (kelvrofx::IconToggle::iconColourId, juce::Colour (0xFF7A82CDu));

    EXPECT_TRUE (limiter.getToggleState());
    EXPECT_EQ (limiter.getIconColour().getARGB(), 0xFF7A82CDu);
    auto image = snapshot (limiter);
    EXPECT_EQ (image.getPixelAt (6, 6).getARGB(), 0xFF7A82CDu) << "inside the triangle";

    rig.manager.setParameterValue ("safety_limiter", 0.0f);
    EXPECT_EQ (limiter.getIconColour().getARGB(), 0x807A82CDu);
    image = snapshot (limiter);
    EXPECT_NEAR (image.getPixelAt (6, 6).getAlpha(), 128, 2);
}

TEST (SkinSwitches, TheImageSwitchShowsTheSameImageOnAndOff)
{
    ParameterRig rig;
    kelvrofx::ImageToggle power (
        rig.manager, "power", kelvrofx::makeImage (res::bypass_icon_png, res::bypass_icon_pngSize, 35, 24));
    ASSERT_TRUE (power.image.isValid());
    power.setBounds (0, 0, 24, 35);

    const auto on = snapshot (power);
    rig.manager.setParameterValue ("power", 0.0f);
    const auto off = snapshot (power);

    int drawn = 0;

    for (int y = 0; y < 35; ++y)
        for (int x = 0; x < 24; ++x)
        {
            EXPECT_EQ (on.getPixelAt (x, y), off.getPixelAt (x, y)) << x << ", " << y;
            drawn += painted (on.getPixelAt (x, y)) ? 1 : 0;
        }

    EXPECT_GT (drawn, 40) << "the glyph";
}

//==================================================================================================================
TEST (SkinResizeCorner, DrawsTheGripInItsFillColourInTheLowerRightPart)
{
    juce::Component window;
    window.setSize (832, 504);
    kelvrofx::ResizeCorner corner (&window, nullptr);
    ASSERT_NE (corner.getIcon(), nullptr);
    // Places the corner flush with the window's lower right: 807 + 25 = 832 and 479 + 25 = 504.
    corner.setBounds (807, 479, 25, 25);
    corner.setColour (quendrix::ResizeCorner::fillColourId, juce::Colour (0xFF5E5E5Eu));

    const auto image = snapshot (corner);
    // upperLeft takes every painted pixel in the first 9 columns or the first 9 rows, an L-shaped
    // strip, and lowerRight takes the rest. inFill counts over both.
    int upperLeft = 0, lowerRight = 0, inFill = 0;

    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 25; ++x)
        {
            const auto c = image.getPixelAt (x, y);

            // Faint pixels at the antialiased edges are left out, since their colour is too
            // imprecise to judge.
            if (!painted (c))
                continue;

            (x < 9 || y < 9 ? upperLeft : lowerRight)++;
            inFill += sameColour (c, 0xFF5E5E5Eu) ? 1 : 0;
        }

    EXPECT_EQ (upperLeft, 0);
    EXPECT_GT (lowerRight, 10);
    // With upperLeft at zero, lowerRight is the number of all painted pixels, so equality means
    // that each of them has the fill colour.
    EXPECT_EQ (inFill, lowerRight);
}
