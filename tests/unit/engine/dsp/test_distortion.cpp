#include "engine/dsp/TarvolyDistortion.h"
#include "support/ControlTestSignals.h"

#include <gtest/gtest.h>

using namespace controltest;

namespace
{
constexpr double sr = 48000.0;

void setUp (TarvolyDistortion& d, float drive, float position, double sampleRate = sr)
{
    d.setDrive (drive);
    d.setCrossoverPosition (position);
    d.prepare (sampleRate, 2, 512);
}

/** Level in dB (re the input amplitude) of the component at hz after the stage settles. */
double gainDb (TarvolyDistortion& d, double hz, float amplitude, double sampleRate = sr)
{
    const int settle = (int)(0.3 * sampleRate), window = (int)(0.3 * sampleRate);
    auto buffer = sineBuffer (hz, sampleRate, settle + window, amplitude);
    runInBlocks (d, buffer, 512);
    return toDb (toneAmplitude (buffer.getReadPointer (0), settle, window, hz, sampleRate) / amplitude);
}

/** First-order low-pass magnitude in dB. */
double lowPassDb (double f, double fc)
{
    return -10.0 * std::log10 (1.0 + (f / fc) * (f / fc));
}
} // namespace

struct DriveCase
{
    float drivePercent;
    double relativeGainDb; // small-signal wet gain relative to drive 0 %
};

std::ostream& operator<< (std::ostream& os, const DriveCase& c)
{
    return os << "drive " << c.drivePercent << " %";
}

class DriveLaw : public ::testing::TestWithParam<DriveCase>
{
};

// Small signals see the clipper's slope: the drive in dB (0 to 60), the normalisation by tanh(drive) and the
// make-up of -12 x sqrt(drive) dB.
TEST_P (DriveLaw, SmallSignalGainFollowsDriveAndMakeUp)
{
    const auto c = GetParam();
    TarvolyDistortion reference, driven;
    setUp (reference, 0.0f, 100.0f);
    setUp (driven, c.drivePercent, 100.0f);
    const float amplitude = 1e-5f;
    const double delta = gainDb (driven, 3000.0, amplitude) - gainDb (reference, 3000.0, amplitude);
    EXPECT_NEAR (delta, c.relativeGainDb, 0.1);
}

INSTANTIATE_TEST_SUITE_P (Distortion, DriveLaw,
                          ::testing::Values (DriveCase{0.0f, 0.0},
                                             // 15 dB in, tanh(5.62) = 1 where drive 0 % divides by
                                             // tanh(1) (-2.37 dB), -6 dB make-up
                                             DriveCase{25.0f, 15.0 - 2.373 - 6.0},
                                             DriveCase{50.0f, 30.0 - 2.373 - 8.485},
                                             DriveCase{100.0f, 60.0 - 2.373 - 12.0}));

TEST (Distortion, SmallSignalGainAtZeroDrive)
{
    // At 0 % the clipper runs at gain 1: slope 1.4759 / tanh(1) = 1.938, the second shaper 0.738; the two
    // crossovers take off about 0.34 dB (600 Hz) and 0.53 dB (12 kHz) at 3 kHz.
    TarvolyDistortion d;
    setUp (d, 0.0f, 100.0f);
    const double expected = toDb (1.4759 / std::tanh (1.0) * 1.4759 * 0.5) + 2 * lowPassDb (600.0, 3000.0) +
                            2 * lowPassDb (3000.0, 12000.0);
    EXPECT_NEAR (gainDb (d, 3000.0, 1e-4f), expected, 0.15);
}

TEST (Distortion, FullDriveSaturates)
{
    // At 100 % a sample of 0.01 already leaves the clipper at full scale, so louder input gives no louder
    // output (and no silence either: the curve must not overflow however loud the input).
    std::vector<double> levels;
    for (float amplitude : {0.05f, 0.2f, 1.0f, 1e4f, 1e30f})
    {
        TarvolyDistortion d;
        setUp (d, 100.0f, 100.0f);
        auto buffer = sineBuffer (3000.0, sr, 28800, amplitude);
        runInBlocks (d, buffer, 512);
        levels.push_back (toDb (toneAmplitude (buffer.getReadPointer (0), 14400, 14400, 3000.0, sr)));
    }
    for (size_t i = 1; i < levels.size(); ++i)
        EXPECT_NEAR (levels[i], levels[0], 0.3) << "input " << i;
}

