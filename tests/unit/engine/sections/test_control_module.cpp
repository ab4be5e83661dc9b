/*
 * Sends tones, noise and silence through ControlModule and compares the output level, or the
 * module's own readouts, with figures worked out here from filter and compressor formulas. A test
 * fills a Settings struct, setUp() prepares the module and applies it, and the audio then goes
 * through in blocks, processed in place. Filter, compressor and fade state carries over from one
 * run to the next on the same module, so steady levels are measured after a settling stretch.
 * Tests that need an independent start make a new module.
 */
#include "engine/sections/ControlModule.h"
#include "support/ControlTestSignals.h"

#include <gtest/gtest.h>

using namespace controltest;

namespace
{
/** The nine control settings, at the parameter defaults unless a test changes them. */
struct Settings
{
    bool power = true;
    float gainDb = 0.0f, loCut = 20.0f, hiCut = 20000.0f, drive = 50.0f;
    int driveType = 1;
    float mix = 25.0f, chop = 75.0f, release = 30.0f;
};

/** Settings for measuring the linear path: distortion fully dry, compressors idle for quiet signals. */
Settings clean()
{
    Settings s;
    s.mix = 0.0f;
    // Chop 0 puts the limiting threshold at 0 dB with no make-up, so a probe at 0.05 (-26 dB) is
    // shaped by the cuts alone.
    s.chop = 0.0f;
    return s;
}

// Sends the whole set, defaults included, because a prepared module puts out silence until its
// gains have been set.
void apply (ControlModule& m, const Settings& s)
{
    m.setPower (s.power);
    m.setInputGain (s.gainDb);
    m.setLoCut (s.loCut);
    m.setHiCut (s.hiCut);
    m.setDrive (s.drive);
    m.setDriveType (s.driveType);
    m.setDistortionMix (s.mix);
    m.setChop (s.chop);
    m.setRelease (s.release);
}

/** Prepared, then given its settings, as the first block's change handlers do. */
void setUp (ControlModule& m, const Settings& s, double sampleRate = 48000.0, int channels = 2,
            int block = 512)
{
    m.prepare (sampleRate, channels, block);
    apply (m, s);
}

// Steady-state gain in dB of a sine at hz, read from the left channel. The first half second is
// discarded so that filters, compressors and a running power fade can settle. The second half is
// the measuring window: at 48 kHz that is 24000 samples, or 500 whole cycles of 1 kHz. The module
// keeps the state this leaves behind.
double gainDb (ControlModule& m, double hz, float amplitude, double sampleRate = 48000.0)
{
    const int settle = (int)(0.5 * sampleRate), window = (int)(0.5 * sampleRate);
    auto buffer = sineBuffer (hz, sampleRate, settle + window, amplitude);
    runInBlocks (m, buffer, 512);
    return toDb (toneAmplitude (buffer.getReadPointer (0), settle, window, hz, sampleRate) / amplitude);
}

// Butterworth magnitude in dB: type 0 is a low-pass on the plain frequency ratio, other values a
// high-pass on the tangent-warped ratio of the bilinear transform. At f = fc the ratio is 1, which
// gives -3.01 dB for either type and any order. For the fourth-order low-pass one octave up, the
// ratio 2 becomes 2^8 = 256, about -24.1 dB.
double butterworthDb (int type, int order, double fc, double f, double sampleRate)
{
    const double ratio =
        type == 0 ? f / fc : std::tan (pi * fc / sampleRate) / std::tan (pi * f / sampleRate);
    return -10.0 * std::log10 (1.0 + std::pow (ratio, 2.0 * order));
}

/** Level of the limiting stage's threshold plus the make-up, the highest level the section can put out. */
double ceilingDb (float chop)
{
    // The keyed threshold runs from 0 dB at chop 0 to -36 dB at chop 100, and the limiting one
    // sits 10 dB above it, capped at 0.
    const double keyed = -chop / 100.0 * 36.0;
    const double limit = std::min (0.0, keyed + 10.0);
    // Make-up starts once the limit drops below -12 dB and lifts the ceiling back to that level.
    // Chop 50: limit -8, make-up 0, ceiling -8. Chop 75: limit -17, make-up 5, ceiling -12. Chop
    // 100: limit -26, make-up 14, ceiling -12.
    return limit + std::max (0.0, -limit - 12.0);
}
} // namespace

