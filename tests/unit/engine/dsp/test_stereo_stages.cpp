/*
 * Feeds impulses, steady levels and noise through three stereo stages, StereoSpreader,
 * StereoToMono and SmearConvolver, and compares the output with closed formulas or level limits.
 * The stages smooth their settings over time or swap data in while running, so tests either run
 * silence first or look only at samples late enough to be settled. Stages process in place and
 * keep their state between runs, so the order of set, prepare and run calls is part of what each
 * test checks.
 */
#include "support/StageRig.h"

#include "engine/convolution/SmearConvolver.h"
#include "engine/dsp/StereoSpreader.h"
#include "engine/dsp/StereoToMono.h"

#include <gtest/gtest.h>

using namespace stagerig;

//==================================================================================================================
TEST (StereoSpreader, AddsTheDelayedCopyLeftAndSubtractsItRight)
{
    // Covers delays of whole samples (360 at 48 kHz, 720 at 96 kHz) and a fractional one (330.75
    // at 44.1 kHz).
    struct Case
    {
        double rate;
        float spread;
    };
    const Case cases[] = {{48000.0, 0.0f},   {48000.0, 50.0f},  {48000.0, 100.0f},
                          {96000.0, 100.0f}, {44100.0, 100.0f}, {44100.0, 20.0f}};

    for (const auto& c : cases)
    {
        StereoSpreader spreader;
        spreader.setAmount (c.spread);
        spreader.prepare (c.rate, 2, 256);
        runSilence (spreader, (int)(0.3 * c.rate), 256); // the amount glides to its target

        Stereo s ((int)(0.05 * c.rate));
        s.left[0] = s.right[0] = 1.0f;
        run (spreader, s, 256);

        // A spread of 100 gives an amount of 0.5, the largest share the delayed copy takes; the
        // direct signal keeps 1 - amount. At 44.1 kHz the impulse's copy is split 0.25 to sample
        // 330 and 0.75 to sample 331, so at full spread these hold 0.125 and 0.375, negated on the
        // right.
        const float amount = c.spread / 100.0f * 0.5f;
        const double delay = 0.0075 * c.rate; // 7.5 ms, split between two samples when not whole
        const int whole = (int)delay;
        const float fraction = (float)(delay - whole);

        for (int ch = 0; ch < 2; ++ch)
        {
            const float sign = ch == 0 ? 1.0f : -1.0f;
            const auto& y = s[ch];
            EXPECT_NEAR (y[0], 1.0f - amount, 1.0e-4f) << c.rate << " Hz, spread " << c.spread;
            EXPECT_NEAR (y[(size_t)whole], sign * amount * (1.0f - fraction), 1.0e-4f)
                << c.rate << ", ch " << ch;
            EXPECT_NEAR (y[(size_t)whole + 1], sign * amount * fraction, 1.0e-4f) << c.rate << ", ch " << ch;

            // Sums magnitudes so that stray samples of opposite sign cannot cancel. Sample 0 and
            // the two echo samples are left out because they were checked above.
            double elsewhere = 0.0;
            for (int i = 1; i < s.size(); ++i)
                if (i != whole && i != whole + 1)
                    elsewhere += std::abs (y[(size_t)i]);
            EXPECT_LT (elsewhere, 1.0e-6) << c.rate << " Hz, spread " << c.spread;
        }
    }
}

TEST (StereoSpreader, AmountRisesWithA10msAttackAndFallsWithA100msRelease)
{
    // With the same steady signal on both channels the right channel is (1 - 2 x amount) times it.
    const double sr = 48000.0;
    StereoSpreader spreader;
    spreader.setAmount (0.0f);
    spreader.prepare (sr, 2, 480);

    // Each call continues from the state the previous one left, so the times add up across calls.
    // The last right sample is solved for the amount: 1 - 2a = 0.368 gives a = 0.316.
    auto amountAfter = [&] (double seconds)
    {
        Stereo s ((int)(seconds * sr));
        s.left.assign ((size_t)s.size(), 1.0f);
        s.right.assign ((size_t)s.size(), 1.0f);
        run (spreader, s, 480);
        return (1.0f - s.right.back()) * 0.5f;
    };

    // Besides checking the zero setting, this run fills the 7.5 ms delay with ones. The formula in
    // amountAfter holds only when the delayed sample equals the current one.
    EXPECT_NEAR (amountAfter (0.1), 0.0f, 1.0e-6f);

    spreader.setAmount (100.0f);
    // One time constant after the change, the amount must have covered 63% of its way: about 0.316
    // rising from 0 to 0.5, and about 0.184 falling back in the release check below.
    EXPECT_NEAR (amountAfter (0.010), 0.5f * (1.0f - std::exp (-1.0f)), 0.01f);
    EXPECT_NEAR (amountAfter (0.2), 0.5f, 1.0e-4f);

    spreader.setAmount (0.0f);
    EXPECT_NEAR (amountAfter (0.100), 0.5f * std::exp (-1.0f), 0.01f);
    EXPECT_NEAR (amountAfter (1.5), 0.0f, 1.0e-4f);
}

