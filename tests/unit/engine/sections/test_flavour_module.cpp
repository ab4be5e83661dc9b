#include "support/StageRig.h"

#include "engine/sections/FlavourModule.h"

#include <gtest/gtest.h>

#include <memory>

using namespace stagerig;

namespace
{
struct Settings
{
    bool power = true;
    float gain = 0.0f;
    int tail = 4;
    float detune = 35.0f;
    float repeats = 25.0f;
    int type = 1;
    float blend = 35.0f;
    float tilt = 0.0f;
    float duck = 25.0f;
};

void apply (FlavourModule& m, const Settings& s)
{
    m.setPower (s.power);
    m.setGain (s.gain);
    m.setReverbTail (s.tail, true);
    m.setDetune (s.detune);
    m.setDelayRepeats (s.repeats);
    m.setDelayRepeatsType (s.type);
    m.setDelayBlend (s.blend);
    m.setTilt (s.tilt);
    m.setDuck (s.duck);
}

/** A prepared module with the settings applied after the preparation, as the processor's first block applies
    them, and the fades they start (and the swap to the selected response) run out. */
std::unique_ptr<FlavourModule> makeModule (const Settings& s, double sr = 48000.0, int block = 512)
{
    auto m = std::make_unique<FlavourModule>();
    m->prepare (sr, 2, block);
    apply (*m, s);
    runSilence (*m, (int)(0.1 * sr), block);
    return m;
}

/** Where the last block of a run over n samples in blocks of 512 starts. */
int lastBlockStart (int n)
{
    return (n - 1) / 512 * 512;
}

/** The wet signal: what the module added to its (unity-gain) input. */
Stereo wetOf (const Stereo& out, const Stereo& in)
{
    Stereo w (out.size());
    w.left = difference (out.left, in.left);
    w.right = difference (out.right, in.right);
    return w;
}

Settings reverbOnly()
{
    Settings s;
    s.detune = 100.0f;
    s.blend = 0.0f;
    s.duck = 0.0f;
    return s;
}

Settings delayOnly()
{
    Settings s;
    s.detune = 0.0f;
    s.blend = 100.0f;
    s.repeats = 0.0f;
    s.duck = 0.0f;
    return s;
}

/** Level in dB of the module's wet signal for a steady sine, measured after it has settled. */
double delayedSineLevel (const Settings& s, double hz, double sr = 48000.0)
{
    auto m = makeModule (s, sr);
    const int n = (int)(1.6 * sr);
    Stereo in (n);
    in.left = in.right = sine (hz, sr, n, 0.01f);
    Stereo out = in;
    run (*m, out);
    const auto wet = wetOf (out, in);
    const int from = (int)(0.6 * sr);
    return toDb (rms (wet.left, from, n) / rms (in.left, from, n));
}
} // namespace

//==================================================================================================================
TEST (FlavourModule, ReverbFollowsTheSelectedResponseAndEndsWithIt)
{
    for (double sr : {44100.0, 48000.0, 96000.0})
    {
        for (int k = 0; k < FlavourModule::numReverbTails; ++k)
        {
            auto s = reverbOnly();
            s.tail = k;
            auto m = makeModule (s, sr);
            runSilence (*m, (int)(0.2 * sr)); // the first response fades in

            const int length = ImpulseResponseBank::entryLength (k, sr);
            ASSERT_EQ (length, (int)((k + 1) * 0.5 * sr));

            Stereo out (length + (int)(0.3 * sr));
            out.left[0] = out.right[0] = 1.0f;
            run (*m, out);
            out.left[0] -= 1.0f;
            out.right[0] -= 1.0f;

            const auto entry = m->getImpulseResponseBank()->getEntry (k);
            for (int ch = 0; ch < 2; ++ch)
            {
                const Signal response (entry.getReadPointer (ch), entry.getReadPointer (ch) + length);
                const int w = length / 50;

                // The tail decays as the response does (the 200 Hz high-pass takes away little), which tells
                // the ten responses apart.
                for (double t : {0.1, 0.2, 0.5, 0.75})
                {
                    const int c = (int)(t * length);
                    EXPECT_NEAR (toDb (rms (out[ch], c - w / 2, c + w / 2)),
                                 toDb (rms (response, c - w / 2, c + w / 2)), t < 0.7 ? 0.6 : 1.0)
                        << sr << " Hz, tail " << k << ", channel " << ch << ", at " << t;
                }

                EXPECT_LT (maxAbs (out[ch], length + (int)(0.05 * sr), out.size()), 1.0e-10f)
                    << sr << " Hz, tail " << k << ": nothing after " << (k + 1) * 0.5 << " s";
            }
        }
    }
}

