#include "support/StageRig.h"

#include "engine/sections/ThickenModule.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace stagerig;

namespace
{
struct Settings
{
    bool power = true;
    float gain = 0.0f;
    float spread = 50.0f;
    float diffuse = 25.0f;
    float tone = 50.0f;
    float width = 100.0f;
    float hiCut = 20000.0f;
};

/** Everything that can be made transparent is: no spread, no smear, full width, the tone at the hi cut. */
Settings plain()
{
    Settings s;
    s.spread = 0.0f;
    s.diffuse = 0.0f;
    s.tone = 0.0f;
    return s;
}

/** A prepared module with the settings applied after the preparation, as the processor's first block applies
    them, and the fades they start run out. */
std::unique_ptr<ThickenModule> makeModule (const Settings& s, double sr = 48000.0, int block = 512,
                                           int channels = 2)
{
    auto m = std::make_unique<ThickenModule>();
    m->prepare (sr, channels, block);
    m->setPower (s.power);
    m->setGain (s.gain);
    m->setSpread (s.spread);
    m->setDiffuse (s.diffuse);
    m->setHiCut (s.hiCut);
    m->setTone (s.tone);
    m->setWidth (s.width);

    Stereo silence ((int)(0.05 * sr));
    run (*m, silence, block, channels);
    return m;
}

/** Output level in dB of each channel for a steady sine on both channels, after the module has settled. */
std::array<double, 2> sineGainDb (ThickenModule& m, double hz, double sr = 48000.0)
{
    const int n = (int)(0.5 * sr);
    Stereo s (n);
    s.left = s.right = sine (hz, sr, n, 0.25f);
    const auto in = s.left;
    run (m, s);
    const int from = n / 2;
    return {toDb (rms (s.left, from, n) / rms (in, from, n)),
            toDb (rms (s.right, from, n) / rms (in, from, n))};
}
} // namespace

//==================================================================================================================
TEST (ThickenModule, WidthBlendsTheImageTowardMono)
{
    struct Case
    {
        float width;
        double rightOverLeft; // for a sine on the left and silence on the right
    };
    const Case cases[] = {{100.0f, 0.0}, {50.0f, 1.0 / 3.0}, {0.0f, 1.0}, {75.0f, 0.125 / 0.875}};

    const double sr = 48000.0;
    for (const auto& c : cases)
    {
        auto s = plain();
        s.width = c.width;
        auto m = makeModule (s, sr);

        const int n = (int)(0.3 * sr);
        Stereo x (n);
        x.left = sine (300.0, sr, n, 0.5f);
        run (*m, x);

        const int from = n / 2;
        EXPECT_NEAR (rms (x.right, from, n) / rms (x.left, from, n), c.rightOverLeft, 1.0e-3)
            << "width " << c.width;
        if (c.width == 0.0f)
            EXPECT_EQ (x.left, x.right);
        if (c.width == 100.0f)
            EXPECT_EQ (maxAbs (x.right, 0, n), 0.0f);
    }
}

TEST (ThickenModule, SpreadCombsTheChannelsInOppositeWays)
{
    // The 7.5 ms copy cancels in the left channel at odd multiples of 66.7 Hz and in the right channel at
    // multiples of 133.3 Hz, where the other channel is at full level.
    struct Case
    {
        float spread;
        double hz;
        double leftDb, rightDb, tolerance;
    };
    const Case cases[] = {
        {100.0f, 200.0 / 3.0, -60.0, 0.0, 0.2}, {100.0f, 400.0 / 3.0, 0.0, -60.0, 0.2},
        {100.0f, 200.0, -60.0, 0.0, 0.2},       {50.0f, 200.0 / 3.0, -6.02, 0.0, 0.2},
        {50.0f, 400.0 / 3.0, 0.0, -6.02, 0.2},  {0.0f, 200.0 / 3.0, 0.0, 0.0, 0.05},
    };

    for (const auto& c : cases)
    {
        auto s = plain();
        s.spread = c.spread;
        auto m = makeModule (s);
        const auto db = sineGainDb (*m, c.hz);

        // -60 stands for a null: anything far below the other channel.
        if (c.leftDb <= -60.0)
            EXPECT_LT (db[0], -40.0) << "spread " << c.spread << " at " << c.hz;
        else
            EXPECT_NEAR (db[0], c.leftDb, c.tolerance) << "spread " << c.spread << " at " << c.hz;

        if (c.rightDb <= -60.0)
            EXPECT_LT (db[1], -40.0) << "spread " << c.spread << " at " << c.hz;
        else
            EXPECT_NEAR (db[1], c.rightDb, c.tolerance) << "spread " << c.spread << " at " << c.hz;
    }
}