// With one channel the delayed copy is added, not subtracted: the impulse leaves 0.5 at sample 0
// and +0.5 at sample 360, which is 7.5 ms at 48 kHz.
TEST (StereoSpreader, SingleChannelGetsTheLeftRule)
{
    StereoSpreader spreader;
    spreader.setAmount (100.0f);
    spreader.prepare (48000.0, 1, 256);
    runSilence (spreader, 14400, 256);

    Stereo s (1000);
    s.left[0] = 1.0f;
    run (spreader, s, 256, 1);
    EXPECT_NEAR (s.left[0], 0.5f, 1.0e-4f);
    EXPECT_NEAR (s.left[360], 0.5f, 1.0e-4f);
}

//==================================================================================================================
TEST (StereoToMono, MixMovesFromTheStereoImageToTheAverage)
{
    struct Case
    {
        double mix;
        float leftExpected, rightExpected; // for a left of 1 and a right of 0
    };
    // Each output is (1 - mix) times its own input plus mix times the average, here 0.5. A mix of
    // 25 gives 0.75 + 0.125 = 0.875 on the left and 0.125 on the right.
    const Case cases[] = {
        {100.0, 0.5f, 0.5f}, {0.0, 1.0f, 0.0f}, {50.0, 0.75f, 0.25f}, {25.0, 0.875f, 0.125f}};

    for (const auto& c : cases)
    {
        StereoToMono stage;
        stage.prepare (48000.0, 2, 512);
        stage.setMix (c.mix); // fades over 35 ms

        // 2048 samples last about 42.7 ms at 48 kHz, just longer than the fade, so only the last
        // sample is compared.
        Stereo s (2048);
        s.left.assign (2048, 1.0f);
        run (stage, s);
        EXPECT_NEAR (s.left.back(), c.leftExpected, 1.0e-6f) << "mix " << c.mix;
        EXPECT_NEAR (s.right.back(), c.rightExpected, 1.0e-6f) << "mix " << c.mix;
    }
}

TEST (StereoToMono, FullyWetGivesEveryChannelTheAverage)
{
    StereoToMono stage;
    stage.prepare (48000.0, 3, 64);

    // The average is (0.9 - 0.3 + 0.3) / 3 = 0.3. Processing is in place, so it has to be formed
    // from all the inputs before a channel is overwritten. No mix is set: a freshly prepared stage
    // must already be fully wet within these 64 samples.
    std::vector<float> a (64, 0.9f), b (64, -0.3f), c (64, 0.3f);
    float* channels[3]{a.data(), b.data(), c.data()};
    stage.process (channels, 3, 64);
    for (auto* ch : channels)
        EXPECT_NEAR (ch[63], 0.3f, 1.0e-6f);

    // One channel has nothing to fold with.
    StereoToMono mono;
    mono.prepare (48000.0, 1, 64);
    std::vector<float> only (64, 0.7f);
    float* one[1]{only.data()};
    mono.process (one, 1, 64);
    EXPECT_EQ (only[10], 0.7f);
}

