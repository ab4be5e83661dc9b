/*
 * Checks a bank of ten synthetic reverb responses per sample rate: their lengths, their exact
 * samples, how level and tone change over time, and how banks are shared. slowlyBuiltEntry makes
 * the reference for the exact comparison from noise, a fade-in, a decay and a swept filter; the
 * other sound tests measure windows of finished entries. Where a test needs a build of its own it
 * constructs a bank directly, while forSampleRate hands out one shared bank per rate.
 */
#include "support/StageRig.h"

#include "engine/dsp/HighOrderFilter.h"
#include "engine/convolution/ImpulseResponseBank.h"
#include "engine/stage/NoiseSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace stagerig;

namespace
{
/** The reverb response built step by step, one whole filter re-tune per sample: the slow, plain way that the
    bank must reproduce sample for sample. */
juce::AudioBuffer<float> slowlyBuiltEntry (double sr, int k)
{
    // Steps of 0.5 are exact in float, so the repeated addition brings no rounding. At 8000 Hz
    // entry 0 has 4000 samples and entry 9 has 40000; the cast drops a fraction of a sample.
    auto lengthOf = [sr] (int index)
    {
        float seconds = 0.5f;
        for (int i = 0; i < index; ++i)
            seconds += 0.5f;
        return (int)((double)seconds * sr);
    };

    const int n9 = lengthOf (9);
    const int n = lengthOf (k);
    const int fade = (int)(sr * 0.02);

    // The noise of the longest response, with its fade-in.
    juce::AudioBuffer<float> longest (2, n9);
    NoiseSource source;
    source.reset();
    // Set after reset, so that this value stands whatever reset leaves there.
    source.seed = 0;
    // Channel 1 goes on in the noise where channel 0 stopped after n9 samples. The full length
    // must therefore be drawn for every k: drawing only n samples would give channel 1 different
    // noise in each entry.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n9; ++i)
            longest.setSample (ch, i, source.next() * 0.5f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < fade; ++i)
        {
            // Rises in a straight line from -100 dB to 0 dB over 20 ms. The first sample lands
            // exactly on -100, which counts as silence and gives a gain of 0. The mix of float and
            // double here and below is part of the result, as the comparison is bit for bit.
            const float level = (float)i / (float)(fade - 1) * 100.0f - 100.0f;
            longest.setSample (ch, i,
                               longest.getSample (ch, i) *
                                   (level > -100.0f ? std::pow (10.0f, level * 0.05f) : 0.0f));
        }

    // Its start, decayed.
    juce::AudioBuffer<float> entry (2, n);
    for (int ch = 0; ch < 2; ++ch)
        for (int j = 0; j < n; ++j)
        {
            // Falls from -6 dB at the first sample to -100 dB at the last, where the gain becomes
            // exactly 0.
            const float level = -6.0f - 94.0f * ((float)j / (float)(n - 1));
            entry.setSample (ch, j,
                             longest.getSample (ch, j) *
                                 (level > -100.0f ? std::pow (10.0f, level * 0.05f) : 0.0f));
        }

    // The darkening sweep, re-tuning the whole filter whenever the corner moves.
    HighOrderFilter filter;
    filter.type = 0;
    filter.order = 1;
    filter.frequency = 10000.0;
    filter.setMix (100.0);
    filter.prepare (sr, 2, 4096);
    for (int j = 0; j < n; ++j)
    {
        // The exponent runs from 0 to 3, so the corner falls three octaves, from 10000 Hz to 1250
        // Hz. Both channels are filtered inside the sample loop because they share the one corner
        // frequency.
        const float exponent = (float)j / (float)(n - 1) * 3.0f;
        const auto hz = (float)(10000.0 / std::pow (2.0, (double)exponent));
        if ((double)hz != filter.frequency)
        {
            filter.frequency = (double)hz;
            filter.updateSections();
        }
        for (int ch = 0; ch < 2; ++ch)
            entry.setSample (ch, j, filter.processMixedSample (entry.getSample (ch, j), ch));
    }

    // Equals 0.5 / (k + 1) apart from rounding: 0.5 for entry 0 and 0.05 for entry 9.
    entry.applyGain ((float)lengthOf (0) / (float)n * 0.5f);
    return entry;
}

Signal channelOf (const juce::AudioBuffer<float>& b, int ch)
{
    return Signal (b.getReadPointer (ch), b.getReadPointer (ch) + b.getNumSamples());
}
} // namespace