TEST (ThickenModule, ToneCutoffSitsBelowTheHiCut)
{
    struct Case
    {
        float hiCut, tone;
        double cutoff;
    };
    const Case cases[] = {{20000.0f, 50.0f, 5000.0}, {8000.0f, 50.0f, 2000.0},  {8000.0f, 0.0f, 8000.0},
                          {8000.0f, 100.0f, 500.0},  {12000.0f, 25.0f, 6000.0}, {1000.0f, 75.0f, 125.0}};

    for (const auto& c : cases)
    {
        auto s = plain();
        s.hiCut = c.hiCut;
        s.tone = c.tone;
        auto m = makeModule (s);

        // A first-order low-pass: -3 dB at the cutoff, about -1 dB an octave and a half below, -7 dB an
        // octave above.
        EXPECT_NEAR (sineGainDb (*m, c.cutoff)[0], -3.01, 0.3) << c.hiCut << " Hz, tone " << c.tone;
        EXPECT_NEAR (sineGainDb (*m, c.cutoff / 4.0)[1], -0.26, 0.2) << c.hiCut << " Hz, tone " << c.tone;
        if (c.cutoff * 2.0 < 15000.0)
            EXPECT_NEAR (sineGainDb (*m, c.cutoff * 2.0)[0], -6.99, 0.5) << c.hiCut << " Hz, tone " << c.tone;
    }
}

TEST (ThickenModule, HiCutChangeMovesTheToneCutoff)
{
    // The tone stays where it was set; only its reference moves.
    auto s = plain();
    s.tone = 50.0f;
    auto m = makeModule (s);
    m->setHiCut (4000.0f);
    EXPECT_NEAR (sineGainDb (*m, 1000.0)[0], -3.01, 0.3);
    m->setTone (0.0f);
    EXPECT_NEAR (sineGainDb (*m, 4000.0)[0], -3.01, 0.3);
}

TEST (ThickenModule, GainAppliesAtOnce)
{
    struct Case
    {
        float gainDb;
    };
    const Case cases[] = {{-24.0f}, {-6.0f}, {0.0f}, {12.0f}};

    const double sr = 48000.0;
    for (const auto& c : cases)
    {
        auto m = makeModule (plain(), sr, 480);
        const int n = 4800;
        Stereo x (n);
        x.left = x.right = sine (100.0, sr, n, 0.25f); // whole cycles per block
        const auto in = x.left;
        run (*m, x, 480);

        m->setGain (c.gainDb);
        Stereo y (480);
        y.left = y.right = Signal (in.begin(), in.begin() + 480);
        run (*m, y, 480);

        // The very first block after the change has the new gain throughout.
        const double before = rms (x.left, n - 480, n);
        EXPECT_NEAR (toDb (rms (y.left, 0, 240) / before), c.gainDb, 0.05) << c.gainDb;
        EXPECT_NEAR (toDb (rms (y.left, 240, 480) / before), c.gainDb, 0.05) << c.gainDb;

        // The meters read the copy after the input gain.
        EXPECT_NEAR (m->getLevel (0), maxAbs (in, 0, 480) * std::pow (10.0f, c.gainDb * 0.05f), 1.0e-5f);
    }
}

TEST (ThickenModule, SwitchedOffItOutputsSilence)
{
    const double sr = 48000.0;
    Settings s;
    s.gain = -6.0f;
    auto m = makeModule (s, sr);

    const int n = (int)(0.5 * sr);
    Stereo in (n);
    in.left = noise (n, 0.3f, 31);
    in.right = noise (n, 0.3f, 32);

    Stereo warm = in;
    run (*m, warm);
    EXPECT_GT (rms (warm.left, n / 2, n), 0.01);

    m->setPower (false);
    Stereo out = in;
    run (*m, out);

    // Silent once the 35 ms fade is over; the meters still show the copy (the input gain, off, is unity).
    const int settled = (int)(0.04 * sr);
    EXPECT_EQ (maxAbs (out.left, settled, n), 0.0f);
    EXPECT_EQ (maxAbs (out.right, settled, n), 0.0f);
    EXPECT_GT (rms (out.left, 0, (int)(0.02 * sr)), 0.003); // fading, not cut
    EXPECT_FLOAT_EQ (m->getLevel (0), maxAbs (in.left, (n - 1) / 512 * 512, n));

    // The top effect switching it on while the thicken power is off changes nothing.
    m->setEnabled (true);
    Stereo still = in;
    run (*m, still);
    EXPECT_EQ (maxAbs (still.left, 0, n), 0.0f);

    m->setPower (true);
    Stereo back = in;
    run (*m, back);
    EXPECT_GT (rms (back.left, n / 2, n), 0.01);
}

