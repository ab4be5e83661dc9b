/*
 * Checks a compressor, an envelope follower and a limiter against closed-form figures for level
 * and timing. The compressor tests run a constant or stepped level through it and read the gain
 * back as output over input, either once it has settled or after every sample. Settings are made
 * first, then prepare, then audio in blocks no longer than prepare was told; the switch-off tests
 * call setEnabled only after prepare, so that they see the fade. The follower is stepped by hand
 * for one time constant, and the limiter is fed single peaks whose after-effect on later samples
 * shows its state. Comparisons are exact where a signal must pass untouched and use a tolerance
 * where a gain is computed.
 */
#include "engine/dsp/Compressor.h"
#include "engine/dsp/SafetyLimiter.h"
#include "support/ControlTestSignals.h"

#include <gtest/gtest.h>

using namespace controltest;

namespace
{
/** The compressor that the control section keys on its distorted signal. */
void setUpKeyed (Compressor& c, float thresholdDb, float releaseMs = 100.0f)
{
    // These values fix the numbers used further down: ratio 8 gives a slope of 1 - 1/8 = 0.875,
    // and the 6 dB knee spans 3 dB either side of the threshold. With a threshold of -20 dB, a key
    // at -10 dB therefore settles at 0.875 x 10 = 8.75 dB of reduction. Changing one of them
    // invalidates those expectations.
    c.setAttack (3.0f);
    c.setRatio (8.0f);
    c.setKnee (6.0f);
    c.setThreshold (thresholdDb);
    c.setRelease (releaseMs);
}

/** The gain in dB that the compressor applies to a steady (constant) signal of the given level. */
double staticGainDb (Compressor& c, float levelDb, double sampleRate = 48000.0)
{
    // The caller makes the settings and this call does the preparing. Afterwards the compressor is
    // left in its settled state, which the switch-off test uses as its starting point.
    c.prepare (sampleRate, 2, 512);
    const float v = std::pow (10.0f, levelDb / 20.0f);
    // 0.2 s is ample for the 3 ms attack the callers set: at 20 dB per 3 ms, even the largest
    // reduction in the curve table, 15.75 dB, takes under 3 ms.
    juce::AudioBuffer<float> buffer (2, (int)(sampleRate * 0.2));
    // The channels have equal magnitude and opposite sign, so detection has to work on the
    // absolute value. The result is read from the negative channel, hence the abs below.
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), ch == 0 ? v : -v,
                                           buffer.getNumSamples());
    runInBlocks (c, buffer, 512);
    return toDb (std::abs (buffer.getSample (1, buffer.getNumSamples() - 1)) / v);
}

/** Runs the compressor one sample at a time on a constant signal of 0.5 keyed by `key`, returning the
    reduction (dB, positive) after each sample as seen in the output. */
std::vector<double> reductionTrace (Compressor& c, const std::vector<float>& key, double sampleRate)
{
    // One channel and blocks of one sample, so that every process call yields exactly one point of
    // the trace.
    c.prepare (sampleRate, 1, 1);
    juce::AudioBuffer<float> keyBuffer (1, 1), signal (1, 1);
    // The key is handed over once by address; the loop then rewrites the same buffer before each
    // call.
    c.setSideChain (&keyBuffer);
    std::vector<double> trace;
    for (float k : key)
    {
        keyBuffer.setSample (0, 0, k);
        signal.setSample (0, 0, 0.5f);
        float* ch[] = {signal.getWritePointer (0)};
        c.process (ch, 1, 1);
        // Dividing by the 0.5 that went in leaves just the gain. Both operations on 0.5 are exact,
        // so a gain of 1 gives exactly 0 dB, which the release test relies on when it looks for
        // the first zero.
        trace.push_back (-toDb (signal.getSample (0, 0) / 0.5));
    }
    return trace;
}

// Builds a key of `count` samples at `level` followed by `thenCount` samples at `then`. A
// `thenCount` of 0 gives a constant key, and `then` is not used.
std::vector<float> steps (float level, int count, float then, int thenCount)
{
    std::vector<float> v ((size_t)count, level);
    v.insert (v.end(), (size_t)thenCount, then);
    return v;
}
} // namespace