TEST (FlavourModule, ReverbLevelFollowsASquareLaw)
{
    const double sr = 48000.0;
    const int n = (int)(0.8 * sr);
    Stereo in (n);
    in.left = noise (n, 0.25f, 3);
    in.right = noise (n, 0.25f, 4);

    auto wetLevel = [&] (float detune)
    {
        auto s = reverbOnly();
        s.detune = detune;
        auto m = makeModule (s, sr);
        Stereo out = in;
        run (*m, out);
        const auto wet = wetOf (out, in);
        return rms (wet.left, (int)(0.2 * sr), n) + rms (wet.right, (int)(0.2 * sr), n);
    };

    const double full = wetLevel (100.0f);
    ASSERT_GT (full, 1.0e-3);

    struct Case
    {
        float detune;
        double expectedDb;
    };
    const Case cases[] = {{50.0f, -12.0412}, {25.0f, -24.0824}, {10.0f, -40.0}, {70.0f, -6.1961}};
    for (const auto& c : cases)
        EXPECT_NEAR (toDb (wetLevel (c.detune) / full), c.expectedDb, 0.02) << "detune " << c.detune;

    EXPECT_EQ (wetLevel (0.0f), 0.0);
}

TEST (FlavourModule, DelayTimesFollowThePatternAndTheTempo)
{
    struct Case
    {
        int type;
        float bpm; // 0: no play-head tempo
        double leftMs, rightMs;
    };
    const Case cases[] = {
        {0, 0.0f, 250.0, 187.5},
        {1, 0.0f, 250.0, 250.0},
        {2, 0.0f, 500.0, 375.0},
        {0, 90.0f, 1000.0 / 3.0, 250.0},
        {1, 90.0f, 1000.0 / 3.0, 1000.0 / 3.0},
        {2, 90.0f, 2000.0 / 3.0, 500.0},
    };

    const double sr = 48000.0;
    for (const auto& c : cases)
    {
        auto s = delayOnly();
        s.type = c.type;
        auto m = makeModule (s, sr);
        if (c.bpm > 0.0f)
        {
            juce::AudioPlayHead::PositionInfo position;
            position.setBpm (c.bpm);
            m->setPlayHeadPosition (position);
        }

        runSilence (*m, (int)(3.0 * sr)); // the delay times glide to their note values

        Stereo out ((int)(1.0 * sr));
        out.left[0] = out.right[0] = 0.5f;
        run (*m, out);
        out.left[0] -= 0.5f;
        out.right[0] -= 0.5f;

        // One echo per line (no feedback), after the note time plus the vibrato's 0 to 7 ms. The delay's time
        // smoother works in single precision and comes to rest a little short of its target (about 0.15 ms
        // at 500 ms).
        const double expected[2]{c.leftMs, c.rightMs};
        for (int ch = 0; ch < 2; ++ch)
        {
            int peak = 0;
            for (int i = 1; i < out.size(); ++i)
                if (std::abs (out[ch][(size_t)i]) > std::abs (out[ch][(size_t)peak]))
                    peak = i;
            const double ms = peak * 1000.0 / sr;
            EXPECT_GE (ms, expected[ch] - 0.2)
                << "type " << c.type << ", bpm " << c.bpm << ", channel " << ch;
            EXPECT_LE (ms, expected[ch] + 7.1)
                << "type " << c.type << ", bpm " << c.bpm << ", channel " << ch;
        }
    }
}