TEST (ThickenModule, DiffuseBlendsInTheSmear)
{
    const double sr = 48000.0;
    const int n = (int)(1.0 * sr);
    Stereo in (n);
    in.left = noise (n, 0.3f, 41);
    in.right = noise (n, 0.3f, 42);

    auto correlationWithInput = [&] (float diffuse)
    {
        auto s = plain();
        s.diffuse = diffuse;
        auto m = makeModule (s, sr);
        Stereo out = in;
        run (*m, out);
        return correlation (out.left, in.left, (int)(0.6 * sr), n);
    };

    EXPECT_GT (correlationWithInput (0.0f), 0.95); // the tone low-pass at 20 kHz
    EXPECT_LT (std::abs (correlationWithInput (100.0f)), 0.2);
    const double half = correlationWithInput (50.0f);
    EXPECT_GT (half, 0.3);
    EXPECT_LT (half, 0.95);
}

TEST (ThickenModule, SingleChannelPassesTheWidthStageAndGetsTheSpread)
{
    auto s = plain();
    s.spread = 100.0f;
    s.width = 0.0f;
    auto m = makeModule (s, 48000.0, 512, 1);
    runSilence (*m, 14400);

    const int n = 24000;
    Stereo x (n);
    x.left = sine (200.0 / 3.0, 48000.0, n, 0.25f);
    const auto in = x.left;
    run (*m, x, 512, 1);
    // The left rule: the copy is added, so 66.7 Hz cancels.
    EXPECT_LT (toDb (rms (x.left, n / 2, n) / rms (in, n / 2, n)), -40.0);
}

TEST (ThickenModule, EveryParameterAtItsEndsGivesFiniteBoundedOutput)
{
    struct Case
    {
        const char* name;
        std::function<void (Settings&, bool)> set;
    };
    const Case cases[] = {
        {"power", [] (Settings& s, bool high) { s.power = high; }},
        {"gain", [] (Settings& s, bool high) { s.gain = high ? 24.0f : -24.0f; }},
        {"spread", [] (Settings& s, bool high) { s.spread = high ? 100.0f : 0.0f; }},
        {"diffuse", [] (Settings& s, bool high) { s.diffuse = high ? 100.0f : 0.0f; }},
        {"tone", [] (Settings& s, bool high) { s.tone = high ? 100.0f : 0.0f; }},
        {"width", [] (Settings& s, bool high) { s.width = high ? 100.0f : 0.0f; }},
        {"hi cut", [] (Settings& s, bool high) { s.hiCut = high ? 20000.0f : 20.0f; }},
    };

    for (double sr : {44100.0, 96000.0})
    {
        const int n = (int)(0.8 * sr);
        Stereo in (n);
        in.left = noise (n, 0.5f, 51);
        in.right = noise (n, 0.5f, 52);

        for (const auto& c : cases)
        {
            for (bool high : {false, true})
            {
                Settings s;
                c.set (s, high);
                auto m = makeModule (s, sr, 333);
                Stereo out = in;
                run (*m, out, 333);
                // The smear grows with the square of the input (a convolution scaled by the input's
                // envelope), so only a runaway is ruled out here; the output limiter sits after the sections.
                for (int ch = 0; ch < 2; ++ch)
                {
                    EXPECT_TRUE (allFinite (out[ch])) << c.name << (high ? " high" : " low") << " at " << sr;
                    EXPECT_LT (maxAbs (out[ch], 0, n), 1000.0f) << c.name << (high ? " high" : " low");
                }
            }
        }
    }
}

TEST (ThickenModule, ReadoutIndicesOutsideTheChannelsReadZero)
{
    auto m = makeModule (plain());
    Stereo x (512);
    x.left.assign (512, -0.25f);
    x.right.assign (512, 0.125f);
    run (*m, x);
    EXPECT_FLOAT_EQ (m->getLevel (0), 0.25f);
    EXPECT_FLOAT_EQ (m->getLevel (1), 0.125f);
    EXPECT_EQ (m->getLevel (2), 0.0f);
    EXPECT_EQ (m->getLevel (-3), 0.0f);
}

TEST (ThickenModule, NonFiniteInputSamplesDoNotSilenceTheSmear)
{
    const double sr = 48000.0;
    auto s = plain();
    s.diffuse = 100.0f;
    auto m = makeModule (s, sr);

    const int n = (int)(0.8 * sr);
    Stereo in (n);
    in.left = noise (n, 0.3f, 71);
    in.right = noise (n, 0.3f, 72);
    in.left[50] = std::numeric_limits<float>::quiet_NaN();
    in.right[60] = std::numeric_limits<float>::infinity();
    Stereo out = in;
    run (*m, out);

    // The blocks after the bad one are finite, and the smear carries on.
    EXPECT_TRUE (allFinite (Signal (out.left.begin() + 512, out.left.end())));
    EXPECT_TRUE (allFinite (Signal (out.right.begin() + 512, out.right.end())));
    EXPECT_GT (rms (out.left, (int)(0.3 * sr), n), 0.1 * rms (in.left, (int)(0.3 * sr), n));
}
