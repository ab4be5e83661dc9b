#include "engine/dsp/VibratoSplitter.h"
#include "support/StageRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace stagerig;

namespace
{
/** The delay of each channel over time, in samples, read off a ramp sent through the stage: a delay of d
    samples turns the ramp value n into n - d. */
std::vector<std::vector<double>> measureDelays (VibratoSplitter& vibrato, int length, int blockSize = 512)
{
    Signal l ((size_t)length), r ((size_t)length);
    for (int i = 0; i < length; ++i)
        l[(size_t)i] = r[(size_t)i] = (float)i;

    run (vibrato, {&l, &r}, blockSize);

    std::vector<std::vector<double>> delays (2, std::vector<double> ((size_t)length));
    for (int i = 0; i < length; ++i)
    {
        delays[0][(size_t)i] = i - (double)l[(size_t)i];
        delays[1][(size_t)i] = i - (double)r[(size_t)i];
    }
    return delays;
}

/** Times (in samples, interpolated) at which the delay rises through the middle of its sweep. */
std::vector<double> risingMidCrossings (const std::vector<double>& d, int from, double mid)
{
    std::vector<double> crossings;
    for (size_t i = (size_t)from + 1; i < d.size(); ++i)
        if (d[i - 1] < mid && d[i] >= mid)
            crossings.push_back ((double)(i - 1) + (mid - d[i - 1]) / (d[i] - d[i - 1]));
    return crossings;
}
} // namespace

struct SweepCase
{
    const char* name;
    double sampleRate;
    bool rateSetBeforePrepare; // as the flavour section does it, at the default rate of 48 kHz
    float rateHz;
    float depthPercent;
    double expectedSweepMs;
    double expectedPeriodSeconds;
};

class VibratoSweep : public ::testing::TestWithParam<SweepCase>
{
};

TEST_P (VibratoSweep, DepthAndRateAreTheSameAtEverySampleRate)
{
    const auto& c = GetParam();
    VibratoSplitter vibrato;
    if (c.rateSetBeforePrepare)
        vibrato.setRate (c.rateHz);
    vibrato.setDepth (c.depthPercent);
    vibrato.prepare (c.sampleRate, 2, 512);
    if (!c.rateSetBeforePrepare)
        vibrato.setRate (c.rateHz);

    const double period = c.expectedPeriodSeconds * c.sampleRate;
    const int length = (int)(period * 3.3);
    const auto delays = measureDelays (vibrato, length);

    // Skip the first 10 ms, while the line still holds the silence from before the ramp.
    const int from = (int)(0.01 * c.sampleRate);
    const double toMs = 1000.0 / c.sampleRate;

    std::vector<double> firstRise;
    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE ("channel " + std::to_string (ch));
        const auto& d = delays[(size_t)ch];
        const double lo = *std::min_element (d.begin() + from, d.end());
        const double hi = *std::max_element (d.begin() + from, d.end());

        EXPECT_NEAR (lo * toMs, 0.0, 0.02);
        EXPECT_NEAR (hi * toMs, c.expectedSweepMs, 0.02);
        EXPECT_LE (hi * toMs, 7.0 + 1.0e-3);

        const auto rises = risingMidCrossings (d, from, (lo + hi) * 0.5);
        ASSERT_GE (rises.size(), 3u);
        const double measuredPeriod = (rises.back() - rises.front()) / (double)(rises.size() - 1);
        EXPECT_NEAR (measuredPeriod / c.sampleRate, c.expectedPeriodSeconds, c.expectedPeriodSeconds * 0.005);
        firstRise.push_back (rises.front());
    }

    // The left channel starts at the top of its sweep and leads the right one by a quarter cycle: the right
    // channel rises through the middle at the start of every cycle, the left one three quarters into it.
    double lead = std::fmod (firstRise[1] - firstRise[0] + 2.0 * period, period);
    EXPECT_NEAR (lead / period, 0.25, 0.01);
    EXPECT_NEAR (delays[0][(size_t)from] * toMs, c.expectedSweepMs, 0.05);
}

