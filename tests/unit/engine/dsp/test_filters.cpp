/*
 * Checks the frequency response, retuning, stability and channel handling of HighOrderFilter and
 * BiquadFilter by running real audio through them. Most tests set a filter's fields, prepare it,
 * and pass it to measureGainDb, which compares a sine's output level with butterworthDb or a fixed
 * figure. The two classes number their types differently: 0 and 1 select low-pass and high-pass in
 * HighOrderFilter, while BiquadFilter uses 3 for a high-pass and 12 and 13 for the low and high
 * shelves. Filter state carries over between measurements on one object, so each measurement
 * discards its first half second.
 */
#include "engine/dsp/BiquadFilter.h"
#include "engine/dsp/HighOrderFilter.h"
#include "support/ControlTestSignals.h"

#include <gtest/gtest.h>

using namespace controltest;

namespace
{
// Writes the public fields first and calls updateSections once at the end, so the redesign sees
// one consistent set of values. Tests call it both before prepare and on a filter that is already
// prepared.
void configure (HighOrderFilter& f, int type, int order, double hz)
{
    f.type = type;
    f.order = order;
    f.frequency = hz;
    f.updateSections();
}

/** Steady-state gain in dB of a prepared stage for a sine at probeHz (the first 0.5 s are let settle). */
double measureGainDb (quendrix::MixableEffectBase& stage, double probeHz, double sampleRate)
{
    // At 48 kHz this makes 24000 samples to discard and 24000 to measure. The discarded half also
    // hides the ringing of an earlier measurement and the fade after an order change. Only channel
    // 0 is read, and dividing by the input amplitude of 0.5 makes an unchanged tone 0 dB.
    const int settle = (int)(0.5 * sampleRate), window = (int)(0.5 * sampleRate);
    auto buffer = sineBuffer (probeHz, sampleRate, settle + window, 0.5f);
    runInBlocks (stage, buffer, 512);
    return toDb (toneAmplitude (buffer.getReadPointer (0), settle, window, probeHz, sampleRate) / 0.5);
}

/** The Butterworth magnitude in dB. The high-pass designs map the analogue response bilinearly (exact at the
    corner, steeper towards half the sample rate); the low-pass designs match the analogue response. */
double butterworthDb (int type, int order, double fc, double f, double sampleRate = 48000.0)
{
    // The ratio exceeds 1 on the attenuated side for either type and equals 1 at the corner, which
    // gives -3.01 dB for any order. Low-pass, order 4, corner 1000, probe 2000: ratio 2, 2^8 =
    // 256, about -24.1 dB. High-pass, order 4, corner 10000, probe 5000 at 48 kHz: the tangents
    // give about 2.26 rather than 2, so about -28.3 dB.
    const double ratio =
        type == 0 ? f / fc : std::tan (pi * fc / sampleRate) / std::tan (pi * f / sampleRate);
    return -10.0 * std::log10 (1.0 + std::pow (ratio, 2.0 * order));
}
} // namespace

// One probe of one design. The tolerance belongs to the case because a steep slope turns a tiny
// corner error into a large level error: at order 12, far down the slope, a corner 1% off shifts
// the level by about 1 dB.
struct CascadeCase
{
    const char* what;
    int type, order;
    double cornerHz, sampleRate, probeHz;
    double toleranceDb;
};

// GoogleTest finds this operator by argument-dependent lookup and uses it to name the parameter of
// a failing case; without it the struct would be printed as raw bytes.
std::ostream& operator<< (std::ostream& os, const CascadeCase& c)
{
    return os << c.what << " @" << c.probeHz << " Hz, fs " << c.sampleRate;
}

class CascadeResponse : public ::testing::TestWithParam<CascadeCase>
{
};