//==============================================================================
struct CutCase
{
    float loCut, hiCut;
    double sampleRate, probeHz;
    double toleranceDb;
};

// Lets GoogleTest print the case in readable form when a parameterised test fails.
std::ostream& operator<< (std::ostream& os, const CutCase& c)
{
    return os << "lo " << c.loCut << " hi " << c.hiCut << " at " << c.sampleRate << ", probe " << c.probeHz;
}

class ControlCuts : public ::testing::TestWithParam<CutCase>
{
};

// Lo cut and hi cut are fourth-order: -3 dB at their frequency, 24 dB per octave beyond.
TEST_P (ControlCuts, ShapeTheSectionsResponse)
{
    const auto c = GetParam();
    ControlModule m;
    auto s = clean();
    s.loCut = c.loCut;
    s.hiCut = c.hiCut;
    setUp (m, s, c.sampleRate);

    // The two cuts are in series, so their dB values add. The expected hi cut is held to 0.49 of
    // the sample rate: at 32 kHz a setting of 20000 Hz counts as 15680 Hz.
    const double expected =
        butterworthDb (1, 4, c.loCut, c.probeHz, c.sampleRate) +
        butterworthDb (0, 4, std::min (c.hiCut, 0.49f * (float)c.sampleRate), c.probeHz, c.sampleRate);
    EXPECT_NEAR (gainDb (m, c.probeHz, 0.05f, c.sampleRate), expected, c.toleranceDb);
}

INSTANTIATE_TEST_SUITE_P (
    Control, ControlCuts,
    ::testing::Values (
        CutCase{20.0f, 20000.0f, 48000.0, 1000.0, 0.1}, CutCase{20.0f, 20000.0f, 48000.0, 20.0, 0.2},
        CutCase{20.0f, 20000.0f, 48000.0, 10.0, 0.5}, CutCase{100.0f, 20000.0f, 48000.0, 100.0, 0.15},
        CutCase{100.0f, 20000.0f, 48000.0, 50.0, 0.4}, CutCase{20.0f, 5000.0f, 48000.0, 5000.0, 0.2},
        CutCase{20.0f, 5000.0f, 48000.0, 10000.0, 0.6}, CutCase{20.0f, 5000.0f, 48000.0, 1000.0, 0.1},
        CutCase{300.0f, 3000.0f, 48000.0, 1000.0, 0.15}, CutCase{20.0f, 20000.0f, 44100.0, 1000.0, 0.1},
        // near half the sample rate the matched low-pass falls a little earlier
        CutCase{20.0f, 20000.0f, 44100.0, 10000.0, 0.5}, CutCase{100.0f, 2000.0f, 44100.0, 2000.0, 0.2},
        CutCase{20.0f, 20000.0f, 96000.0, 20000.0, 0.3}, CutCase{20.0f, 20000.0f, 96000.0, 1000.0, 0.1},
        CutCase{20.0f, 20000.0f, 32000.0, 1000.0, 0.1}));

//==============================================================================
struct ChopCase
{
    float chop;
    double quietGainDb; // the make-up a signal below every threshold receives
};

std::ostream& operator<< (std::ostream& os, const ChopCase& c)
{
    return os << "chop " << c.chop << " %";
}

class ControlChop : public ::testing::TestWithParam<ChopCase>
{
};

TEST_P (ControlChop, QuietSignalsGetTheMakeUp)
{
    const auto c = GetParam();
    ControlModule m;
    auto s = clean();
    s.chop = c.chop;
    setUp (m, s);
    // An amplitude of 0.001 is -60 dB, well under the lowest keyed threshold of -36 dB, so the
    // measured gain is pure make-up.
    EXPECT_NEAR (gainDb (m, 1000.0, 0.001f), c.quietGainDb, 0.1);
    EXPECT_NEAR (m.getGainReduction(), 0.0f, 1e-6f);
}