INSTANTIATE_TEST_SUITE_P (
    Rates, VibratoSweep,
    ::testing::Values (SweepCase{"half_Hz_at_48k", 48000.0, true, 0.5f, 100.0f, 7.0, 2.0},
                       SweepCase{"half_Hz_at_96k", 96000.0, true, 0.5f, 100.0f, 7.0, 2.0},
                       SweepCase{"half_Hz_at_44k1", 44100.0, true, 0.5f, 100.0f, 7.0, 2.0},
                       SweepCase{"two_Hz_half_depth_at_48k", 48000.0, false, 2.0f, 50.0f, 3.5, 0.5},
                       SweepCase{"one_Hz_quarter_depth_at_96k", 96000.0, false, 1.0f, 25.0f, 1.75, 1.0}),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (VibratoSweep, ReprepareAtAnotherRateKeepsTheRateInHz)
{
    VibratoSplitter vibrato;
    vibrato.setRate (0.5f);
    vibrato.prepare (48000.0, 2, 512);
    vibrato.prepare (96000.0, 2, 512);

    const auto delays = measureDelays (vibrato, 96000 * 5);
    const auto rises = risingMidCrossings (delays[1], 960, 0.5 * 672.0);
    ASSERT_GE (rises.size(), 2u);
    EXPECT_NEAR ((rises[1] - rises[0]) / 96000.0, 2.0, 0.01);
}

TEST (VibratoSweep, ZeroDepthPassesTheSignalUnchanged)
{
    VibratoSplitter vibrato;
    vibrato.setRate (0.5f);
    vibrato.setDepth (0.0f);
    vibrato.prepare (48000.0, 2, 512);

    juce::Random random (5);
    Signal l (20000), r (20000);
    for (size_t i = 0; i < l.size(); ++i)
    {
        l[i] = random.nextFloat() - 0.5f;
        r[i] = random.nextFloat() - 0.5f;
    }
    const auto inL = l, inR = r;
    run (vibrato, {&l, &r}, 333);

    EXPECT_EQ (l, inL);
    EXPECT_EQ (r, inR);
}

TEST (VibratoBadInput, NonFiniteSamplesAreTakenAsSilence)
{
    struct Case
    {
        const char* name;
        float bad;
    };
    for (const auto& c : {Case{"NaN", std::numeric_limits<float>::quiet_NaN()},
                          Case{"+inf", std::numeric_limits<float>::infinity()},
                          Case{"-inf", -std::numeric_limits<float>::infinity()}})
    {
        SCOPED_TRACE (c.name);
        VibratoSplitter vibrato;
        vibrato.setRate (0.5f);
        vibrato.prepare (48000.0, 2, 512);

        Signal l (4800, 0.5f), r (4800, 0.5f);
        l[1000] = r[2000] = c.bad;
        run (vibrato, {&l, &r}, 512);

        EXPECT_TRUE (allFinite (l));
        EXPECT_TRUE (allFinite (r));
        // A steady input comes out steady again once the gap has passed through the line.
        EXPECT_NEAR (l.back(), 0.5f, 1.0e-3f);
        EXPECT_NEAR (r.back(), 0.5f, 1.0e-3f);
    }
}

TEST (VibratoBadInput, UnusableSampleRateProcessesSafelyAndARealRateRestoresTheSweep)
{
    for (double badRate : {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN()})
    {
        SCOPED_TRACE (badRate);
        VibratoSplitter vibrato;
        vibrato.setRate (0.5f);
        vibrato.prepare (badRate, 2, 512);

        Signal l (4096, 0.25f), r = l;
        run (vibrato, {&l, &r}, 512);
        EXPECT_TRUE (allFinite (l));
        EXPECT_TRUE (allFinite (r));

        vibrato.prepare (48000.0, 2, 512);
        const auto delays = measureDelays (vibrato, 48000 * 5);
        const auto rises = risingMidCrossings (delays[1], 480, 0.5 * 336.0);
        ASSERT_GE (rises.size(), 2u);
        EXPECT_NEAR ((rises[1] - rises[0]) / 48000.0, 2.0, 0.01);
    }
}

// The taps of a chunk worked out four at a time are the ones the line works out one at a time: across the
// whole range, at the edges of the interpolator's shift (a fraction of 0.618, a whole part of 1), and for
// delays outside the line (held at 0 and at the maximum), in every position of a group of four.
template <typename Line> void expectTheSameTapsFourAtATime()
{
    Line line;
    line.setMaximumDelayInSamples (336);

    std::vector<float> delays = {-5.0f,  -0.0f,   0.0f, 0.25f,  0.617f, 0.618f,  0.619f, 1.0f, 1.617f,
                                 1.618f, 1.9999f, 2.0f, 335.5f, 336.0f, 336.25f, 1.0e9f, 7.3f};
    for (int i = 0; i < 1000; ++i)
        delays.push_back ((float)i * 0.3377f - 2.0f);

    for (size_t offset = 0; offset < 4; ++offset)
    {
        const std::vector<float> slice (delays.begin() + (long)offset, delays.end());
        std::vector<typename Line::Tap> taps (slice.size());
        line.tapsFor (slice.data(), taps.data(), (int)slice.size());
        for (size_t i = 0; i < slice.size(); ++i)
        {
            const auto expected = line.tapFor (slice[i]);
            ASSERT_EQ (taps[i].delayInt, expected.delayInt) << "delay " << slice[i];
            ASSERT_EQ (taps[i].delayFrac, expected.delayFrac) << "delay " << slice[i];
            ASSERT_EQ (taps[i].alpha, expected.alpha) << "delay " << slice[i];
        }
    }
}

TEST (DelayLineTaps, FourAtATimeGiveTheTapsOfOneAtATime)
{
    expectTheSameTapsFourAtATime<ThiranDelayLine>();
    expectTheSameTapsFourAtATime<LinearDelayLine>();
}