//==============================================================================
struct CurveCase
{
    const char* what;
    // Above the knee the expected reduction is (1 - 1/ratio) x (key - threshold).
    float ratio, kneeDb, thresholdDb;
    // When set, the expected slope is 1 whatever the ratio says: a key 6 dB over the threshold is
    // reduced by 6 dB, not by 5.25 dB.
    bool limiting;
    float keyDb;
    // A positive number of dB. The measured gain and getGainReduction are both negative for the
    // same reduction, so the test flips the sign.
    double expectedReductionDb;
};

std::ostream& operator<< (std::ostream& os, const CurveCase& c)
{
    return os << c.what << ", key " << c.keyDb << " dB";
}

class CompressorCurve : public ::testing::TestWithParam<CurveCase>
{
};

// Checks the settled gain twice, once as measured in the audio and once as the compressor reports
// it, so the meter value cannot drift from what is applied.
TEST_P (CompressorCurve, SettlesAtTheStaticReduction)
{
    const auto c = GetParam();
    Compressor comp;
    comp.setAttack (3.0f);
    comp.setRelease (100.0f);
    comp.setKnee (c.kneeDb);
    // The ratio is set before limiting is switched on, so in the limiting rows the limiting slope
    // has to win over the ratio of 8.
    comp.setRatio (c.ratio);
    if (c.limiting)
        comp.setLimiting();
    comp.setThreshold (c.thresholdDb);

    const double gain = staticGainDb (comp, c.keyDb);
    EXPECT_NEAR (-gain, c.expectedReductionDb, 0.01) << c.what << " key " << c.keyDb << " dB";
    EXPECT_NEAR (comp.getGainReduction(), -c.expectedReductionDb, 0.01) << c.what;
}

// Inside the knee the expected value is slope x (key - threshold + knee/2)^2 / (2 x knee). For a
// key of -19 dB over a threshold of -20 dB that is 0.875 x (1 + 3)^2 / 12 = 1.17 dB. At the knee's
// upper end the two formulas meet: 0.875 x 36 / 12 = 0.875 x 3 = 2.625 dB. At its lower end the
// result is 0.
INSTANTIATE_TEST_SUITE_P (
    Dynamics, CompressorCurve,
    ::testing::Values (
        // threshold -20 dB, ratio 8, knee 6 dB
        CurveCase{"ratio 8", 8.0f, 6.0f, -20.0f, false, -10.0f, 8.75},
        CurveCase{"ratio 8, inside the knee", 8.0f, 6.0f, -20.0f, false, -19.0f, 0.875 * 16.0 / 12.0},
        CurveCase{"ratio 8, below the knee", 8.0f, 6.0f, -20.0f, false, -24.0f, 0.0},
        // chop 50 %: the keyed compressor's threshold is -18 dB
        CurveCase{"chop 50 %", 8.0f, 6.0f, -18.0f, false, -30.0f, 0.0},
        CurveCase{"chop 50 %, knee start", 8.0f, 6.0f, -18.0f, false, -21.0f, 0.0},
        CurveCase{"chop 50 %, at threshold", 8.0f, 6.0f, -18.0f, false, -18.0f, 0.875 * 9.0 / 12.0},
        CurveCase{"chop 50 %, knee end", 8.0f, 6.0f, -18.0f, false, -15.0f, 2.625},
        CurveCase{"chop 50 %", 8.0f, 6.0f, -18.0f, false, -10.0f, 7.0},
        CurveCase{"chop 50 %", 8.0f, 6.0f, -18.0f, false, 0.0f, 15.75},
        // chop 100 %: threshold -36 dB, the largest range the follower still covers
        CurveCase{"chop 100 %", 8.0f, 6.0f, -36.0f, false, -26.0f, 8.75},
        CurveCase{"chop 100 %", 8.0f, 6.0f, -36.0f, false, -20.0f, 14.0},
        // limiting stage
        CurveCase{"limiting", 8.0f, 6.0f, -10.0f, true, -4.0f, 6.0},
        CurveCase{"limiting, inside the knee", 8.0f, 6.0f, -10.0f, true, -10.0f, 0.75},
        CurveCase{"limiting, below", 8.0f, 6.0f, -10.0f, true, -14.0f, 0.0},
        // a hard knee, as the flavour ducker uses it
        CurveCase{"hard knee at threshold", 4.0f, 0.0f, -18.0f, false, -18.0f, 0.0},
        CurveCase{"hard knee", 4.0f, 0.0f, -18.0f, false, -6.0f, 9.0},
        CurveCase{"hard knee, below", 4.0f, 0.0f, -18.0f, false, -18.5f, 0.0}));

