#include "engine/dsp/SyncedDelay.h"
#include "support/StageRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace stagerig;

namespace
{
constexpr int mode1 = 0, mode2 = 1, mode3 = 2;

juce::Optional<juce::AudioPlayHead::PositionInfo> hostTempo (double bpm)
{
    juce::AudioPlayHead::PositionInfo position;
    position.setBpm (bpm);
    return position;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> positionWithoutTempo()
{
    return juce::AudioPlayHead::PositionInfo{};
}

/** A delay set up as the flavour section uses it, with its times settled on the chosen pattern. */
struct DelayRig
{
    SyncedDelay delay;
    double sampleRate;
    int numChannels;

    DelayRig (double sr, int channels, int pattern, double bpm, float repeatsPercent)
        : sampleRate (sr), numChannels (channels)
    {
        delay.setFilterFrequency (5000.0f);
        delay.prepare (sr, channels, 512);
        delay.setRepeats (repeatsPercent);
        delay.setRepeatPattern (pattern);
        delay.updateTempo (hostTempo (bpm));
        settle();
    }

    /** Runs silence until the delay times have glided to their targets and old echoes have gone. */
    void settle (double seconds = 3.0) { runSilenceOn (delay, numChannels, samples (seconds)); }

    int samples (double seconds) const { return (int)std::lround (seconds * sampleRate); }
    int samplesMs (double ms) const { return samples (ms * 0.001); }
    double toMs (int samplesCount) const { return samplesCount * 1000.0 / sampleRate; }

    /** Feeds impulses of the given heights at sample 0 and returns `seconds` of output. */
    std::vector<Signal> impulse (float left, float right, double seconds)
    {
        Signal l ((size_t)samples (seconds), 0.0f), r ((size_t)samples (seconds), 0.0f);
        l[0] = left;
        r[0] = right;
        if (numChannels == 1)
            run (delay, {&l}, 512);
        else
            run (delay, {&l, &r}, 512);
        return {l, r};
    }
};
} // namespace

// ------------------------------------------------------------------------------------------------------------
// Delay times follow the pattern's note values at the host tempo.

struct PatternTimeCase
{
    const char* name;
    int pattern;
    double bpm;
    double sampleRate;
    double leftMs;
    double rightMs;
};

class SyncedDelayTimes : public ::testing::TestWithParam<PatternTimeCase>
{
};

TEST_P (SyncedDelayTimes, FirstEchoOfEachLineComesOneNoteValueLater)
{
    const auto& c = GetParam();
    DelayRig rig (c.sampleRate, 2, c.pattern, c.bpm, 0.0f);

    const auto out = rig.impulse (0.01f, 0.01f, 1.0);

    // The time smoothers settle within a fraction of a millisecond of the note value.
    EXPECT_NEAR (rig.toMs (peakIndex (out[0], 1, (int)out[0].size())), c.leftMs, 0.5);
    EXPECT_NEAR (rig.toMs (peakIndex (out[1], 1, (int)out[1].size())), c.rightMs, 0.5);
}

INSTANTIATE_TEST_SUITE_P (
    Patterns, SyncedDelayTimes,
    ::testing::Values (PatternTimeCase{"Mode1_120", mode1, 120.0, 48000.0, 250.0, 187.5},
                       PatternTimeCase{"Mode2_120", mode2, 120.0, 48000.0, 250.0, 250.0},
                       PatternTimeCase{"Mode3_120", mode3, 120.0, 48000.0, 500.0, 375.0},
                       PatternTimeCase{"Mode1_90", mode1, 90.0, 48000.0, 1000.0 / 3.0, 250.0},
                       PatternTimeCase{"Mode2_90", mode2, 90.0, 48000.0, 1000.0 / 3.0, 1000.0 / 3.0},
                       PatternTimeCase{"Mode3_90", mode3, 90.0, 48000.0, 2000.0 / 3.0, 500.0},
                       PatternTimeCase{"Mode3_90_at_44k1", mode3, 90.0, 44100.0, 2000.0 / 3.0, 500.0},
                       PatternTimeCase{"Mode1_120_at_96k", mode1, 120.0, 96000.0, 250.0, 187.5}),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (SyncedDelayTempo, HostTempoIsTakenOnlyWhenItIsAPositiveNumber)
{
    struct Step
    {
        const char* name;
        std::vector<juce::Optional<juce::AudioPlayHead::PositionInfo>> updates;
        float expectedBpm;
    };

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    const std::vector<Step> steps = {
        {"no position", {juce::nullopt}, 120.0f},
        {"position without tempo", {positionWithoutTempo()}, 120.0f},
        {"host tempo", {hostTempo (90.0)}, 90.0f},
        {"tempo then no position", {hostTempo (90.0), juce::nullopt}, 90.0f},
        {"tempo then position without tempo", {hostTempo (90.0), positionWithoutTempo()}, 90.0f},
        {"zero tempo", {hostTempo (90.0), hostTempo (0.0)}, 90.0f},
        {"negative tempo", {hostTempo (90.0), hostTempo (-60.0)}, 90.0f},
        {"NaN tempo", {hostTempo (90.0), hostTempo (nan)}, 90.0f},
        {"infinite tempo", {hostTempo (90.0), hostTempo (inf)}, 90.0f},
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        SyncedDelay delay;
        delay.prepare (48000.0, 2, 512);
        delay.setRepeatPattern (mode2);
        for (const auto& update : step.updates)
            delay.updateTempo (update);

        // Mode2 puts an eighth note on both lines.
        const float eighthMs = 30000.0f / step.expectedBpm;
        EXPECT_FLOAT_EQ (delay.getNoteTimeMs (0), eighthMs);
        EXPECT_FLOAT_EQ (delay.getNoteTimeMs (1), eighthMs);
    }
}

TEST (SyncedDelayTempo, NoteValuesOutsideTheTableAndUnknownPatternsChangeNothing)
{
    SyncedDelay delay;
    delay.prepare (48000.0, 2, 512);
    delay.setRepeatPattern (mode3); // 500 ms and 375 ms at 120 BPM

    for (int bad : {-1, 3, 99})
        delay.setRepeatPattern (bad);
    delay.setNoteValue (18, 0);
    delay.setNoteValue (-1, 1);
    delay.setNoteValue (4, 2); // no third line

    EXPECT_FLOAT_EQ (delay.getNoteTimeMs (0), 500.0f);
    EXPECT_FLOAT_EQ (delay.getNoteTimeMs (1), 375.0f);
}

// ------------------------------------------------------------------------------------------------------------
// Feedback: every repeat is the previous one times the repeat amount.

class SyncedDelayFeedback : public ::testing::TestWithParam<float>
{
};

TEST_P (SyncedDelayFeedback, EachRepeatIsThePreviousTimesTheRepeatAmount)
{
    const float percent = GetParam();
    const double g = percent / 100.0;
    DelayRig rig (48000.0, 2, mode2, 120.0, percent);

    const float height = 0.01f;
    const auto out = rig.impulse (height, 0.0f, 1.3);

    const int d = rig.samplesMs (250.0);
    std::vector<double> echoes;
    for (int k = 1; k <= 4; ++k)
    {
        const int centre = peakIndex (out[0], k * d - 100, k * d + 100);
        echoes.push_back (windowSum (out[0], centre, 64));
    }

    // The first echo is the input itself, through a low-pass of unity gain at low frequencies.
    EXPECT_NEAR (echoes[0], height, height * 0.002);
    for (size_t k = 1; k < echoes.size(); ++k)
        EXPECT_NEAR (echoes[k], echoes[k - 1] * g, height * 0.002) << "repeat " << k + 1;
}

INSTANTIATE_TEST_SUITE_P (RepeatAmounts, SyncedDelayFeedback,
                          ::testing::Values (0.0f, 25.0f, 50.0f, 90.0f, 100.0f),
                          [] (const auto& info) { return "percent_" + std::to_string ((int)info.param); });

TEST (SyncedDelayFeedback, FullFeedbackStaysBoundedBySaturation)
{
    DelayRig rig (48000.0, 2, mode1, 120.0, 100.0f);

    juce::Random random (7);
    Signal l ((size_t)rig.samples (2.0)), r ((size_t)rig.samples (2.0));
    for (size_t i = 0; i < l.size(); ++i)
    {
        l[i] = random.nextFloat() * 2.0f - 1.0f;
        r[i] = random.nextFloat() * 2.0f - 1.0f;
    }
    run (rig.delay, {&l, &r}, 512);

    Signal tailL ((size_t)rig.samples (2.0), 0.0f), tailR ((size_t)rig.samples (2.0), 0.0f);
    run (rig.delay, {&tailL, &tailR}, 512);

    // The lines never hold more than 0.25; the interpolator can add at most 2 x 0.236 of that on top.
    const float bound = 0.25f * (1.0f + 2.0f * 0.236f);
    for (const auto* s : {&l, &r, &tailL, &tailR})
    {
        EXPECT_TRUE (allFinite (*s));
        EXPECT_LE (maxAbs (*s, 0, (int)s->size()), bound);
    }

    // And the repeats keep going without input.
    EXPECT_GT (maxAbs (tailL, rig.samples (1.5), rig.samples (2.0)), 0.01f);
}

// ------------------------------------------------------------------------------------------------------------
// How long the echoes go on: the bound that the plug-in's tail is built on, against what the feedback loop
// (its low-pass, its saturator and the interpolating lines) really does.

struct EchoTailCase
{
    const char* name;
    float repeats;
    int pattern;
    double bpm;
    float amplitude; // of the noise burst
};

class SyncedDelayEchoTail : public ::testing::TestWithParam<EchoTailCase>
{
};

TEST_P (SyncedDelayEchoTail, TheEchoesFallBy60dBWithinTheBound)
{
    const auto& c = GetParam();
    DelayRig rig (48000.0, 2, c.pattern, c.bpm, c.repeats);
    const double bound = SyncedDelay::echoTailSeconds (c.repeats, c.pattern, (float)c.bpm, 60.0);
    ASSERT_TRUE (std::isfinite (bound));

    // A quarter second of noise, then silence well past the bound.
    const int burst = rig.samples (0.25);
    Signal l ((size_t)(burst + rig.samples (bound + 1.0)), 0.0f), r (l.size(), 0.0f);
    const auto noiseL = noise (burst, c.amplitude, 3), noiseR = noise (burst, c.amplitude, 4);
    std::copy (noiseL.begin(), noiseL.end(), l.begin());
    std::copy (noiseR.begin(), noiseR.end(), r.begin());
    const float inputPeak = std::max (maxAbs (l, 0, burst), maxAbs (r, 0, burst));
    run (rig.delay, {&l, &r}, 512);

    int last = -1;
    for (int i = (int)l.size() - 1; i >= 0 && last < 0; --i)
        if (std::max (std::abs (l[(size_t)i]), std::abs (r[(size_t)i])) > inputPeak * 0.001f)
            last = i;

    const double heard = (last + 1 - burst) / rig.sampleRate;
    EXPECT_LE (heard, bound) << c.name;
    // The bound is a bound of what the loop does, not a guess far beyond it.
    EXPECT_GT (heard, 0.5 * bound) << c.name;
    RecordProperty ("heard_and_bound",
                    (juce::String (heard, 3) + " s, " + juce::String (bound, 3) + " s").toStdString());
}

INSTANTIATE_TEST_SUITE_P (
    Settings, SyncedDelayEchoTail,
    ::testing::Values (EchoTailCase{"no_repeats", 0.0f, mode2, 120.0, 0.01f},
                       EchoTailCase{"default_repeats", 25.0f, mode2, 120.0, 0.01f},
                       EchoTailCase{"half_crossed", 50.0f, mode1, 120.0, 0.01f},
                       EchoTailCase{"high_crossed_between_samples", 90.0f, mode3, 97.0, 0.01f},
                       EchoTailCase{"high_parallel_between_samples", 90.0f, mode2, 133.0, 0.01f},
                       EchoTailCase{"higher_crossed", 97.0f, mode1, 140.0, 0.01f},
                       EchoTailCase{"high_loud_saturating", 90.0f, mode3, 120.0, 1.0f}),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (SyncedDelayEchoTail, FullRepeatsNeverFallAndTheLongerLineSetsThePace)
{
    EXPECT_TRUE (std::isinf (SyncedDelay::echoTailSeconds (100.0f, mode2, 120.0f, 60.0)));
    EXPECT_TRUE (std::isinf (SyncedDelay::echoTailSeconds (std::nanf (""), mode2, 120.0f, 60.0)));

    // At 120 BPM Mode3 runs 500 and 375 ms, Mode2 250 ms: with no repeats, one echo of the longer line (and
    // the few samples it spreads over).
    EXPECT_NEAR (SyncedDelay::echoTailSeconds (0.0f, mode3, 120.0f, 60.0), 0.5, 0.011);
    EXPECT_NEAR (SyncedDelay::echoTailSeconds (0.0f, mode2, 120.0f, 60.0), 0.25, 0.011);
    // Half the tempo, about twice the time; an unknown pattern counts as the longest.
    EXPECT_NEAR (SyncedDelay::echoTailSeconds (50.0f, mode2, 60.0f, 60.0),
                 2.0 * SyncedDelay::echoTailSeconds (50.0f, mode2, 120.0f, 60.0), 0.011);
    EXPECT_DOUBLE_EQ (SyncedDelay::echoTailSeconds (50.0f, 7, 120.0f, 60.0),
                      SyncedDelay::echoTailSeconds (50.0f, mode3, 120.0f, 60.0));
}

// ------------------------------------------------------------------------------------------------------------
// Routing: which line each repeat comes out of.

struct EchoAt
{
    int channel;
    double ms;
    int repeat; // 1 = first echo (height of the input), 2 = one feedback pass, ...
};

struct RoutingCase
{
    const char* name;
    int pattern;
    int routingOverride; // -1 = the pattern's own routing
    float left, right;   // impulse heights
    std::vector<EchoAt> echoes;
};

class SyncedDelayRouting : public ::testing::TestWithParam<RoutingCase>
{
};

TEST_P (SyncedDelayRouting, RepeatsAppearOnTheRoutedLinesOnly)
{
    const auto& c = GetParam();
    const float g = 0.5f;
    DelayRig rig (48000.0, 2, c.pattern, 120.0, 50.0f);
    if (c.routingOverride >= 0)
    {
        rig.delay.setRouting (c.routingOverride);
        rig.settle (0.5);
    }

    // Listen until shortly after the last expected echo (each case lists every echo up to then).
    const auto out = rig.impulse (c.left, c.right, (c.echoes.back().ms + 100.0) * 0.001);
    const float height = std::max (c.left, c.right);

    std::vector<std::vector<bool>> covered (2, std::vector<bool> (out[0].size(), false));
    const int halfWidth = 64;

    for (const auto& e : c.echoes)
    {
        SCOPED_TRACE ("echo on channel " + std::to_string (e.channel) + " at " + std::to_string (e.ms) +
                      " ms");
        const int expected = rig.samplesMs (e.ms);
        const int centre = peakIndex (out[(size_t)e.channel], expected - 40, expected + 40);
        EXPECT_NEAR (rig.toMs (centre), e.ms, 0.5);
        EXPECT_NEAR (windowSum (out[(size_t)e.channel], centre, halfWidth),
                     height * std::pow (g, e.repeat - 1), height * 0.01);
        for (int i = centre - halfWidth; i <= centre + halfWidth; ++i)
            covered[(size_t)e.channel][(size_t)i] = true;
    }

    // Nothing anywhere else.
    for (int ch = 0; ch < 2; ++ch)
    {
        float stray = 0.0f;
        for (size_t i = 1; i < out[(size_t)ch].size(); ++i)
            if (!covered[(size_t)ch][i])
                stray = std::max (stray, std::abs (out[(size_t)ch][i]));
        EXPECT_LT (stray, height * 1.0e-4f) << "channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Patterns, SyncedDelayRouting,
    ::testing::Values (
        RoutingCase{"Mode2_parallel_left",
                    mode2,
                    -1,
                    0.01f,
                    0.0f,
                    {{0, 250.0, 1}, {0, 500.0, 2}, {0, 750.0, 3}, {0, 1000.0, 4}}},
        RoutingCase{"Mode2_parallel_right",
                    mode2,
                    -1,
                    0.0f,
                    0.01f,
                    {{1, 250.0, 1}, {1, 500.0, 2}, {1, 750.0, 3}, {1, 1000.0, 4}}},
        RoutingCase{"Mode1_crossed_left",
                    mode1,
                    -1,
                    0.01f,
                    0.0f,
                    {{0, 250.0, 1}, {1, 437.5, 2}, {0, 687.5, 3}, {1, 875.0, 4}}},
        RoutingCase{"Mode1_crossed_right",
                    mode1,
                    -1,
                    0.0f,
                    0.01f,
                    {{1, 187.5, 1}, {0, 437.5, 2}, {1, 625.0, 3}, {0, 875.0, 4}}},
        RoutingCase{"Mode3_crossed_left", mode3, -1, 0.01f, 0.0f, {{0, 500.0, 1}, {1, 875.0, 2}}},
        // Ping-pong: both inputs enter the left line, which feeds the right line, which feeds the left one.
        RoutingCase{"Mode1_times_ping_pong_right",
                    mode1,
                    SyncedDelay::pingPong,
                    0.0f,
                    0.01f,
                    {{0, 250.0, 1}, {1, 437.5, 2}, {0, 687.5, 3}, {1, 875.0, 4}}}),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (SyncedDelayRoutingChange, LastRequestedRoutingWinsEvenWithinTheFade)
{
    struct Sequence
    {
        const char* name;
        std::vector<int> patterns; // applied 5 ms apart, all within one 20 ms fade
        bool expectCrossed;
    };

    const std::vector<Sequence> sequences = {
        {"parallel to crossed", {mode2, mode1}, true},
        {"crossed and straight back to parallel", {mode2, mode1, mode2}, false},
        {"parallel and straight back to crossed", {mode1, mode2, mode1}, true},
        {"crossed, parallel, crossed, parallel", {mode2, mode3, mode2, mode1, mode2}, false},
    };

    for (const auto& s : sequences)
    {
        SCOPED_TRACE (s.name);
        DelayRig rig (48000.0, 2, s.patterns.front(), 120.0, 50.0f);

        for (size_t i = 1; i < s.patterns.size(); ++i)
        {
            rig.delay.setRepeatPattern (s.patterns[i]);
            runSilenceOn (rig.delay, 2, rig.samplesMs (5.0), 48);
        }
        rig.settle();

        // Crossed routing sends a left impulse's second repeat to the right; parallel keeps the right silent.
        const auto out = rig.impulse (0.01f, 0.0f, 1.2);
        const float rightPeak = maxAbs (out[1], 0, (int)out[1].size());
        if (s.expectCrossed)
            EXPECT_GT (rightPeak, 1.0e-3f);
        else
            EXPECT_LT (rightPeak, 1.0e-6f);
    }
}

class SyncedDelayWriteFade : public ::testing::TestWithParam<double>
{
};

TEST_P (SyncedDelayWriteFade, ReselectingAPatternFadesTheLineInputOutAndInOverTwentyMsEach)
{
    const double sr = GetParam();
    DelayRig rig (sr, 2, mode2, 120.0, 0.0f);

    // A steady input leaves a steady echo; the fade of the line input shows up one delay time later.
    const float level = 0.1f;
    Signal l ((size_t)rig.samples (1.0), level), r ((size_t)rig.samples (1.0), level);
    run (rig.delay, {&l, &r}, 512);
    const float steady = l.back();
    ASSERT_GT (steady, 0.09f);

    rig.delay.setRepeatPattern (mode2);
    Signal fl ((size_t)rig.samples (0.5), level), fr ((size_t)rig.samples (0.5), level);
    run (rig.delay, {&fl, &fr}, 512);

    int start = -1;
    for (int i = 0; i < (int)fl.size() && start < 0; ++i)
        if (fl[(size_t)i] < steady * 0.99f)
            start = i;
    ASSERT_GE (start, 0) << "the echo never dipped";
    EXPECT_NEAR (rig.toMs (start), 250.0, 1.0);

    int bottom = start;
    for (int i = start; i < start + rig.samplesMs (40.0); ++i)
        if (fl[(size_t)i] < fl[(size_t)bottom])
            bottom = i;
    EXPECT_NEAR (rig.toMs (bottom - start), 20.0, 0.5);
    EXPECT_LT (fl[(size_t)bottom], steady * 0.01f);

    int back = -1;
    for (int i = bottom; i < (int)fl.size() && back < 0; ++i)
        if (fl[(size_t)i] > steady * 0.99f)
            back = i;
    ASSERT_GE (back, 0) << "the echo never came back";
    EXPECT_NEAR (rig.toMs (back - start), 40.0, 1.0);
    EXPECT_NEAR (fl.back(), steady, steady * 1.0e-4f);
}

INSTANTIATE_TEST_SUITE_P (SampleRates, SyncedDelayWriteFade, ::testing::Values (44100.0, 48000.0, 96000.0),
                          [] (const auto& info) { return std::to_string ((int)info.param); });

// ------------------------------------------------------------------------------------------------------------
// Switching the stage off and on: the send fades to silence, never to its input, and old audio is not
// replayed.

TEST (SyncedDelaySwitching, OffAndOnFadeBetweenEchoesAndSilence)
{
    DelayRig rig (48000.0, 2, mode2, 120.0, 50.0f);

    // Fill the lines with a burst, then switch off right after it (its echo is due at 250 ms).
    juce::Random random (3);
    Signal bl ((size_t)rig.samplesMs (100.0)), br ((size_t)rig.samplesMs (100.0));
    for (size_t i = 0; i < bl.size(); ++i)
        bl[i] = br[i] = random.nextFloat() - 0.5f;
    run (rig.delay, {&bl, &br}, 512);

    const auto loudSine = [&] (double ms)
    {
        Signal s ((size_t)rig.samplesMs (ms));
        for (size_t i = 0; i < s.size(); ++i)
            s[i] =
                0.8f * (float)std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double)i / 48000.0);
        return s;
    };

    // Off while a loud input plays: the fade and the silence after it carry none of that input.
    rig.delay.setEnabled (false);
    Signal offL = loudSine (300.0), offR = offL;
    run (rig.delay, {&offL, &offR}, 512);
    EXPECT_LT (maxAbs (offL, 0, (int)offL.size()), 1.0e-6f);
    EXPECT_LT (maxAbs (offR, 0, (int)offR.size()), 1.0e-6f);

    // On again under the same input: nothing until that input's own first echo, one delay time later.
    rig.delay.setEnabled (true);
    Signal onL = loudSine (400.0), onR = onL;
    run (rig.delay, {&onL, &onR}, 512);
    EXPECT_LT (maxAbs (onL, 0, rig.samplesMs (240.0)), 1.0e-6f);
    EXPECT_LT (maxAbs (onR, 0, rig.samplesMs (240.0)), 1.0e-6f);
    EXPECT_GT (maxAbs (onL, rig.samplesMs (300.0), rig.samplesMs (400.0)), 0.1f);
}

TEST (SyncedDelaySwitching, EchoesFadeOutWhenSwitchedOff)
{
    DelayRig rig (48000.0, 2, mode2, 120.0, 90.0f);

    const float level = 0.1f;
    Signal l ((size_t)rig.samples (1.0), level), r ((size_t)rig.samples (1.0), level);
    run (rig.delay, {&l, &r}, 512);
    ASSERT_GT (std::abs (l.back()), 0.05f);

    rig.delay.setEnabled (false);
    Signal fl ((size_t)rig.samplesMs (100.0), 0.0f), fr = fl;
    run (rig.delay, {&fl, &fr}, 512);

    // Still sounding at the start of the 35 ms fade, silent after it.
    EXPECT_GT (std::abs (fl[10]), 0.05f);
    EXPECT_LT (maxAbs (fl, rig.samplesMs (36.0), (int)fl.size()), 1.0e-6f);
}

// ------------------------------------------------------------------------------------------------------------
// Layouts, block sizes, bad input and line lengths.

TEST (SyncedDelayLayout, OneChannelFeedsBothLinesAndOutputsTheRightLine)
{
    DelayRig rig (48000.0, 1, mode1, 120.0, 50.0f);
    const float height = 0.01f;
    const auto out = rig.impulse (height, 0.0f, 0.7);
    const auto& mono = out[0];

    // Only the right line is heard: first its own echo (187.5 ms), then the left line's echo crossed into it
    // (250 + 187.5 ms). The left line's own echo at 250 ms is not heard.
    const int first = peakIndex (mono, 1, rig.samplesMs (300.0));
    EXPECT_NEAR (rig.toMs (first), 187.5, 0.5);
    EXPECT_NEAR (windowSum (mono, first, 64), height, height * 0.01);

    EXPECT_LT (maxAbs (mono, rig.samplesMs (240.0), rig.samplesMs (260.0)), 1.0e-6f) << "left line leaked";

    const int second = peakIndex (mono, rig.samplesMs (400.0), rig.samplesMs (480.0));
    EXPECT_NEAR (rig.toMs (second), 437.5, 0.5);
    EXPECT_NEAR (windowSum (mono, second, 64), height * 0.5, height * 0.01);
    EXPECT_TRUE (allFinite (mono));
}

// The same output in any block size, also where the delays are about as long as the stretches the delay works
// through at once (64 samples: tempos of 22,000 BPM and more put an eighth there) and while they glide up to
// their note times after the prepare.
TEST (SyncedDelayLayout, BlockSizeDoesNotChangeTheOutput)
{
    const auto render = [] (int blockSize, int pattern, double bpm)
    {
        SyncedDelay delay;
        delay.setFilterFrequency (5000.0f);
        delay.prepare (48000.0, 2, 512);
        delay.setRepeats (60.0f);
        delay.setRepeatPattern (pattern);
        delay.updateTempo (hostTempo (bpm));

        juce::Random random (11);
        Signal l (48000), r (48000);
        for (size_t i = 0; i < l.size(); ++i)
        {
            l[i] = random.nextFloat() - 0.5f;
            r[i] = random.nextFloat() - 0.5f;
        }
        run (delay, {&l, &r}, blockSize);
        return std::vector<Signal>{l, r};
    };

    // Mode 2 has an eighth (half a beat) on both lines: 1,440,000 / BPM samples at 48 kHz.
    const struct
    {
        int pattern;
        double bpm;
    } cases[] = {{mode1, 140.0},
                 {mode2, 1440000.0 / 63.5},
                 {mode2, 1440000.0 / 64.5},
                 {mode2, 1440000.0 / 100.0},
                 {mode3, 1440000.0 / 40.0}};
    for (const auto& c : cases)
    {
        const auto reference = render (512, c.pattern, c.bpm);
        for (int blockSize : {1, 37, 500})
        {
            SCOPED_TRACE ("pattern " + std::to_string (c.pattern) + ", " + std::to_string (c.bpm) +
                          " BPM, block size " + std::to_string (blockSize));
            const auto other = render (blockSize, c.pattern, c.bpm);
            EXPECT_EQ (other[0], reference[0]);
            EXPECT_EQ (other[1], reference[1]);
        }
    }
}

TEST (SyncedDelayBadInput, NonFiniteSamplesAreTakenAsSilenceAndEchoesCarryOn)
{
    DelayRig rig (48000.0, 2, mode2, 120.0, 50.0f);

    Signal l ((size_t)rig.samples (1.0), 0.0f), r = l;
    l[0] = r[0] = 0.01f;
    l[100] = std::numeric_limits<float>::quiet_NaN();
    r[100] = std::numeric_limits<float>::infinity();
    l[200] = -std::numeric_limits<float>::infinity();
    run (rig.delay, {&l, &r}, 512);

    EXPECT_TRUE (allFinite (l));
    EXPECT_TRUE (allFinite (r));
    for (const auto* s : {&l, &r})
    {
        const int second = peakIndex (*s, rig.samplesMs (480.0), rig.samplesMs (520.0));
        EXPECT_NEAR (windowSum (*s, second, 64), 0.005, 0.0001);
    }
}

TEST (SyncedDelayLines, PrepareSizesTheLinesForTheNoteTimesWithinLimits)
{
    struct Case
    {
        const char* name;
        double bpm;
        int note;
        double expectedSeconds;
    };

    const std::vector<Case> cases = {
        {"quarter at 120 BPM keeps 4 s", 120.0, 10, 4.0},
        {"four wholes at 60 BPM need 16 s", 60.0, 17, 16.0},
        {"four wholes at 1 BPM stop at the limit", 1.0, 17, SyncedDelay::maxLineSeconds},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SyncedDelay delay;
        delay.prepare (48000.0, 2, 512);
        delay.updateTempo (hostTempo (c.bpm));
        delay.setNoteValue (c.note, 0);
        delay.prepare (48000.0, 2, 512);
        EXPECT_NEAR (delay.getLineCapacitySamples (0) / 48000.0, c.expectedSeconds, 0.001);
    }
}

TEST (SyncedDelayLines, LongNoteValueIsHeardAfterThePrepareThatSizesIt)
{
    SyncedDelay delay;
    delay.setFilterFrequency (5000.0f);
    delay.prepare (48000.0, 2, 512);
    delay.setRepeatPattern (mode2);
    delay.updateTempo (hostTempo (60.0));
    delay.setNoteValue (17, 0); // 16 s on the left line

    const int capacityBefore = delay.getLineCapacitySamples (0);
    runSilenceOn (delay, 2, 48000);
    EXPECT_EQ (delay.getLineCapacitySamples (0), capacityBefore) << "the audio thread resized a line";

    delay.prepare (48000.0, 2, 512);
    runSilenceOn (delay, 2, 3 * 48000);

    Signal l ((size_t)17 * 48000, 0.0f), r = l;
    l[0] = 0.01f;
    run (delay, {&l, &r}, 512);
    EXPECT_NEAR (peakIndex (l, 1, (int)l.size()) / 48.0, 16000.0, 10.0);
}

TEST (SyncedDelayLines, UnusableSampleRateProcessesSafelyAndARealRateRestoresTheTimes)
{
    for (double badRate : {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN()})
    {
        SCOPED_TRACE (badRate);
        SyncedDelay delay;
        delay.setFilterFrequency (5000.0f);
        delay.setRepeats (50.0f);
        delay.setRepeatPattern (mode2);
        delay.prepare (badRate, 2, 512);

        Signal l (4096, 0.25f), r = l;
        run (delay, {&l, &r}, 512);
        EXPECT_TRUE (allFinite (l));
        EXPECT_TRUE (allFinite (r));

        delay.prepare (96000.0, 2, 512);
        runSilenceOn (delay, 2, 3 * 96000);
        Signal il (96000, 0.0f), ir = il;
        il[0] = 0.01f;
        run (delay, {&il, &ir}, 512);
        EXPECT_NEAR (peakIndex (il, 1, (int)il.size()) / 96.0, 250.0, 0.5);
    }
}