TEST (FlavourModule, TiltShelvesTurnTheWetSignal)
{
    struct Case
    {
        float tilt;
        double hz;
        double expectedDb, tolerance;
    };
    // Relative to the same frequency with the tilt at 0, so the high-pass and the delay's filter cancel.
    const Case cases[] = {
        {100.0f, 50.0, -9.0, 0.6}, {100.0f, 1000.0, 0.0, 0.5},  {100.0f, 15000.0, 9.0, 0.6},
        {-100.0f, 50.0, 9.0, 0.6}, {-100.0f, 1000.0, 0.0, 0.5}, {-100.0f, 15000.0, -9.0, 0.6},
        {50.0f, 50.0, -4.5, 0.4},  {50.0f, 15000.0, 4.5, 0.4},
    };

    for (const auto& c : cases)
    {
        auto flat = delayOnly();
        auto tilted = delayOnly();
        tilted.tilt = c.tilt;
        EXPECT_NEAR (delayedSineLevel (tilted, c.hz) - delayedSineLevel (flat, c.hz), c.expectedDb,
                     c.tolerance)
            << "tilt " << c.tilt << " at " << c.hz << " Hz";
    }
}

TEST (FlavourModule, WetSignalIsHighPassedAt200Hz)
{
    struct Case
    {
        double hz;
        double expectedDb, tolerance;
    };
    // A second-order high-pass at 200 Hz (and, below 1 kHz, a fraction of a dB of the delay's 5 kHz
    // low-pass).
    const Case cases[] = {
        {50.0, -24.1, 1.0}, {100.0, -12.3, 0.6}, {200.0, -3.0, 0.5}, {400.0, -0.3, 0.4}, {1000.0, -0.2, 0.3}};
    for (const auto& c : cases)
        EXPECT_NEAR (delayedSineLevel (delayOnly(), c.hz), c.expectedDb, c.tolerance) << c.hz << " Hz";
}

TEST (FlavourModule, DuckerTurnsTheWetSignalDownWhileTheInputIsLoud)
{
    struct Case
    {
        float duck;
        float expectedReductionDb;
    };
    // A 0.5 peak sine (-6 dB) against thresholds of 0, -18 and -36 dB at a 4:1 ratio.
    const Case cases[] = {{0.0f, 0.0f}, {50.0f, 9.0f}, {100.0f, 22.5f}};

    const double sr = 48000.0;
    const int n = (int)(1.0 * sr);
    Stereo in (n);
    in.left = in.right = sine (1000.0, sr, n, 0.5f);

    double unduckedLevel = 0.0;
    for (const auto& c : cases)
    {
        auto s = delayOnly();
        s.duck = c.duck;
        auto m = makeModule (s, sr);
        Stereo out = in;
        run (*m, out);

        EXPECT_NEAR (m->getGainReduction(), -c.expectedReductionDb, 0.3) << "duck " << c.duck;

        const auto wet = wetOf (out, in);
        const double level = toDb (rms (wet.left, (int)(0.5 * sr), n));
        if (c.duck == 0.0f)
            unduckedLevel = level;
        else
            EXPECT_NEAR (level - unduckedLevel, -c.expectedReductionDb, 0.5) << "duck " << c.duck;
    }
}