// The cascade follows the Butterworth magnitude: -3 dB at the corner and 6 dB per octave per order beyond it.
TEST_P (CascadeResponse, FollowsButterworthMagnitude)
{
    const auto c = GetParam();
    HighOrderFilter filter;
    configure (filter, c.type, c.order, c.cornerHz);
    filter.prepare (c.sampleRate, 2, 512);

    // The case's own sample rate has to be passed on, because the high-pass curve depends on it
    // and the default argument is 48 kHz.
    const double expected = butterworthDb (c.type, c.order, c.cornerHz, c.probeHz, c.sampleRate);
    EXPECT_NEAR (measureGainDb (filter, c.probeHz, c.sampleRate), expected, c.toleranceDb)
        << c.what << " probed at " << c.probeHz << " Hz, expected " << expected << " dB";
}

// Probes sit at the corner, one or two octaves into the stop band, and well inside the pass band.
// Where a low-pass corner of 20 kHz comes close to half the sample rate (44.1 and 48 kHz), only
// the pass band at 1 kHz is checked.
INSTANTIATE_TEST_SUITE_P (Filters, CascadeResponse,
                          ::testing::Values (
                              // lo cut: fourth-order high-pass
                              CascadeCase{"lo cut 20 Hz", 1, 4, 20.0, 48000.0, 20.0, 0.1},
                              CascadeCase{"lo cut 20 Hz", 1, 4, 20.0, 48000.0, 10.0, 0.3},
                              CascadeCase{"lo cut 20 Hz", 1, 4, 20.0, 48000.0, 1000.0, 0.05},
                              CascadeCase{"lo cut 1 kHz", 1, 4, 1000.0, 48000.0, 1000.0, 0.1},
                              CascadeCase{"lo cut 1 kHz", 1, 4, 1000.0, 48000.0, 500.0, 0.3},
                              CascadeCase{"lo cut 1 kHz", 1, 4, 1000.0, 48000.0, 250.0, 0.5},
                              CascadeCase{"lo cut 1 kHz", 1, 4, 1000.0, 48000.0, 4000.0, 0.05},
                              CascadeCase{"lo cut 1 kHz at 44.1 kHz", 1, 4, 1000.0, 44100.0, 500.0, 0.3},
                              CascadeCase{"lo cut 1 kHz at 96 kHz", 1, 4, 1000.0, 96000.0, 1000.0, 0.1},
                              CascadeCase{"lo cut 10 kHz", 1, 4, 10000.0, 48000.0, 5000.0, 0.5},
                              // hi cut: fourth-order low-pass
                              CascadeCase{"hi cut 1 kHz", 0, 4, 1000.0, 48000.0, 1000.0, 0.1},
                              CascadeCase{"hi cut 1 kHz", 0, 4, 1000.0, 48000.0, 2000.0, 0.3},
                              CascadeCase{"hi cut 1 kHz", 0, 4, 1000.0, 48000.0, 4000.0, 0.5},
                              CascadeCase{"hi cut 1 kHz", 0, 4, 1000.0, 48000.0, 250.0, 0.05},
                              CascadeCase{"hi cut 1 kHz at 44.1 kHz", 0, 4, 1000.0, 44100.0, 2000.0, 0.3},
                              CascadeCase{"hi cut 1 kHz at 96 kHz", 0, 4, 1000.0, 96000.0, 1000.0, 0.1},
                              CascadeCase{"hi cut 5 kHz", 0, 4, 5000.0, 48000.0, 5000.0, 0.2},
                              CascadeCase{"hi cut 20 kHz at 96 kHz", 0, 4, 20000.0, 96000.0, 20000.0, 0.3},
                              CascadeCase{"hi cut 20 kHz at 96 kHz", 0, 4, 20000.0, 96000.0, 1000.0, 0.05},
                              CascadeCase{"hi cut 20 kHz at 48 kHz", 0, 4, 20000.0, 48000.0, 1000.0, 0.05},
                              CascadeCase{"hi cut 20 kHz at 44.1 kHz", 0, 4, 20000.0, 44100.0, 1000.0, 0.05},
                              // first-order sections: the key high-pass and the crossover low-pass
                              CascadeCase{"key high-pass 400 Hz", 1, 1, 400.0, 48000.0, 400.0, 0.1},
                              CascadeCase{"key high-pass 400 Hz", 1, 1, 400.0, 48000.0, 100.0, 0.2},
                              CascadeCase{"key high-pass 400 Hz", 1, 1, 400.0, 48000.0, 4000.0, 0.05},
                              CascadeCase{"first-order low-pass 600 Hz", 0, 1, 600.0, 48000.0, 600.0, 0.1},
                              CascadeCase{"first-order low-pass 600 Hz", 0, 1, 600.0, 48000.0, 2400.0, 0.2},
                              // odd and high orders
                              CascadeCase{"third-order low-pass", 0, 3, 1000.0, 48000.0, 2000.0, 0.3},
                              CascadeCase{"third-order high-pass", 1, 3, 1000.0, 48000.0, 500.0, 0.3},
                              CascadeCase{"twelfth-order high-pass", 1, 12, 1000.0, 48000.0, 1000.0, 0.2},
                              CascadeCase{"twelfth-order high-pass", 1, 12, 1000.0, 48000.0, 700.0, 1.0},
                              CascadeCase{"twelfth-order low-pass", 0, 12, 1000.0, 48000.0, 1400.0, 1.0},
                              CascadeCase{"second-order low-pass", 0, 2, 3000.0, 48000.0, 6000.0, 0.3}));