TEST (ImpulseResponseBank, EntryLengthsAreHalfSecondSteps)
{
    struct Case
    {
        double rate;
        int firstLength, lastLength;
    };
    const Case cases[] = {{44100.0, 22050, 220500}, {48000.0, 24000, 240000}, {96000.0, 48000, 480000}};

    for (const auto& c : cases)
    {
        const auto bank = ImpulseResponseBank::forSampleRate (c.rate);
        ASSERT_NE (bank, nullptr);
        EXPECT_EQ (bank->getEntry (0).getNumSamples(), c.firstLength) << c.rate;
        EXPECT_EQ (bank->getEntry (9).getNumSamples(), c.lastLength) << c.rate;

        for (int k = 0; k < ImpulseResponseBank::numEntries; ++k)
        {
            const auto& entry = bank->getEntry (k);
            EXPECT_EQ (entry.getNumChannels(), 2);
            EXPECT_EQ (entry.getNumSamples(), (int)((k + 1) * 0.5 * c.rate)) << c.rate << " Hz, entry " << k;
        }
        // Indices just outside 0 to 9 must give an empty buffer, not a neighbouring entry.
        EXPECT_EQ (bank->getEntry (-1).getNumSamples(), 0);
        EXPECT_EQ (bank->getEntry (10).getNumSamples(), 0);
    }
}

TEST (ImpulseResponseBank, MatchesTheSlowStepByStepBuildSampleForSample)
{
    struct Case
    {
        double rate;
        std::vector<int> entries;
    };
    // Every entry at a low rate; the shorter entries at real rates, where the corner never reaches the
    // filter's upper limit.
    const Case cases[] = {{8000.0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}, {44100.0, {0}}, {48000.0, {0, 1}}};

    for (const auto& c : cases)
    {
        // At 8000 Hz the sweep starts above half the sample rate and drops below 4000 Hz only
        // after about 44 percent of the entry, so this rate also covers the part where the filter
        // has to limit its corner.
        const ImpulseResponseBank bank (c.rate);
        for (int k : c.entries)
        {
            const auto expected = slowlyBuiltEntry (c.rate, k);
            const auto& actual = bank.getEntry (k);
            ASSERT_EQ (actual.getNumSamples(), expected.getNumSamples());

            for (int ch = 0; ch < 2; ++ch)
            {
                // -1 means no difference. The search stops at the first one, so a failure names a
                // single sample. memcmp compares bits, so even 0.0 against -0.0 counts as
                // different.
                int firstDifference = -1;
                for (int j = 0; j < expected.getNumSamples() && firstDifference < 0; ++j)
                    if (std::memcmp (actual.getReadPointer (ch) + j, expected.getReadPointer (ch) + j,
                                     sizeof (float)) != 0)
                        firstDifference = j;
                EXPECT_EQ (firstDifference, -1) << c.rate << " Hz, entry " << k << ", channel " << ch;
            }
        }
    }
}

TEST (ImpulseResponseBank, StartsFromSilenceAndDecaysInAStraightLineInDecibels)
{
    const double sr = 48000.0;
    const auto bank = ImpulseResponseBank::forSampleRate (sr);

    for (int k : {0, 4, 9})
    {
        const auto& entry = bank->getEntry (k);
        const int n = entry.getNumSamples();
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto s = channelOf (entry, ch);
            EXPECT_EQ (s[0], 0.0f);

            // 94 dB over the length, plus the little that the darkening takes away: about 20 dB per fifth.
            const int w = n / 50;
            double previous = toDb (rms (s, n / 5 - w / 2, n / 5 + w / 2));
            // The windows are centred on the fifths 1 to 4. A window around the last fifth would
            // reach past the end of the entry.
            for (int step = 2; step <= 4; ++step)
            {
                const int centre = n * step / 5;
                const double level = toDb (rms (s, centre - w / 2, centre + w / 2));
                // A fifth of 94 dB is 18.8 dB; the rest of the 20.6 is what the falling corner
                // takes away.
                EXPECT_NEAR (previous - level, 20.6, 1.5) << "entry " << k << ", fifth " << step;
                previous = level;
            }

            EXPECT_LT (toDb (rms (s, n * 19 / 20, n)), toDb (rms (s, 0, n / 10)) - 70.0) << "entry " << k;
        }
    }
}