// The quadratic knee formula divides by the knee width, so with a width of 0 and a key right at
// the threshold it would become 0/0. One such NaN could spread into the output and the reported
// reduction, so both are checked.
TEST (Dynamics, HardKneeNeverGivesNonFiniteOutput)
{
    Compressor comp;
    comp.setRatio (4.0f);
    comp.setAttack (0.0f);
    comp.setRelease (360.0f);
    comp.setThreshold (-12.0f);
    // A key exactly at the threshold reaches the knee branch with a knee of 0.
    const float v = std::pow (10.0f, -12.0f / 20.0f);
    // Rounding in pow and log10 could move the level just off the threshold. The assertion makes
    // sure the knee branch is really reached, as otherwise the test would pass without exercising
    // it.
    const float level = std::max (-100.0f, 20.0f * std::log10 (v));
    ASSERT_TRUE (comp.isInKnee (level));

    comp.prepare (48000.0, 1, 64);
    juce::AudioBuffer<float> buffer (1, 64);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), v, 64);
    runInBlocks (comp, buffer, 64);
    ASSERT_TRUE (allFinite (buffer));
    EXPECT_TRUE (std::isfinite (comp.getGainReduction()));
    // At the threshold itself a hard knee gives no reduction, so the sample comes out at its input
    // value.
    EXPECT_NEAR (buffer.getSample (0, 63), v, 1e-6f);
}

TEST (Dynamics, AttackRisesAtTheFollowerRate)
{
    // 3 ms at 48 kHz covers 20 dB in 144 samples: 0.1389 dB per sample.
    Compressor comp;
    setUpKeyed (comp, -20.0f);
    const auto trace = reductionTrace (comp, steps (std::pow (10.0f, -10.0f / 20.0f), 200, 0.0f, 0), 48000.0);

    const double perSample = 20.0 / 144.0;
    // Entry i is taken after i + 1 steps. The target of 8.75 dB is 63 steps of 20/144 dB, so the
    // loop checks the 62 steps that lie wholly on the ramp and leaves the last one, where ramp and
    // target meet, to the checks below.
    for (int i = 0; i < 62; ++i)
        ASSERT_NEAR (trace[(size_t)i], perSample * (i + 1), 1e-3) << "sample " << i;
    EXPECT_NEAR (trace[63], 8.75, 1e-3); // the target is reached after 63 samples and held
    EXPECT_NEAR (trace[199], 8.75, 1e-3);
}

// With an attack of 0 the very first sample must carry the full reduction. The key at -4 dB is
// above the knee, which ends at -7 dB, so limiting over a threshold of -10 dB takes off 6 dB.
TEST (Dynamics, InstantAttackReachesTheReductionAtOnce)
{
    Compressor comp;
    comp.setAttack (0.0f);
    comp.setRelease (10.0f);
    comp.setLimiting();
    comp.setKnee (6.0f);
    comp.setThreshold (-10.0f);
    const auto trace = reductionTrace (comp, steps (std::pow (10.0f, -4.0f / 20.0f), 4, 0.0f, 0), 48000.0);
    EXPECT_NEAR (trace[0], 6.0, 1e-3);
}

struct ReleaseCase
{
    float releaseMs;
    double sampleRate;
};

std::ostream& operator<< (std::ostream& os, const ReleaseCase& c)
{
    return os << c.releaseMs << " ms at " << c.sampleRate;
}

class CompressorRelease : public ::testing::TestWithParam<ReleaseCase>
{
};