// Uses a constant input instead of a sine, so the gain at 0 Hz can be read straight from one
// sample. After a second the start-up transient of a 2 kHz low-pass has died out, and the last
// sample must equal the input level.
TEST (Filters, SecondOrderLowPassHasUnityGainAtDc)
{
    HighOrderFilter filter;
    configure (filter, 0, 2, 2000.0);
    filter.prepare (48000.0, 1, 256);

    juce::AudioBuffer<float> buffer (1, 48000);
    buffer.clear();
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.5f, buffer.getNumSamples());
    runInBlocks (filter, buffer, 256);
    EXPECT_NEAR (buffer.getSample (0, 47999), 0.5f, 1e-5f);
}

TEST (Filters, ChangingTheCornerRetunesTheCascade)
{
    HighOrderFilter filter;
    configure (filter, 1, 4, 20.0);
    filter.prepare (48000.0, 2, 512);
    EXPECT_NEAR (measureGainDb (filter, 500.0, 48000.0), 0.0, 0.05);

    // Retunes without a second prepare. Assigning the field is followed by updateSections, as in
    // configure. The same 500 Hz tone that passed at 0 dB with the corner at 20 Hz must now sit
    // one octave below it, at about -24.1 dB.
    filter.frequency = 1000.0;
    filter.updateSections();
    EXPECT_NEAR (measureGainDb (filter, 500.0, 48000.0), butterworthDb (1, 4, 1000.0, 500.0), 0.3);
}

TEST (Filters, ARetunedCascadeIsTheCascadeDesignedAtItsLastSetting)
{
    // Every section is redesigned for the last type and corner, whatever it was designed for before.
    HighOrderFilter direct, retuned;
    // Both filters are prepared before they are configured, so every design step here acts on a
    // prepared filter at 48 kHz. No audio runs until the last setting is in place, so the delay
    // states cannot differ and any mismatch comes from leftover coefficients.
    direct.prepare (48000.0, 2, 512);
    retuned.prepare (48000.0, 2, 512);
    configure (direct, 0, 5, 1234.0);
    configure (retuned, 0, 5, 200.0);
    configure (retuned, 1, 5, 1234.0);
    configure (retuned, 0, 5, 1234.0); // the type alone changes

    // The copy gives both filters identical noise. Samples are then compared for exact equality,
    // because the same final design must yield the same coefficients and not merely similar ones.
    auto a = noiseBuffer (4096, 1.0f);
    auto b = a;
    runInBlocks (direct, a, 512);
    runInBlocks (retuned, b, 512);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "channel " << ch << ", sample " << i;
}