TEST (ImpulseResponseBank, GrowsDarkerAsItDecays)
{
    // The share of the energy in the sample-to-sample differences (a high-frequency measure) falls as the
    // low-pass corner sweeps down.
    const auto bank = ImpulseResponseBank::forSampleRate (48000.0);
    for (int k : {0, 9})
    {
        const auto s = channelOf (bank->getEntry (k), 0);
        const int n = (int)s.size();

        auto brightness = [&s] (int from, int to)
        {
            // The ratio does not depend on level, so the decay itself does not affect it. White
            // noise gives about 2, and a signal that hardly changes between samples gives nearly
            // 0.
            double diff = 0.0, total = 0.0;
            for (int i = from + 1; i < to; ++i)
            {
                diff += std::pow ((double)s[(size_t)i] - s[(size_t)i - 1], 2.0);
                total += std::pow ((double)s[(size_t)i], 2.0);
            }
            return diff / total;
        };

        // The early window begins after the 20 ms fade-in even in the shortest entry: sample 1200
        // against 960. In it the corner falls from about 9000 to 6600 Hz, in the late window from
        // about 2900 to 1900 Hz.
        const double early = brightness (n / 20, n / 5);
        const double late = brightness (n * 3 / 5, n * 4 / 5);
        EXPECT_GT (early, late * 1.8) << "entry " << k;
    }
}

TEST (ImpulseResponseBank, LongerEntriesAreQuieter)
{
    // The same noise, scaled by 0.5 / (k + 1): compared 20 to 25 ms in, entry k sits 20 log10 (k + 1) dB
    // below entry 0, less what entry 0 has decayed faster by then (94 dB over each entry's length).
    const double sr = 48000.0;
    const auto bank = ImpulseResponseBank::forSampleRate (sr);
    const auto first = channelOf (bank->getEntry (0), 1);
    const double reference = toDb (rms (first, 960, 1200));
    const double decayOfFirst = 94.0 * 1080.0 / (0.5 * sr);

    for (int k = 1; k < ImpulseResponseBank::numEntries; ++k)
    {
        const auto s = channelOf (bank->getEntry (k), 1);
        // decayOfFirst is 94 * 1080 / 24000 = 4.23 dB at the middle of the window. Entry 1 has
        // lost half of that by then, so it is expected at -6.02 + 2.12 = -3.9 dB. Since the
        // entries start from the same noise, its random level cancels out.
        const double expected = -20.0 * std::log10 (k + 1.0) + decayOfFirst * (1.0 - 1.0 / (k + 1.0));
        EXPECT_NEAR (toDb (rms (s, 960, 1200)) - reference, expected, 1.0) << "entry " << k;
    }
}

TEST (ImpulseResponseBank, EachRateIsBuiltOnceAndShared)
{
    const auto first = ImpulseResponseBank::forSampleRate (22050.0);
    // The count covers the whole process and may include banks built by earlier tests, so only its
    // change is checked. The last check needs 32000 Hz to be a rate that no earlier test has asked
    // for.
    const int built = ImpulseResponseBank::getNumBanksBuilt();

    const auto again = ImpulseResponseBank::forSampleRate (22050.0);
    EXPECT_EQ (first.get(), again.get());
    EXPECT_EQ (ImpulseResponseBank::getNumBanksBuilt(), built);

    // A host switching between two rates and back does not rebuild either.
    const auto other = ImpulseResponseBank::forSampleRate (32000.0);
    EXPECT_NE (other.get(), first.get());
    EXPECT_EQ (ImpulseResponseBank::forSampleRate (22050.0).get(), first.get());
    EXPECT_EQ (ImpulseResponseBank::forSampleRate (32000.0).get(), other.get());
    EXPECT_EQ (ImpulseResponseBank::getNumBanksBuilt(), built + 1);
}

TEST (ImpulseResponseBank, UnusableRatesGiveEmptyEntries)
{
    // The last rate is finite and positive but far too high: five seconds of it would be 5e9
    // samples, more than an int can hold.
    for (double rate : {0.0, -44100.0, std::nan (""), std::numeric_limits<double>::infinity(), 1.0e9})
    {
        const ImpulseResponseBank bank (rate);
        for (int k = 0; k < ImpulseResponseBank::numEntries; ++k)
            EXPECT_EQ (bank.getEntry (k).getNumSamples(), 0) << rate;
    }
}

TEST (ImpulseResponseBank, IsTheSameWhenBuiltTwice)
{
    // Built on several threads: the result must not depend on which thread shaped which entry.
    const ImpulseResponseBank a (44100.0), b (44100.0);
    // Both banks are constructed directly; forSampleRate would return the same bank twice and
    // compare it with itself.
    for (int k = 0; k < ImpulseResponseBank::numEntries; ++k)
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (std::memcmp (a.getEntry (k).getReadPointer (ch), b.getEntry (k).getReadPointer (ch),
                                    sizeof (float) * (size_t)a.getEntry (k).getNumSamples()),
                       0)
                << "entry " << k;
}