// The reduction falls linearly in dB, 20 dB per release time, until it reaches 0.
TEST_P (CompressorRelease, FallsTwentyDbPerReleaseTime)
{
    const auto c = GetParam();
    Compressor comp;
    setUpKeyed (comp, -20.0f, c.releaseMs);

    // 50 ms of loud key, 2400 samples at 48 kHz, is far more than the 3 ms attack needs, so the
    // release starts from a settled 8.75 dB.
    const int hold = (int)(0.05 * c.sampleRate);
    // A full release time recovers 20 dB, more than the 8.75 dB needed here; the 100 extra samples
    // used below are only headroom.
    const int releaseSamples = (int)(c.releaseMs * 0.001 * c.sampleRate);
    const auto trace = reductionTrace (
        comp, steps (std::pow (10.0f, -10.0f / 20.0f), hold, 0.0f, releaseSamples + 100), c.sampleRate);
    ASSERT_NEAR (trace[(size_t)hold - 1], 8.75, 1e-3);

    // The time to recover from 8.75 dB is 8.75 / 20 of the release time.
    int recovered = -1;
    // The sample at index `hold` is already the first release step, so 1 is added to turn the
    // index into a number of steps. If the reduction never reaches 0, `recovered` stays at -1 and
    // the comparison fails.
    for (size_t i = (size_t)hold; i < trace.size(); ++i)
        if (trace[i] == 0.0)
        {
            recovered = (int)(i - (size_t)hold) + 1;
            break;
        }
    // For 100 ms at 48 kHz this is 8.75 / 20 x 4800 = 2100 samples. The tolerance of 1.5 samples
    // allows for the recovery ending between two samples.
    const double expected = 8.75 / 20.0 * c.releaseMs * 0.001 * c.sampleRate;
    EXPECT_NEAR (recovered, expected, 1.5) << c.releaseMs << " ms at " << c.sampleRate;

    // Halfway through, half the reduction is left.
    EXPECT_NEAR (trace[(size_t)(hold + expected / 2)], 8.75 / 2, 0.05);
}

INSTANTIATE_TEST_SUITE_P (Dynamics, CompressorRelease,
                          ::testing::Values (ReleaseCase{5.0f, 48000.0}, ReleaseCase{30.0f, 48000.0},
                                             ReleaseCase{100.0f, 48000.0}, ReleaseCase{500.0f, 48000.0},
                                             ReleaseCase{30.0f, 44100.0}, ReleaseCase{30.0f, 96000.0}));

TEST (Dynamics, ExternalKeyControlsTheSignal)
{
    // A loud key turns a quiet signal down; the signal's own level plays no part.
    Compressor comp;
    setUpKeyed (comp, -20.0f);
    comp.prepare (48000.0, 2, 512);

    // The amplitude of 0 only serves to get a buffer of the right size; the loop fills in the key.
    // The signal at 0.01 (-40 dB) lies far below the threshold, so any reduction must come from
    // the key.
    auto key = sineBuffer (100.0, 48000.0, 512, 0.0f);
    auto signal = sineBuffer (1000.0, 48000.0, 46 * 512, 0.01f);
    comp.setSideChain (&key);
    for (int start = 0; start < signal.getNumSamples(); start += 512)
    {
        // Channel 0 is at -10 dB and channel 1 at -20 dB. Taking the louder one gives 8.75 dB,
        // whereas keying channel 1 on its own -20 dB would give only about 0.66 dB there.
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (key.getWritePointer (ch), ch == 0 ? 0.3162278f : -0.1f, 512);
        float* channels[] = {signal.getWritePointer (0) + start, signal.getWritePointer (1) + start};
        comp.process (channels, 2, 512);
    }
    // Key at -10 dB (the louder channel): 8.75 dB off both channels of the signal.
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (
            toDb (toneAmplitude (signal.getReadPointer (ch), 23 * 512, 23 * 512, 1000.0, 48000.0) / 0.01),
            -8.75, 0.01);
}