TEST (Distortion, WetPathInvertsPolarity)
{
    TarvolyDistortion d;
    setUp (d, 0.0f, 100.0f);
    auto input = sineBuffer (3000.0, sr, 24000, 0.01f);
    juce::AudioBuffer<float> output (input);
    runInBlocks (d, output, 512);

    double xy = 0, xx = 0, yy = 0;
    for (int i = 12000; i < 24000; ++i)
    {
        const double x = input.getSample (0, i), y = output.getSample (0, i);
        xy += x * y, xx += x * x, yy += y * y;
    }
    EXPECT_LT (xy / std::sqrt (xx * yy), -0.85);
}

TEST (Distortion, WetPathRemovesLowFrequencies)
{
    TarvolyDistortion d;
    setUp (d, 0.0f, 50.0f);
    EXPECT_LT (gainDb (d, 100.0, 0.5f), -25.0);
    EXPECT_GT (gainDb (d, 3000.0, 0.01f), 0.0);
}

struct TypeCase
{
    float position;
    double crossoverHz;
    double probeHz;
    double toleranceDb;
};

std::ostream& operator<< (std::ostream& os, const TypeCase& c)
{
    return os << "position " << c.position << " probed at " << c.probeHz;
}

class DriveType : public ::testing::TestWithParam<TypeCase>
{
};

// The drive type moves the upper crossover: 2 kHz, 4899 Hz or 12 kHz. The wet path keeps the band below it
// through two first-order low-passes, so relative to the 12 kHz position it loses 6 dB at its crossover.
TEST_P (DriveType, MovesTheUpperCrossover)
{
    const auto c = GetParam();
    TarvolyDistortion d, widest;
    setUp (d, 0.0f, c.position);
    setUp (widest, 0.0f, 100.0f);
    EXPECT_NEAR (d.getUpperCrossover(), c.crossoverHz, 0.05);

    const float amplitude = 1e-4f;
    const double delta = gainDb (d, c.probeHz, amplitude) - gainDb (widest, c.probeHz, amplitude);
    const double expected = 2 * (lowPassDb (c.probeHz, c.crossoverHz) - lowPassDb (c.probeHz, 12000.0));
    EXPECT_NEAR (delta, expected, c.toleranceDb);
}

INSTANTIATE_TEST_SUITE_P (Distortion, DriveType,
                          ::testing::Values (TypeCase{0.0f, 2000.0, 1000.0, 0.2},
                                             TypeCase{0.0f, 2000.0, 2000.0, 0.2},
                                             TypeCase{0.0f, 2000.0, 4000.0, 0.3},
                                             TypeCase{50.0f, 4898.98, 2000.0, 0.2},
                                             TypeCase{50.0f, 4898.98, 4899.0, 0.3},
                                             // the matched low-pass falls a little faster than the analogue
                                             // one towards half the sample rate
                                             TypeCase{50.0f, 4898.98, 9000.0, 0.8}));

struct DryCase
{
    double hz, sampleRate;
};

std::ostream& operator<< (std::ostream& os, const DryCase& c)
{
    return os << c.hz << " Hz at " << c.sampleRate;
}

class DryPath : public ::testing::TestWithParam<DryCase>
{
};

// With the mix at 0 the stage passes its dry path: the crossovers split and sum again, changing the phase
// but (nearly) not the level.
TEST_P (DryPath, KeepsTheLevel)
{
    const auto c = GetParam();
    TarvolyDistortion d;
    setUp (d, 100.0f, 0.0f, c.sampleRate);
    d.setMix (0.0);
    EXPECT_NEAR (gainDb (d, c.hz, 0.5f, c.sampleRate), 0.0, 0.1);
}

INSTANTIATE_TEST_SUITE_P (Distortion, DryPath,
                          ::testing::Values (DryCase{100.0, 48000.0}, DryCase{600.0, 48000.0},
                                             DryCase{2000.0, 48000.0}, DryCase{5000.0, 48000.0},
                                             DryCase{15000.0, 48000.0}, DryCase{100.0, 44100.0},
                                             DryCase{2000.0, 96000.0}));