// The limiting stage reacts at once, so nothing leaves above its threshold plus the make-up.
TEST_P (ControlChop, LoudSignalsStayBelowTheCeiling)
{
    const auto c = GetParam();
    // The ceiling as a linear peak, with a relative margin of 1e-5 for float rounding.
    const double limit = std::pow (10.0, ceilingDb (c.chop) / 20.0) * (1.0 + 1e-5);

    // 4.0 is about 12 dB over full scale, so the ceiling must hold for input beyond the nominal
    // range too.
    for (float amplitude : {1.0f, 4.0f})
    {
        ControlModule m;
        auto s = Settings{};
        s.chop = c.chop;
        s.drive = 100.0f;
        s.mix = 100.0f;
        setUp (m, s);

        auto tone = sineBuffer (1000.0, 48000.0, 48000, amplitude);
        runInBlocks (m, tone, 512);
        // The sine's peak is taken after its first 100 ms. The noise then runs through the same,
        // already working module and is judged from its first sample.
        EXPECT_LE (peakFrom (tone, 4800), limit) << "sine at " << amplitude;

        auto noise = noiseBuffer (48000, amplitude);
        runInBlocks (m, noise, 512);
        EXPECT_LE (peakFrom (noise, 0), limit) << "noise at " << amplitude;
        // At chop 0 the thresholds are at 0 dB, so a reduction is demanded just for the settings
        // that place them clearly lower.
        if (c.chop >= 50.0f)
            EXPECT_LT (m.getGainReduction(), 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P (Control, ControlChop,
                          ::testing::Values (ChopCase{0.0f, 0.0}, ChopCase{50.0f, 0.0}, ChopCase{61.0f, 0.0},
                                             ChopCase{75.0f, 5.0}, ChopCase{90.0f, 10.4},
                                             ChopCase{100.0f, 14.0}));

TEST (Control, LimitingStageCatchesWhatTheKeyedCompressorLetsThrough)
{
    // At chop 100 % the section's output ceiling is -12 dBFS. The keyed compressor takes 3 ms to act, so the
    // onset of a loud tone reaches the limiting stage, which holds it at the ceiling.
    ControlModule m;
    auto s = clean();
    s.chop = 100.0f;
    setUp (m, s);
    // Half a second of silence (47 blocks of 512) lets the module settle with no reduction in
    // place, so the tone's onset meets an idle keyed compressor.
    juce::AudioBuffer<float> silence (2, 24064);
    silence.clear();
    runInBlocks (m, silence, 512);

    auto tone = sineBuffer (1000.0, 48000.0, 4800, 1.0f);
    runInBlocks (m, tone, 512);
    // The lower side of this tolerance shows that the onset really reached the limiter; the next
    // check holds the upper side far more tightly.
    EXPECT_NEAR (toDb (peakFrom (tone, 0)), -12.0, 0.5);
    EXPECT_LE (peakFrom (tone, 0), std::pow (10.0, -12.0 / 20.0) * (1.0 + 1e-5));
}

//==============================================================================
struct ModuleReleaseCase
{
    float releaseMs;
};

std::ostream& operator<< (std::ostream& os, const ModuleReleaseCase& c)
{
    return os << c.releaseMs << " ms";
}

class ControlRelease : public ::testing::TestWithParam<ModuleReleaseCase>
{
};

// After the input stops, the keyed compressor's reduction falls 20 dB per release time.
TEST_P (ControlRelease, KeyedReductionRecoversAtTheReleaseRate)
{
    const auto c = GetParam();
    const double sr = 48000.0;
    // The reduction can be read just once per block, so a short block gives the recovery time a
    // resolution of 16 samples.
    const int block = 16;
    ControlModule m;
    auto s = clean();
    s.chop = 100.0f;
    s.release = c.releaseMs;
    setUp (m, s, sr, 2, block);

    // A level of 0.3 is about -10.5 dB, some 25 dB over the keyed threshold at chop 100, which
    // builds a reduction large enough to time.
    auto burst = sineBuffer (2000.0, sr, (int)(0.3 * sr), 0.3f);
    runInBlocks (m, burst, block);
    const double reduction = -m.getKeyedCompressor().getGainReduction();
    ASSERT_GT (reduction, 5.0);

    // Keeps the loop finite if the reduction fails to reach 0. Two release times cover a fall of
    // 40 dB, with ten blocks to spare.
    const int limit = (int)(2 * c.releaseMs * 0.001 * sr) + 10 * block;
    juce::AudioBuffer<float> silence (2, block);
    int elapsed = 0;
    while (m.getKeyedCompressor().getGainReduction() < 0.0f && elapsed < limit)
    {
        // process() writes into the buffer it is given, so the silence has to be renewed before
        // the next pass.
        silence.clear();
        float* ch[] = {silence.getWritePointer (0), silence.getWritePointer (1)};
        m.process (ch, 2, block);
        elapsed += block;
    }
    // For example, a reduction of 20 dB with a release of 30 ms takes 1440 samples to clear at 48
    // kHz.
    const double expected = reduction / 20.0 * c.releaseMs * 0.001 * sr;
    // The loop notices the end at a block boundary, up to one block late; two more samples allow
    // for rounding.
    EXPECT_NEAR (elapsed, expected, block + 2) << "reduction " << reduction << " dB";
}

INSTANTIATE_TEST_SUITE_P (Control, ControlRelease,
                          ::testing::Values (ModuleReleaseCase{5.0f}, ModuleReleaseCase{30.0f},
                                             ModuleReleaseCase{100.0f}, ModuleReleaseCase{500.0f}));

TEST (Control, KeyIgnoresLowFrequencies)
{
    // The keyed compressor listens through a 400 Hz high-pass: a bass tone barely moves it, a treble tone of
    // the same level does.
    std::vector<double> maxReduction;
    for (double hz : {60.0, 2000.0})
    {
        ControlModule m;
        auto s = clean();
        s.chop = 100.0f;
        setUp (m, s, 48000.0, 2, 64);
        auto tone = sineBuffer (hz, 48000.0, 48000, 0.1f);
        double most = 0.0;
        for (int start = 0; start < tone.getNumSamples(); start += 64)
        {
            float* ch[] = {tone.getWritePointer (0) + start, tone.getWritePointer (1) + start};
            m.process (ch, 2, 64);
            // Skips the first half second, so the onset of the tone does not count towards the
            // maximum.
            if (start > 24000)
                most = std::max (most, (double)-m.getKeyedCompressor().getGainReduction());
        }
        maxReduction.push_back (most);
    }
    EXPECT_LT (maxReduction[0], 1.5);
    EXPECT_GT (maxReduction[1], 10.0);
}

TEST (Control, GainReductionIsTheSumOfBothStages)
{
    ControlModule m;
    auto s = Settings{};
    s.chop = 100.0f;
    setUp (m, s);
    auto tone = sineBuffer (2000.0, 48000.0, 24064, 0.7f);
    runInBlocks (m, tone, 512);

    const float keyed = m.getKeyedCompressor().getGainReduction();
    const float limiting = m.getLimitingCompressor().getGainReduction();
    EXPECT_LT (keyed, 0.0f);
    EXPECT_LE (limiting, 0.0f);
    // Both readouts are in dB and zero or negative, so the combined reduction is a plain sum
    // rather than a product.
    EXPECT_FLOAT_EQ (m.getGainReduction(), keyed + limiting);
}

TEST (Control, GainReductionReadsThroughTheFadesOfThePowerSwitch)
{
    // The compressors keep working on the wet part while the section fades out and in (35 ms = 1680
    // samples); the readout shows what they do, and 0 only once the section is fully off.
    ControlModule m;
    auto s = Settings{};
    s.chop = 100.0f;
    // The extra 12 dB brings the 0.5 tone to about 2.0 at the compressors, so the reduction stays
    // well clear of the -3 dB mark used below.
    s.gainDb = 12.0f;
    setUp (m, s);
    auto warm = sineBuffer (1000.0, 48000.0, 24064, 0.5f);
    runInBlocks (m, warm, 512);
    ASSERT_LT (m.getGainReduction(), -3.0f);

    // Plays the tone in blocks of 256 and notes the readout after each one, giving a history
    // across a fade instead of a single end value.
    auto readoutsOver = [&m] (int blocks)
    {
        std::vector<float> readouts;
        for (int b = 0; b < blocks; ++b)
        {
            auto block = sineBuffer (1000.0, 48000.0, 256, 0.5f);
            runInBlocks (m, block, 256);
            readouts.push_back (m.getGainReduction());
        }
        return readouts;
    };

    m.setPower (false);
    const auto fadingOut = readoutsOver (6); // 1536 samples, all inside the fade
    for (size_t b = 0; b < fadingOut.size(); ++b)
        EXPECT_LT (fadingOut[b], -3.0f) << "fading out, block " << b;

    // Together with the six blocks before, this makes 2560 samples, beyond the 1680 of the fade.
    readoutsOver (4); // past the end of the fade
    EXPECT_EQ (m.getGainReduction(), 0.0f);

    m.setPower (true);
    const auto fadingIn = readoutsOver (6);
    for (size_t b = 2; b < fadingIn.size(); ++b) // the follower needs a moment to catch the loud signal
        EXPECT_LT (fadingIn[b], -3.0f) << "fading in, block " << b;
}

//==============================================================================
TEST (Control, PowerOffFadesToAnUntouchedSignal)
{
    ControlModule m;
    auto s = Settings{};
    s.chop = 100.0f;
    s.gainDb = 12.0f;
    setUp (m, s);
    auto warm = sineBuffer (1000.0, 48000.0, 24064, 0.5f);
    runInBlocks (m, warm, 512);
    ASSERT_LT (m.getGainReduction(), 0.0f);

    m.setPower (false);
    auto fade = sineBuffer (1000.0, 48000.0, 2048, 0.5f); // 35 ms = 1680 samples
    runInBlocks (m, fade, 512);

    auto input = noiseBuffer (4096, 0.9f);
    // Processing is in place, so a copy is sent through and the input kept for comparison.
    juce::AudioBuffer<float> output (input);
    runInBlocks (m, output, 512);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i)) << ch << " " << i;
    EXPECT_EQ (m.getGainReduction(), 0.0f);

    // The top effect switching the module on changes nothing while the power is off.
    m.setEnabled (true);
    juce::AudioBuffer<float> again (input);
    runInBlocks (m, again, 512);
    for (int i = 0; i < input.getNumSamples(); ++i)
        ASSERT_EQ (again.getSample (0, i), input.getSample (0, i)) << i;
}

TEST (Control, PowerBackOnRestoresTheSettings)
{
    ControlModule m;
    auto s = clean();
    s.chop = 100.0f;
    setUp (m, s);
    const double before = gainDb (m, 1000.0, 0.001f);
    m.setPower (false);
    auto fade = sineBuffer (1000.0, 48000.0, 4096, 0.001f);
    runInBlocks (m, fade, 512);
    m.setPower (true);
    // No separate wait for the fade-in is needed, as gainDb() discards half a second first.
    EXPECT_NEAR (gainDb (m, 1000.0, 0.001f), before, 0.01);
    // Pins the reference to the make-up expected at chop 100, so that two equally wrong readings
    // cannot pass.
    EXPECT_NEAR (before, 14.0, 0.1);
}

TEST (Control, TopEffectSwitchingOffLeavesAPoweredModuleOn)
{
    ControlModule m;
    setUp (m, clean());
    m.setEnabled (false); // ignored: the power flag is on
    EXPECT_TRUE (m.isEnabled());
    EXPECT_NEAR (gainDb (m, 50.0, 0.05f), butterworthDb (1, 4, 20.0, 50.0, 48000.0), 0.1);
}

//==============================================================================
TEST (Control, InputGainAppliesAtOnceAndFeedsTheMeters)
{
    ControlModule m;
    setUp (m, clean(), 48000.0, 2, 256);

    juce::AudioBuffer<float> block (2, 256);
    // Refills the block on each call, since process() overwrites it. With a constant signal the
    // expected meter value is simply the magnitude of the fill times the input gain.
    auto run = [&] (float left, float right)
    {
        juce::FloatVectorOperations::fill (block.getWritePointer (0), left, 256);
        juce::FloatVectorOperations::fill (block.getWritePointer (1), right, 256);
        float* ch[] = {block.getWritePointer (0), block.getWritePointer (1)};
        m.process (ch, 2, 256);
    };

    run (0.1f, -0.05f);
    EXPECT_FLOAT_EQ (m.getLevel (0), 0.1f);
    EXPECT_FLOAT_EQ (m.getLevel (1), 0.05f); // a negative-going signal reads by its magnitude

    // 6.0206 dB is a factor of 2.
    m.setInputGain (6.0206f);
    run (0.1f, -0.05f);
    EXPECT_NEAR (m.getLevel (0), 0.2f, 1e-5f); // no glide: the whole next block is doubled
    EXPECT_NEAR (m.getLevel (1), 0.1f, 1e-5f);

    // Must read as exactly 0: a plain conversion of -100 dB would still leave 1e-6 of the 0.1
    // input.
    m.setInputGain (-100.0f);
    run (0.1f, -0.05f);
    EXPECT_EQ (m.getLevel (0), 0.0f);
}

TEST (Control, MonoBlockReportsChannelZeroTwice)
{
    ControlModule m;
    setUp (m, clean(), 48000.0, 1, 256);
    juce::AudioBuffer<float> block (1, 256);
    juce::FloatVectorOperations::fill (block.getWritePointer (0), -0.25f, 256);
    float* ch[] = {block.getWritePointer (0)};
    m.process (ch, 1, 256);
    EXPECT_FLOAT_EQ (m.getLevel (0), 0.25f);
    // With one channel, the second meter must mirror the first rather than stay at zero.
    EXPECT_FLOAT_EQ (m.getLevel (1), 0.25f);
}

TEST (Control, DriveTypeSelectsTheUpperCrossover)
{
    ControlModule m;
    // The order matters: 3 and -1 are out of range and keep the value set by type 2 just before
    // them. The middle value is the geometric mean of the outer two, sqrt (2000 * 12000) =
    // 4898.98.
    const std::pair<int, float> cases[] = {
        {0, 2000.0f}, {1, 4898.98f}, {2, 12000.0f}, {3, 12000.0f}, {-1, 12000.0f}}; // out of range: unchanged
    for (auto [type, hz] : cases)
    {
        m.setDriveType (type);
        EXPECT_NEAR (m.getDistortion().getUpperCrossover(), hz, 0.05f) << "type " << type;
    }
}

TEST (Control, NonFiniteInputGivesFiniteOutputAndNothingLatches)
{
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    // The second module gets the same settings but no bad values, and serves as the reference at
    // the end.
    ControlModule m, fresh;
    setUp (m, Settings{});
    setUp (fresh, Settings{});

    auto tone = sineBuffer (1000.0, 48000.0, 24064, 0.5f);
    for (int i = 0; i < 3; ++i)
    {
        // The channels are hit at different samples, left at 1000, 1300 and 1600, right 100 later,
        // so each has to cope with bad input by itself.
        tone.setSample (0, 1000 + i * 300, bad[i]);
        tone.setSample (1, 1100 + i * 300, bad[i]);
    }
    runInBlocks (m, tone, 512);
    ASSERT_TRUE (allFinite (tone));
    EXPECT_TRUE (std::isfinite (m.getGainReduction()));

    // Bad values now arrive through the setters, which could spoil thresholds or filter
    // coefficients for good.
    m.setChop (std::numeric_limits<float>::quiet_NaN());
    m.setLoCut (std::numeric_limits<float>::infinity());
    auto clip = sineBuffer (1000.0, 48000.0, 24064, 0.5f);
    runInBlocks (m, clip, 512);
    ASSERT_TRUE (allFinite (clip));

    // A NaN left in some state, or a chop or lo cut changed by the bad settings, would show as a
    // gain different from the reference.
    EXPECT_NEAR (gainDb (m, 1000.0, 0.3f), gainDb (fresh, 1000.0, 0.3f), 0.05);
}

TEST (Control, StableAndBoundedAtCommonSampleRates)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        ControlModule m;
        auto s = Settings{};
        s.chop = 100.0f;
        setUp (m, s, rate);
        auto noise = noiseBuffer ((int)rate, 4.0f);
        runInBlocks (m, noise, 512);
        ASSERT_TRUE (allFinite (noise)) << rate;
        // Judged from the first sample, so the limiter has to hold the ceiling of -12 dB, about
        // 0.251, from a cold start.
        EXPECT_LE (peakFrom (noise, 0), std::pow (10.0, ceilingDb (100.0f) / 20.0) * (1.0 + 1e-5)) << rate;
    }
}

TEST (Control, SilentUntilItsParametersArrive)
{
    // Before the change handlers run, both gain stages are at 0.
    ControlModule m;
    m.prepare (48000.0, 2, 512);
    // A switched-off module passes its input through, so the power must be on for the silence to
    // come from the gain stages.
    m.setPower (true);
    auto tone = sineBuffer (1000.0, 48000.0, 4096, 0.5f);
    runInBlocks (m, tone, 512);
    EXPECT_EQ (peakFrom (tone, 0), 0.0f);
}