//==================================================================================================================
TEST (SmearConvolver, BurstIsHalfASecondOfDecayingNoise)
{
    struct Case
    {
        double rate;
        int length;
    };
    const Case cases[] = {{48000.0, 24000}, {44100.0, 22050}, {96000.0, 48000}};

    for (const auto& c : cases)
    {
        SmearConvolver smear;
        smear.prepare (c.rate, 2, 512);
        const auto& ir = smear.getImpulseResponse();
        ASSERT_EQ (ir.getNumChannels(), 2);
        ASSERT_EQ (ir.getNumSamples(), c.length) << c.rate;

        const Signal left (ir.getReadPointer (0), ir.getReadPointer (0) + c.length);
        const Signal right (ir.getReadPointer (1), ir.getReadPointer (1) + c.length);

        // -6 dB at the start, silence at the end, a straight line in dB between (about 18.8 dB per fifth).
        EXPECT_LE (maxAbs (left, 0, c.length / 100), 0.5013f);
        EXPECT_GT (maxAbs (left, 0, c.length / 100), 0.45f);
        EXPECT_EQ (left.back(), 0.0f);
        EXPECT_EQ (right.back(), 0.0f);
        // Levels are averaged over windows reaching a fiftieth of the length to either side. Steps
        // 1 to 3 compare the points at 1/5 to 4/5, which keeps the windows inside the burst; five
        // falls of 18.8 dB make 94 dB in total.
        const int w = c.length / 50;
        for (int step = 1; step < 4; ++step)
        {
            const int a = c.length * step / 5, b = c.length * (step + 1) / 5;
            EXPECT_NEAR (toDb (rms (left, a - w, a + w)) - toDb (rms (left, b - w, b + w)), 18.8, 1.0)
                << c.rate;
        }

        // The two channels are different noise.
        EXPECT_LT (std::abs (correlation (left, right, 0, c.length)), 0.05) << c.rate;
    }
}

TEST (SmearConvolver, RingsOnlyWhileTheInputLasts)
{
    // After the input stops, the output dies away with the envelope's release (50 ms at 0, 250 ms at 100),
    // although the burst itself lasts half a second.
    const double sr = 48000.0;
    const int burst = (int)(0.4 * sr);
    const int n = burst + (int)(0.5 * sr);

    auto tailLevels = [&] (float release)
    {
        SmearConvolver smear;
        smear.setRelease (release);
        smear.prepare (sr, 2, 512);
        runSilence (smear, (int)(0.2 * sr)); // the burst is swapped in

        Stereo s (n);
        const auto src = noise (burst, 0.5f, 9);
        std::copy (src.begin(), src.end(), s.left.begin());
        std::copy (src.begin(), src.end(), s.right.begin());
        run (smear, s);

        // The last 0.1 s of the input serves as the reference, so the three 20 ms windows after it
        // are read in dB relative to the sounding level.
        const double during = rms (s.left, burst - (int)(0.1 * sr), burst);
        std::vector<double> after;
        for (double t : {0.05, 0.15, 0.3})
            after.push_back (
                toDb (rms (s.left, burst + (int)(t * sr), burst + (int)((t + 0.02) * sr)) / during));
        return after;
    };

    const auto slow = tailLevels (100.0f);
    const auto fast = tailLevels (0.0f);

    // The burst's own decay of 94 dB in half a second would bring the tail down only about 56 dB
    // after 0.3 s. Requiring -80 dB there therefore shows that the envelope, not the burst, ends
    // the sound.
    EXPECT_GT (slow[0], -30.0);
    EXPECT_LT (slow[1], -35.0);
    EXPECT_LT (slow[2], -80.0);
    EXPECT_LT (fast[0], slow[0] - 20.0);
    EXPECT_LT (fast[1], -90.0);
}

TEST (SmearConvolver, WetSignalIsTheSmearNotTheInput)
{
    const double sr = 48000.0;
    const int n = (int)(1.0 * sr);
    SmearConvolver smear;
    smear.prepare (sr, 2, 512);

    Stereo in (n);
    in.left = noise (n, 0.3f, 13);
    in.right = noise (n, 0.3f, 14);
    Stereo out = in;
    run (smear, out);

    // Once the burst has been swapped in and has filled, the output no longer resembles the input.
    const int from = (int)(0.6 * sr);
    EXPECT_LT (std::abs (correlation (out.left, in.left, from, n)), 0.2);
    EXPECT_GT (rms (out.left, from, n), 0.1 * rms (in.left, from, n));
}

TEST (SmearConvolver, FullyDryPassesTheInputUnchanged)
{
    SmearConvolver smear;
    smear.prepare (48000.0, 2, 512);
    // The mix is changed after prepare, so it fades; 2048 samples of silence cover the 1680 that
    // 35 ms takes at 48 kHz. After that, whole channels are compared for exact equality, so not
    // even a trace of the wet path may remain.
    smear.setMix (0.0);
    runSilence (smear, 2048); // the 35 ms fade

    Stereo in (4096);
    in.left = noise (4096, 0.3f, 15);
    in.right = noise (4096, 0.3f, 16);
    Stereo out = in;
    run (smear, out);
    EXPECT_EQ (out.left, in.left);
    EXPECT_EQ (out.right, in.right);
}