TEST (Dynamics, QuietOrClearedKeyLeavesTheSignalBitExact)
{
    Compressor comp;
    setUpKeyed (comp, -20.0f);
    comp.prepare (48000.0, 2, 512);

    // The signal is full-scale noise, which would be compressed if it keyed itself. Exact equality
    // therefore shows both that the external key is used and that no gain is applied while it is
    // quiet.
    auto input = noiseBuffer (4096, 1.0f);
    juce::AudioBuffer<float> output (input);
    // The knee begins at -20 - 3 = -23 dB, so a key peaking at -23.5 dB stays just under it.
    auto key = noiseBuffer (512, std::pow (10.0f, -23.5f / 20.0f)); // stays below the knee
    comp.setSideChain (&key);
    runInBlocks (comp, output, 512);
    for (int i = 0; i < input.getNumSamples(); ++i)
        ASSERT_EQ (output.getSample (0, i), input.getSample (0, i)) << i;
    EXPECT_EQ (comp.getGainReduction(), 0.0f);

    // JUCE keeps a flag for a cleared buffer, so this takes a different route from a key that
    // merely holds small values. The output still equals the input from the first run and can be
    // compared again.
    key.clear(); // marked clear: a silent key
    runInBlocks (comp, output, 512);
    for (int i = 0; i < input.getNumSamples(); ++i)
        ASSERT_EQ (output.getSample (1, i), input.getSample (1, i)) << i;
}

TEST (Dynamics, NonFiniteKeySamplesAreIgnored)
{
    Compressor comp;
    setUpKeyed (comp, -20.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const auto trace =
        reductionTrace (comp, {0.3162278f, 0.3162278f, nan, inf, 0.3162278f, -inf, 0.0f}, 48000.0);
    for (double r : trace)
        ASSERT_TRUE (std::isfinite (r));
    // The bad samples count as a silent key: three attack steps and two release steps (100 ms: 20/4800 dB).
    EXPECT_NEAR (trace[4], 3 * 20.0 / 144.0 - 2 * 20.0 / 4800.0, 1e-4);
    EXPECT_TRUE (std::isfinite (comp.getGainReduction()));
}

TEST (Dynamics, SwitchedOffCompressorReportsNoReduction)
{
    Compressor comp;
    setUpKeyed (comp, -20.0f);
    // Besides checking the starting point, this prepares the compressor and leaves it holding 8.75
    // dB, so switching it off has a real reduction to fade out.
    ASSERT_NEAR (staticGainDb (comp, -10.0f), -8.75, 0.01);
    comp.setEnabled (false);

    juce::AudioBuffer<float> buffer (2, 4800);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.3162278f, 4800);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 0.3162278f, 4800);
    runInBlocks (comp, buffer, 480); // 100 ms: well past the 35 ms fade
    EXPECT_EQ (comp.getGainReduction(), 0.0f);
    EXPECT_EQ (buffer.getSample (0, 4799), 0.3162278f);
}

//==============================================================================
struct FollowerCase
{
    float attackMs, releaseMs;
    double sampleRate;
};

std::ostream& operator<< (std::ostream& os, const FollowerCase& c)
{
    return os << "attack " << c.attackMs << " ms, release " << c.releaseMs << " ms at " << c.sampleRate;
}

class FollowerTiming : public ::testing::TestWithParam<FollowerCase>
{
};

// One time constant after a step the follower has covered 1 - 1/e of the way, rising and falling.
TEST_P (FollowerTiming, MovesOneTimeConstantPerAttackOrReleaseTime)
{
    const auto c = GetParam();
    EnvelopeFollower follower;
    follower.setAttack (c.attackMs);
    follower.setRelease (c.releaseMs);
    follower.prepare ({c.sampleRate, 512, 2});

    // The time constant in whole samples, for example 480 for 10 ms at 48 kHz. After that many
    // steps towards 1 the follower should stand at 1 - 1/e, about 0.632.
    const int attackSamples = (int)std::lround (c.attackMs * 0.001 * c.sampleRate);
    float s = 0.0f;
    // Only channel 1 is driven here, so that channel 0 remains at rest for the independence check
    // at the end.
    for (int i = 0; i < attackSamples; ++i)
        s = follower.process (1.0f, 1);
    EXPECT_NEAR (s, 1.0 - std::exp (-1.0), 2e-3);

    // After 20 more time constants the distance to 1 is about e^-20, or 2e-9, so the fall below
    // starts from 1 in practice and should reach 1/e, about 0.368.
    for (int i = 0; i < 20 * attackSamples; ++i)
        follower.process (1.0f, 1);
    const int releaseSamples = (int)std::lround (c.releaseMs * 0.001 * c.sampleRate);
    for (int i = 0; i < releaseSamples; ++i)
        s = follower.process (0.0f, 1);
    EXPECT_NEAR (s, std::exp (-1.0), 2e-3);

    // Channel 0 has its own state, still at rest: one attack step from 0.
    EXPECT_NEAR (follower.process (0.25f, 0),
                 0.25 * (1.0 - std::exp (-1.0 / (c.attackMs * 0.001 * c.sampleRate))), 1e-6);
}