TEST (Filters, LoweringTheOrderLeavesTheSpareSectionsTransparent)
{
    HighOrderFilter filter;
    configure (filter, 0, 12, 1000.0);
    filter.prepare (48000.0, 2, 512);
    // Order 2 at twice the corner means a ratio of 2 and 2^4 = 16, so about -12.3 dB is expected.
    // If the sections of the order 12 design kept acting, the level would be near -72 dB.
    filter.order = 2;
    filter.updateSections();
    // The sections switched off fade to dry over 35 ms; after that only one second-order section acts.
    EXPECT_NEAR (measureGainDb (filter, 2000.0, 48000.0), butterworthDb (0, 2, 1000.0, 2000.0), 0.3);
}

// A probe of a shelf whose corner is fixed at 1 kHz by the test. Type 12 applies its gain below
// the corner and type 13 above it.
struct ShelfCase
{
    int type;
    float gainDb;
    double probeHz, expectedDb;
};

std::ostream& operator<< (std::ostream& os, const ShelfCase& c)
{
    return os << "type " << c.type << " " << c.gainDb << " dB @" << c.probeHz << " Hz";
}

class ShelfResponse : public ::testing::TestWithParam<ShelfCase>
{
};

// Sets everything before prepare, so the shelf starts at its final setting. The 0.4 dB tolerance
// allows for probes that lie at a finite distance from the corner, where the shelf has not quite
// reached its plateau.
TEST_P (ShelfResponse, LiftsOrCutsItsSideOfTheCorner)
{
    const auto c = GetParam();
    BiquadFilter shelf;
    shelf.type = c.type;
    shelf.setFrequency (1000.0f);
    shelf.setQ (0.5);
    shelf.setGain (c.gainDb);
    shelf.prepare (48000.0, 2, 512);
    EXPECT_NEAR (measureGainDb (shelf, c.probeHz, 48000.0), c.expectedDb, 0.4)
        << "type " << c.type << " gain " << c.gainDb << " at " << c.probeHz << " Hz";
}

// Each shelf is probed on its plateau, on the side it must leave alone, and at the corner, where
// half the gain in dB applies: 4.5 for +9 and -4.5 for -9.
INSTANTIATE_TEST_SUITE_P (
    Filters, ShelfResponse,
    ::testing::Values (ShelfCase{12, 9.0f, 30.0, 9.0}, ShelfCase{12, 9.0f, 16000.0, 0.0},
                       ShelfCase{12, -9.0f, 30.0, -9.0}, ShelfCase{12, 9.0f, 1000.0, 4.5},
                       ShelfCase{13, 9.0f, 16000.0, 9.0}, ShelfCase{13, 9.0f, 30.0, 0.0},
                       ShelfCase{13, -9.0f, 16000.0, -9.0}, ShelfCase{13, -9.0f, 1000.0, -4.5}));

TEST (Filters, FlatShelvesPassTheSignalBitExact)
{
    for (int type : {12, 13})
    {
        BiquadFilter shelf;
        shelf.type = type;
        shelf.setFrequency (1000.0f);
        shelf.setQ (0.5);
        shelf.setGain (0.0f);
        shelf.prepare (48000.0, 2, 256);

        // The untouched input is kept beside the processed copy. Equality is exact and starts at
        // sample 0, so a shelf at 0 dB may add neither rounding noise nor a start-up fade that
        // alters the signal.
        auto input = noiseBuffer (4096, 0.8f);
        juce::AudioBuffer<float> output (input);
        runInBlocks (shelf, output, 256);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i))
                    << "type " << type << " at " << i;
    }
}

TEST (Filters, SecondOrderHighPassSection)
{
    BiquadFilter highPass;
    highPass.type = 3;
    highPass.setFrequency (200.0f);
    // A Q of about 1/sqrt(2) makes a single second-order section a Butterworth filter, hence -3.01
    // dB at the corner. That also lets butterworthDb supply the value at 50 Hz: ratio about 4, 4^4
    // = 256, about -24.1 dB. Its type argument is 1, by its own numbering, although the filter's
    // type is 3.
    highPass.setQ (0.707);
    highPass.prepare (48000.0, 2, 512);
    EXPECT_NEAR (measureGainDb (highPass, 200.0, 48000.0), -3.01, 0.1);
    EXPECT_NEAR (measureGainDb (highPass, 50.0, 48000.0), butterworthDb (1, 2, 200.0, 50.0), 0.3);
    EXPECT_NEAR (measureGainDb (highPass, 2000.0, 48000.0), 0.0, 0.05);
}