TEST (FlavourModule, WithBothLevelsAtZeroOnlyTheInputGainActs)
{
    struct Case
    {
        float gainDb;
    };
    const Case cases[] = {{0.0f}, {-6.0f}, {12.0f}, {-24.0f}};

    const double sr = 48000.0;
    const int n = (int)(0.5 * sr);
    Stereo in (n);
    in.left = noise (n, 0.2f, 5);
    in.right = noise (n, 0.2f, 6);

    for (const auto& c : cases)
    {
        Settings s;
        s.gain = c.gainDb;
        s.detune = 0.0f;
        s.blend = 0.0f;
        s.tilt = 35.0f;
        auto m = makeModule (s, sr);
        Stereo out = in;
        run (*m, out);

        const auto g = std::pow (10.0f, c.gainDb * 0.05f);
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                worst = std::max (worst, std::abs (out[ch][(size_t)i] - in[ch][(size_t)i] * g));
        EXPECT_LE (worst, 1.0e-6f * g) << c.gainDb << " dB";

        // The meters read the block after the input gain.
        EXPECT_NEAR (m->getLevel (0), maxAbs (in.left, lastBlockStart (n), n) * g, 1.0e-6f * g);
    }
}

TEST (FlavourModule, SwitchedOffPassesTheSignalUnchanged)
{
    const double sr = 48000.0;
    Settings s;
    s.gain = -12.0f;
    s.detune = 100.0f;
    s.blend = 100.0f;
    s.repeats = 80.0f;
    auto m = makeModule (s, sr);

    const int n = (int)(1.0 * sr);
    Stereo in (n);
    in.left = noise (n, 0.3f, 7);
    in.right = noise (n, 0.3f, 8);

    Stereo warm = in;
    run (*m, warm);

    m->setPower (false);
    Stereo out = in;
    run (*m, out);

    // After the 35 ms fade the input passes as it is, at unity gain, and the meters show it.
    const int settled = (int)(0.05 * sr);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = settled; i < n; ++i)
            ASSERT_EQ (out[ch][(size_t)i], in[ch][(size_t)i]) << "channel " << ch << ", sample " << i;
    EXPECT_EQ (m->getLevel (1), maxAbs (in.right, lastBlockStart (n), n));

    // Asked to switch on by the top effect while its own switch is off, it stays off.
    m->setEnabled (true);
    Stereo again = in;
    run (*m, again);
    EXPECT_EQ (again.left, in.left);

    m->setPower (true);
    Stereo on = in;
    run (*m, on);
    EXPECT_GT (rms (difference (on.left, in.left), settled, n), 1.0e-3);
}

TEST (FlavourModule, SendsFadeToSilenceNotToTheirInput)
{
    // While the reverb swaps responses, and while the delay switches off and on, the wet signal must not
    // carry the unprocessed input: it stays uncorrelated with the input and no louder than before.
    const double sr = 48000.0;
    const int block = 256;
    const int n = (int)(0.6 * sr);

    struct Case
    {
        const char* what;
        Settings settings;
        std::function<void (FlavourModule&)> change;
    };
    const Case cases[] = {
        {"reverb tail change", reverbOnly(), [] (FlavourModule& m) { m.setReverbTail (7, true); }},
        {"delay off", delayOnly(), [] (FlavourModule& m) { m.setDelayBlend (0.0f); }},
        {"delay off and on", delayOnly(),
         [] (FlavourModule& m)
         {
             m.setDelayBlend (0.0f);
             m.setDelayBlend (100.0f);
         }},
    };

    for (const auto& c : cases)
    {
        auto m = makeModule (c.settings, sr, block);
        Stereo in (n);
        in.left = noise (n, 0.25f, 11);
        in.right = noise (n, 0.25f, 12);

        Stereo before = in;
        run (*m, before, block);
        const auto wetBefore = wetOf (before, in);
        const double steady = rms (wetBefore.left, n / 2, n);
        ASSERT_GT (steady, 1.0e-3) << c.what;

        c.change (*m);
        Stereo after = in;
        run (*m, after, block);
        const auto wet = wetOf (after, in);

        const int window = (int)(0.1 * sr); // the fades and the swap
        EXPECT_LT (std::abs (correlation (wet.left, in.left, 0, window)), 0.1) << c.what;
        for (int start = 0; start < window; start += block)
            EXPECT_LT (rms (wet.left, start, start + block), 1.6 * steady) << c.what << " at " << start;
    }
}