INSTANTIATE_TEST_SUITE_P (Dynamics, FollowerTiming,
                          ::testing::Values (FollowerCase{10.0f, 100.0f, 48000.0},
                                             FollowerCase{200.0f, 200.0f, 44100.0},
                                             FollowerCase{1.0f, 250.0f, 96000.0}));

TEST (Dynamics, FollowerWithZeroAttackJumps)
{
    EnvelopeFollower follower;
    follower.setAttack (0.0f);
    follower.prepare ({48000.0, 512, 1});
    // The jump must land on the input exactly, even above 1. The second call only requires that
    // the value falls, since no release time is set here.
    EXPECT_EQ (follower.process (3.7f, 0), 3.7f);
    EXPECT_LT (follower.process (1.0f, 0), 3.7f);
}

//==============================================================================
namespace
{
void runLimiter (SafetyLimiter& limiter, juce::AudioBuffer<float>& buffer, int blockSize = 256)
{
    runInBlocks (limiter, buffer, blockSize);
}

// The release of 250 ms set here is the one the release test calculates with, and the block size
// of 256 matches the default of runLimiter.
SafetyLimiter& preparedLimiter (SafetyLimiter& limiter, double sampleRate = 48000.0, int channels = 2)
{
    limiter.setRelease (250.0f);
    limiter.prepare (sampleRate, channels, 256);
    return limiter;
}
} // namespace

TEST (Dynamics, LimiterHoldsAnyFiniteInputWithinTheCeiling)
{
    const float big = std::numeric_limits<float>::max();
    // Edge values for the ceiling: 1.0000001f is the next float above 1, `big` would overflow in
    // any step that scales it up, and 1e-40f is denormal.
    const std::vector<float> samples{2.0f, 1.0f,  -1.0f,  0.5f, 1.0000001f, -3.0f, 1e30f, -1e30f, big,
                                     -big, 0.99f, 1e-40f, 7.5f, -0.0f,      1.5f,  1e-6f, 4.0f,   -4.0f};
    for (double sr : {44100.0, 48000.0, 96000.0})
    {
        SafetyLimiter limiter;
        preparedLimiter (limiter, sr);

        auto noise = noiseBuffer (48000, 40.0f);
        // The values are spaced 1000 samples apart on channel 0, so each meets whatever state the
        // surrounding loud noise has left behind.
        for (size_t i = 0; i < samples.size(); ++i)
            noise.setSample (0, (int)i * 1000, samples[i]);
        runLimiter (limiter, noise);
        ASSERT_TRUE (allFinite (noise));
        // There is no tolerance: even a result one rounding step above 1 fails.
        EXPECT_LE (peakFrom (noise, 0), 1.0f) << sr;
    }
}

TEST (Dynamics, LimiterPassesFullScaleAndBelowUnchanged)
{
    SafetyLimiter limiter;
    preparedLimiter (limiter);
    auto input = noiseBuffer (4800, 1.0f);
    // Random noise need not hit full scale exactly, so both signs are planted to show that the
    // ceiling itself still counts as within range.
    input.setSample (0, 100, 1.0f);
    input.setSample (1, 200, -1.0f);
    juce::AudioBuffer<float> output (input);
    runLimiter (limiter, output);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i)) << ch << " " << i;
}