TEST (Distortion, LoudAndNonFiniteInputGivesFiniteOutput)
{
    // Written with exponentials the curve overflows above about +8 dBFS at full drive.
    for (float drive : {0.0f, 100.0f})
    {
        TarvolyDistortion d;
        setUp (d, drive, 100.0f);
        auto buffer = sineBuffer (3000.0, sr, 9600, 100.0f);
        buffer.setSample (0, 100, 1e30f);
        buffer.setSample (1, 200, -std::numeric_limits<float>::max());
        buffer.setSample (0, 300, std::numeric_limits<float>::quiet_NaN());
        buffer.setSample (1, 400, std::numeric_limits<float>::infinity());
        runInBlocks (d, buffer, 512);
        ASSERT_TRUE (allFinite (buffer)) << "drive " << drive;

        // Nothing latched: a quiet tone afterwards comes through as usual.
        TarvolyDistortion fresh;
        setUp (fresh, drive, 100.0f);
        EXPECT_NEAR (gainDb (d, 3000.0, 1e-4f), gainDb (fresh, 3000.0, 1e-4f), 0.05) << "drive " << drive;
    }
}

TEST (Distortion, StableAtCommonSampleRates)
{
    for (double rate : {44100.0, 96000.0})
    {
        TarvolyDistortion d;
        setUp (d, 50.0f, 100.0f, rate);
        d.setMix (50.0);
        auto noise = noiseBuffer ((int)rate, 1.0f);
        runInBlocks (d, noise, 512);
        ASSERT_TRUE (allFinite (noise)) << rate;
        EXPECT_LT (peakFrom (noise, 0), 3.0f) << rate;
    }
}

TEST (Distortion, MakeUpStaysSilentUntilDriveIsSet)
{
    TarvolyDistortion d;
    d.prepare (sr, 2, 512);
    auto buffer = sineBuffer (3000.0, sr, 4800, 0.5f);
    runInBlocks (d, buffer, 512);
    EXPECT_EQ (peakFrom (buffer, 0), 0.0f);
}

// The dry path is the two crossovers' split-and-sum of the input, whichever paths ran before: here the stage
// blends from its prepare on (while the spare filter sections still fade in and out), then fades to dry and
// runs the dry path alone. Its output is that of two splitters that saw every block.
TEST (Distortion, DryPathStaysTheCrossoverSumWhenTheWetPathStops)
{
    constexpr int block = 128;
    TarvolyDistortion d;
    d.setDrive (80.0f);
    d.setCrossoverPosition (50.0f);
    d.prepare (sr, 2, block);
    d.setMix (30.0);

    BandSplitter input, output;
    input.setCrossover (600.0f);
    output.setCrossover (d.getUpperCrossover());
    for (auto* splitter : {&input, &output})
        splitter->prepare ({sr, (juce::uint32)block, 2});

    const auto allPass = [] (BandSplitter& splitter, juce::AudioBuffer<float>& signal)
    {
        juce::AudioBuffer<float> high (signal);
        splitter.applyHighBand (high.getArrayOfWritePointers(), 2, block);
        splitter.applyLowBand (signal.getArrayOfWritePointers(), 2, block);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                signal.setSample (ch, i, signal.getSample (ch, i) + -high.getSample (ch, i));
    };

    auto noise = noiseBuffer (block * 120, 0.5f);
    for (int b = 0; b < 120; ++b)
    {
        if (b == 40)
            d.setMix (0.0); // fades to dry over 35 ms (14 blocks), then runs the dry path only
        juce::AudioBuffer<float> in (2, block), expected (2, block);
        for (int ch = 0; ch < 2; ++ch)
            in.copyFrom (ch, 0, noise, ch, b * block, block);
        expected.makeCopyOf (in);
        allPass (input, expected);
        allPass (output, expected);

        d.process (in.getArrayOfWritePointers(), 2, block);
        if (b < 60)
            continue;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                ASSERT_EQ (in.getSample (ch, i), expected.getSample (ch, i))
                    << "block " << b << ", channel " << ch;
    }
}