TEST (FlavourModule, ChangedReverbTailIsHeardAfterTheSwap)
{
    const double sr = 48000.0;
    auto m = makeModule (reverbOnly(), sr);
    runSilence (*m, (int)(0.2 * sr));
    EXPECT_EQ (m->getLoadedIr(), 4);

    m->setReverbTail (1, true);
    EXPECT_EQ (m->getSelectedIr(), 1);
    runSilence (*m, (int)(0.2 * sr)); // fade out, swap, fade in

    const int length = ImpulseResponseBank::entryLength (1, sr);
    Stereo out (length + (int)(0.2 * sr));
    out.left[0] = 1.0f;
    run (*m, out);
    out.left[0] = 0.0f;

    // Ends with the 1.0 s response, not the 2.5 s one.
    EXPECT_GT (rms (out.left, (int)(0.5 * length), (int)(0.6 * length)), 1.0e-6);
    EXPECT_LT (maxAbs (out.left, length + (int)(0.05 * sr), out.size()), 1.0e-10f);
}

TEST (FlavourModule, SelectingTheLoadedResponseAgainLeavesTheReverbPlaying)
{
    // Every change handler runs again after a parameter queue overflow, the reverb tail's with the response
    // that is already playing. The reverb must carry on as if nothing happened: no new load (which fades the
    // send out and in again and starts new convolution threads), the same wet signal as a twin's.
    const double sr = 48000.0;
    const int n = (int)(0.4 * sr);
    Stereo in (n);
    in.left = noise (n, 0.25f, 71);
    in.right = noise (n, 0.25f, 72);

    for (const bool loadNow : {true, false})
    {
        auto twin = makeModule (reverbOnly(), sr);
        auto m = makeModule (reverbOnly(), sr);
        Stereo warmTwin = in, warm = in;
        run (*twin, warmTwin);
        run (*m, warm);

        const int loads = m->getNumIrLoads();
        m->setReverbTail (m->getSelectedIr(), loadNow);
        EXPECT_EQ (m->getNumIrLoads(), loads) << "loadNow " << loadNow;
        EXPECT_EQ (m->getLoadedIr(), 4);

        Stereo outTwin = in, out = in;
        run (*twin, outTwin);
        run (*m, out);
        const auto wetTwin = wetOf (outTwin, in);
        const auto wet = wetOf (out, in);
        const double steady = rms (wetTwin.left, 0, n);
        ASSERT_GT (steady, 1.0e-3);
        for (int start = 0; start < (int)(0.1 * sr); start += 512)
            EXPECT_GT (rms (wet.left, start, start + 512), 0.7 * rms (wetTwin.left, start, start + 512))
                << "a dip at " << start << ", loadNow " << loadNow;
        EXPECT_LT (rms (difference (wet.left, wetTwin.left), 0, n), 1.0e-3 * steady) << "loadNow " << loadNow;
    }
}

namespace
{
/** Runs the input through both modules (in blocks of blockSize) and checks that their reverbs, the wet parts
    of the outputs, differ on each side by less than bound times the twin's level. */
void expectTheSameReverb (FlavourModule& m, FlavourModule& twin, const Stereo& in, double bound,
                          int blockSize = 512)
{
    const int n = in.size();
    Stereo out = in, outTwin = in;
    run (m, out, blockSize);
    run (twin, outTwin, blockSize);
    const auto wet = wetOf (out, in);
    const auto wetTwin = wetOf (outTwin, in);
    const double steady = rms (wetTwin.left, 0, n);
    ASSERT_GT (steady, 1.0e-3);
    EXPECT_LT (rms (difference (wet.left, wetTwin.left), 0, n), bound * steady);
    EXPECT_LT (rms (difference (wet.right, wetTwin.right), 0, n), bound * steady);
}
} // namespace