TEST (Dynamics, LimiterReleasesWithItsTimeConstant)
{
    // The release goes on through the quiet blocks after the peak, in mono and in stereo (where the other
    // channel, quiet from the start, passes unchanged).
    for (const int channels : {1, 2})
    {
        const double sr = 48000.0;
        SafetyLimiter limiter;
        preparedLimiter (limiter, sr, channels);

        // With n + 1 samples and the peak at index 0, index n lies exactly one release time, 12000
        // samples, after the peak. The divisor is then 1 + (2 - 1)/e = 1.368, and 0.5 comes out as
        // about 0.3655.
        const int n = (int)(0.25 * sr);
        juce::AudioBuffer<float> buffer (channels, n + 1);
        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, n + 1);
        buffer.setSample (0, 0, 2.0f);
        runLimiter (limiter, buffer);

        EXPECT_EQ (buffer.getSample (0, 0), 1.0f) << channels;
        EXPECT_LT (buffer.getSample (0, 1), 0.2501f) << channels; // divided by nearly 2 right after the peak
        // After 250 ms the divisor has fallen from 2 to 1 + 1/e.
        EXPECT_NEAR (buffer.getSample (0, n), 0.5 / (1.0 + std::exp (-1.0)), 1e-3) << channels;
        if (channels == 2)
            for (int i = 0; i <= n; ++i)
                ASSERT_EQ (buffer.getSample (1, i), 0.5f) << "sample " << i;
    }
}

TEST (Dynamics, LimiterChannelsAreIndependent)
{
    SafetyLimiter limiter;
    preparedLimiter (limiter);
    juce::AudioBuffer<float> buffer (2, 1000);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.5f, 1000);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 0.5f, 1000);
    // A peak of 8 needs a divisor of 8, so the next sample on that channel is about 0.5 / 8 =
    // 0.0625, while channel 1 must keep its 0.5 at the same moment.
    buffer.setSample (0, 10, 8.0f);
    runLimiter (limiter, buffer);
    EXPECT_EQ (buffer.getSample (0, 10), 1.0f);
    EXPECT_LT (buffer.getSample (0, 11), 0.1f);
    EXPECT_EQ (buffer.getSample (1, 11), 0.5f);
}

TEST (Dynamics, LimiterTurnsNonFiniteSamplesIntoSilenceAndKeepsItsState)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    SafetyLimiter limiter;
    preparedLimiter (limiter, 48000.0, 1);

    juce::AudioBuffer<float> buffer (1, 8);
    // The first three bad samples arrive before any peak, so the 0.5 after them must pass
    // unchanged; the later NaN arrives while the limiter is releasing from 2.0. Both positions are
    // needed to show that the state is left alone.
    const float in[] = {0.5f, nan, inf, -inf, 0.5f, 2.0f, nan, 0.5f};
    for (int i = 0; i < 8; ++i)
        buffer.setSample (0, i, in[i]);
    runLimiter (limiter, buffer);

    // Holds seven values for eight samples: the last output depends on the release and is checked
    // with a tolerance instead.
    const float expectedFirst[] = {0.5f, 0.0f, 0.0f, 0.0f, 0.5f, 1.0f, 0.0f};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (buffer.getSample (0, i), expectedFirst[i]) << i;
    // The peak at 2.0 still holds the divisor near 2; the NaN between did not disturb it.
    EXPECT_NEAR (buffer.getSample (0, 7), 0.25f, 1e-3f);
}

TEST (Dynamics, SwitchedOffLimiterPassesPeaksAfterItsFade)
{
    SafetyLimiter limiter;
    preparedLimiter (limiter);
    // Switched off after prepare, so the limiter fades out while audio runs. The 4800 samples last
    // 100 ms, and only the last one is compared, exactly, because earlier ones may still be partly
    // limited.
    limiter.setEnabled (false);

    juce::AudioBuffer<float> buffer (2, 4800);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 2.0f, 4800);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (1), -3.0f, 4800);
    runLimiter (limiter, buffer);
    EXPECT_EQ (buffer.getSample (0, 4799), 2.0f);
    EXPECT_EQ (buffer.getSample (1, 4799), -3.0f);
}