// Carries no expected level or tolerance, since the limits in the test depend only on the type.
struct StabilityCase
{
    const char* what;
    int type, order;
    double cornerHz, sampleRate;
};

std::ostream& operator<< (std::ostream& os, const StabilityCase& c)
{
    return os << c.what;
}

class DesignStability : public ::testing::TestWithParam<StabilityCase>
{
};

// Corners at or above half the sample rate must still give a bounded, useful filter.
TEST_P (DesignStability, StaysBoundedAndPassesItsBand)
{
    const auto c = GetParam();
    HighOrderFilter filter;
    configure (filter, c.type, c.order, c.cornerHz);
    filter.prepare (c.sampleRate, 2, 512);

    // Two seconds of noise excite the whole band, and the peak is taken from sample 0 so that the
    // start-up transient counts too. The finite check is an ASSERT: it ends the case before a gain
    // is measured on a filter that has broken down.
    auto noise = noiseBuffer ((int)c.sampleRate * 2, 1.0f);
    runInBlocks (filter, noise, 512);
    ASSERT_TRUE (allFinite (noise)) << c.what;
    EXPECT_LT (peakFrom (noise, 0), 4.0f) << c.what;

    // A low-pass above the band keeps 1 kHz; a high-pass there removes it.
    const double gain = measureGainDb (filter, 1000.0, c.sampleRate);
    // The -40 dB limit is demanding for the first-order case: an analogue 30 kHz high-pass would
    // take only about 29.5 dB off 1 kHz. By the bilinear formula in butterworthDb at 44.1 kHz,
    // passing needs an effective corner above roughly 20.1 kHz.
    if (c.type == 0)
        EXPECT_NEAR (gain, 0.0, 0.1) << c.what;
    else
        EXPECT_LT (gain, -40.0) << c.what;
}

// Half the sample rate is 11025 Hz in the first case and 16000 Hz in the second, so 20 kHz lies
// above it. At 44.1 kHz and higher the 20 kHz corner is below the limit, while 30 and 40 kHz are
// beyond it again.
INSTANTIATE_TEST_SUITE_P (
    Filters, DesignStability,
    ::testing::Values (StabilityCase{"hi cut 20 kHz at 22.05 kHz", 0, 4, 20000.0, 22050.0},
                       StabilityCase{"hi cut 20 kHz at 32 kHz", 0, 4, 20000.0, 32000.0},
                       StabilityCase{"hi cut 20 kHz at 44.1 kHz", 0, 4, 20000.0, 44100.0},
                       StabilityCase{"hi cut 20 kHz at 48 kHz", 0, 4, 20000.0, 48000.0},
                       StabilityCase{"hi cut 20 kHz at 96 kHz", 0, 4, 20000.0, 96000.0},
                       StabilityCase{"first-order low-pass 30 kHz at 44.1 kHz", 0, 1, 30000.0, 44100.0},
                       StabilityCase{"twelfth-order low-pass 40 kHz at 44.1 kHz", 0, 12, 40000.0, 44100.0},
                       StabilityCase{"lo cut 20 kHz at 22.05 kHz", 1, 4, 20000.0, 22050.0},
                       StabilityCase{"lo cut 20 kHz at 44.1 kHz", 1, 4, 20000.0, 44100.0},
                       StabilityCase{"first-order high-pass 30 kHz at 44.1 kHz", 1, 1, 30000.0, 44100.0}));