TEST (FlavourModule, PreparingAgainAtTheSameRateKeepsTheResponseAndStartsAfresh)
{
    // A new preparation at the rate the module plays at, with the same selection, loads nothing; like every
    // other part of the module, the reverb then starts from silence: what it played before is not heard, and
    // what comes in is heard at once, as from a module made afresh.
    const double sr = 48000.0;
    const int n = (int)(0.3 * sr);
    Stereo in (n);
    in.left = noise (n, 0.25f, 81);
    in.right = noise (n, 0.25f, 82);

    auto m = makeModule (reverbOnly(), sr);
    Stereo before = in;
    run (*m, before);
    const int loads = m->getNumIrLoads();

    m->prepare (sr, 2, 400); // another block size, cut as the 512-sample blocks are
    EXPECT_EQ (m->getNumIrLoads(), loads);
    EXPECT_EQ (m->getLoadedIr(), 4);

    Stereo silence (4096);
    run (*m, silence);
    EXPECT_EQ (maxAbs (silence.left, 0, 4096), 0.0f) << "the reverb goes on from before the preparation";
    EXPECT_EQ (maxAbs (silence.right, 0, 4096), 0.0f);

    auto fresh = makeModule (reverbOnly(), sr);
    runSilence (*fresh, (int)(0.2 * sr)); // its first response has faded in
    expectTheSameReverb (*m, *fresh, in, 1.0e-3);
}

TEST (FlavourModule, APrepareForAnotherHostBlockClassCutsTheResponseAgain)
{
    // The response is cut for the host's block (as a power of two from 64 to 1024): a prepare for blocks
    // that are cut otherwise loads the selection again, one for blocks cut the same way does not. The reverb
    // then sounds as in a module prepared for those blocks from the start.
    const double sr = 48000.0;
    auto m = makeModule (reverbOnly(), sr); // 512-sample blocks
    int loads = m->getNumIrLoads();
    for (const auto [block, loadsAgain] : {std::pair{500, false},
                                           {1024, true},
                                           {64, true},
                                           {48, false},
                                           {128, true},
                                           {256, true},
                                           {2048, true},
                                           {4096, false},
                                           {512, true}})
    {
        m->prepare (sr, 2, block);
        EXPECT_EQ (m->getNumIrLoads(), loads + (loadsAgain ? 1 : 0)) << "block " << block;
        loads = m->getNumIrLoads();
    }

    m->prepare (sr, 2, 64);
    runSilence (*m, (int)(0.2 * sr), 64); // the new cut fades in
    auto fresh = makeModule (reverbOnly(), sr, 64);
    runSilence (*fresh, (int)(0.2 * sr), 64);

    const int n = (int)(0.3 * sr);
    Stereo in (n);
    in.left = noise (n, 0.25f, 91);
    in.right = noise (n, 0.25f, 92);
    expectTheSameReverb (*m, *fresh, in, 1.0e-5, 64);
}

TEST (FlavourModule, OutOfRangeReverbTailIsIgnored)
{
    auto m = makeModule (reverbOnly());
    const int loads = m->getNumIrLoads();
    for (int index : {-1, 10, 1000})
    {
        m->setReverbTail (index, true);
        EXPECT_EQ (m->getSelectedIr(), 4) << index;
    }
    EXPECT_EQ (m->getNumIrLoads(), loads);
}

TEST (FlavourModule, EveryParameterAtItsEndsGivesFiniteBoundedOutput)
{
    struct Case
    {
        const char* name;
        std::function<void (Settings&, bool)> set;
    };
    const Case cases[] = {
        {"power", [] (Settings& s, bool high) { s.power = high; }},
        {"gain", [] (Settings& s, bool high) { s.gain = high ? 24.0f : -24.0f; }},
        {"reverb tail", [] (Settings& s, bool high) { s.tail = high ? 9 : 0; }},
        {"detune", [] (Settings& s, bool high) { s.detune = high ? 100.0f : 0.0f; }},
        {"delay repeats", [] (Settings& s, bool high) { s.repeats = high ? 100.0f : 0.0f; }},
        {"delay repeats type", [] (Settings& s, bool high) { s.type = high ? 2 : 0; }},
        {"delay blend", [] (Settings& s, bool high) { s.blend = high ? 100.0f : 0.0f; }},
        {"tilt", [] (Settings& s, bool high) { s.tilt = high ? 100.0f : -100.0f; }},
        {"duck", [] (Settings& s, bool high) { s.duck = high ? 100.0f : 0.0f; }},
    };

    const double sr = 44100.0;
    const int n = (int)(1.5 * sr);
    Stereo in (n);
    in.left = noise (n, 0.5f, 21);
    in.right = noise (n, 0.5f, 22);

    for (const auto& c : cases)
    {
        for (bool high : {false, true})
        {
            Settings s;
            c.set (s, high);
            auto m = makeModule (s, sr, 480);
            Stereo out = in;
            run (*m, out, 480);
            const float gain = std::pow (10.0f, s.gain * 0.05f);
            for (int ch = 0; ch < 2; ++ch)
            {
                EXPECT_TRUE (allFinite (out[ch])) << c.name << (high ? " high" : " low");
                EXPECT_LT (maxAbs (out[ch], 0, n), 0.5f * gain * 8.0f) << c.name << (high ? " high" : " low");
            }
        }
    }
}

TEST (FlavourModule, ReadoutIndicesOutsideTheChannelsReadZero)
{
    auto m = makeModule (Settings{});
    Stereo in (1024);
    in.left.assign (1024, 0.25f);
    in.right.assign (1024, -0.5f);
    run (*m, in);
    EXPECT_FLOAT_EQ (m->getLevel (0), 0.25f);
    EXPECT_FLOAT_EQ (m->getLevel (1), 0.5f);
    EXPECT_EQ (m->getLevel (2), 0.0f);
    EXPECT_EQ (m->getLevel (-1), 0.0f);
}

TEST (FlavourModule, PreparingAgainAtTheSameRateReusesTheBank)
{
    auto m = makeModule (Settings{}, 48000.0);
    const auto bank = m->getImpulseResponseBank();
    const int built = ImpulseResponseBank::getNumBanksBuilt();

    m->prepare (48000.0, 2, 1024);
    EXPECT_EQ (m->getImpulseResponseBank().get(), bank.get());

    FlavourModule other;
    other.prepare (48000.0, 2, 256);
    EXPECT_EQ (other.getImpulseResponseBank().get(), bank.get());
    EXPECT_EQ (ImpulseResponseBank::getNumBanksBuilt(), built);

    // Each prepare loads the selected response of its rate's bank.
    m->prepare (96000.0, 2, 512);
    EXPECT_EQ (m->getLoadedIrLength(), ImpulseResponseBank::entryLength (4, 96000.0));
}

TEST (FlavourModule, NonFiniteInputSamplesDoNotSilenceTheSends)
{
    // A block holding NaN and infinity must not take the reverb and the delay out for the length of their
    // memories: a moment later both sends are back.
    const double sr = 48000.0;
    const int n = (int)(0.5 * sr);
    for (const auto& settings : {reverbOnly(), delayOnly()})
    {
        auto m = makeModule (settings, sr);
        Stereo in (n);
        in.left = noise (n, 0.25f, 61);
        in.right = noise (n, 0.25f, 62);

        Stereo before = in;
        run (*m, before);
        const double steady = rms (wetOf (before, in).left, n / 2, n);

        Stereo bad = in;
        bad.left[100] = std::numeric_limits<float>::quiet_NaN();
        bad.right[200] = std::numeric_limits<float>::infinity();
        bad.left[300] = -std::numeric_limits<float>::infinity();
        run (*m, bad);

        const auto wet = wetOf (bad, in);
        EXPECT_TRUE (allFinite (Signal (wet.left.begin() + 512, wet.left.end())));
        EXPECT_TRUE (allFinite (Signal (wet.right.begin() + 512, wet.right.end())));
        EXPECT_GT (rms (wet.left, (int)(0.3 * sr), n), 0.5 * steady)
            << (settings.detune > 0.0f ? "reverb" : "delay");
    }
}