// Here 30 kHz exceeds the 22.05 kHz limit. A 9 dB lift is a factor of about 2.8, so a peak limit
// of 10 leaves room for the noise to add up. The peak is taken over the second of the two seconds,
// the finite check over both.
TEST (Filters, ShelvesAboveHalfTheSampleRateStayBounded)
{
    for (int type : {12, 13})
    {
        BiquadFilter shelf;
        shelf.type = type;
        shelf.setFrequency (30000.0f);
        shelf.setQ (0.5);
        shelf.setGain (9.0f);
        shelf.prepare (44100.0, 2, 512);
        auto noise = noiseBuffer (88200, 1.0f);
        runInBlocks (shelf, noise, 512);
        ASSERT_TRUE (allFinite (noise)) << "type " << type;
        EXPECT_LT (peakFrom (noise, 44100), 10.0f) << "type " << type;
    }
}

TEST (Filters, NonFiniteSamplesDoNotLatch)
{
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()})
    {
        HighOrderFilter filter;
        configure (filter, 0, 4, 5000.0);
        filter.prepare (48000.0, 2, 512);

        auto buffer = sineBuffer (1000.0, 48000.0, 48000, 0.5f);
        // The bad values land a quarter of a second in, one sample apart on the two channels but
        // within the same 512-sample block. In a recursive filter a stored NaN would feed itself
        // forever, so the tone must be back within 1% from sample 24000 on, and no output sample
        // may be non-finite.
        buffer.setSample (0, 12000, bad);
        buffer.setSample (1, 12001, bad);
        runInBlocks (filter, buffer, 512);

        ASSERT_TRUE (allFinite (buffer)) << bad;
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (toneAmplitude (buffer.getReadPointer (ch), 24000, 24000, 1000.0, 48000.0), 0.5,
                         0.005)
                << bad << " channel " << ch;
    }
}

TEST (Filters, PerSampleDriverMatchesBlockDriver)
{
    HighOrderFilter blockFilter, sampleFilter;
    for (auto* f : {&blockFilter, &sampleFilter})
    {
        configure (*f, 0, 5, 3000.0);
        f->prepare (48000.0, 2, 256);
    }

    auto block = noiseBuffer (9600, 0.5f);
    juce::AudioBuffer<float> perSample (block);
    runInBlocks (blockFilter, block, 256);
    // Channels alternate within each sample frame, and the channel index selects whose state is
    // advanced. A separate filter object is used because the block run has already moved the other
    // one's state. The match is to 1e-6, not bit-exact.
    for (int i = 0; i < perSample.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            perSample.setSample (ch, i, sampleFilter.processMixedSample (perSample.getSample (ch, i), ch));

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < block.getNumSamples(); ++i)
            ASSERT_NEAR (perSample.getSample (ch, i), block.getSample (ch, i), 1e-6f)
                << "channel " << ch << " at " << i;
}

TEST (Filters, ChannelsAreFilteredIndependently)
{
    HighOrderFilter filter;
    configure (filter, 0, 4, 1000.0);
    filter.prepare (48000.0, 2, 512);

    // Puts a different tone on each channel so that mixed-up states would show. With the corner at
    // 1 kHz, 250 Hz on the left passes at about 0 dB, while 4 kHz on the right has a ratio of 4,
    // and 4^8 = 65536 gives about -48 dB, under the -45 limit.
    juce::AudioBuffer<float> buffer (2, 48000);
    auto low = sineBuffer (250.0, 48000.0, 48000, 0.5f, 1);
    auto high = sineBuffer (4000.0, 48000.0, 48000, 0.5f, 1);
    buffer.copyFrom (0, 0, low, 0, 0, 48000);
    buffer.copyFrom (1, 0, high, 0, 0, 48000);
    runInBlocks (filter, buffer, 512);

    EXPECT_NEAR (toDb (toneAmplitude (buffer.getReadPointer (0), 24000, 24000, 250.0, 48000.0) / 0.5), 0.0,
                 0.05);
    EXPECT_LT (toDb (toneAmplitude (buffer.getReadPointer (1), 24000, 24000, 4000.0, 48000.0) / 0.5), -45.0);
}
