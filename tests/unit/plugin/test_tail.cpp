// The tail the processor reports to hosts: long enough for what its settings really play after the input
// stops (measured on renders), finite, following the settings and the host's tempo on the message thread, and
// told to the host when it changes, a sweep coalesced.

#include "plugin/QuendrixAudioProcessor.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

using quendrix::EffectTail;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

/** A host's play head that gives a tempo. */
struct TempoPlayHead : juce::AudioPlayHead
{
    explicit TempoPlayHead (double tempo) : bpm (tempo) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo position;
        position.setBpm (bpm);
        position.setIsPlaying (true);
        return position;
    }

    double bpm;
};

using Settings = std::vector<std::pair<const char*, float>>;

void apply (quendrix::QuendrixAudioProcessor& processor, const Settings& settings)
{
    for (const auto& [id, value] : settings)
        processor.getParameterManager()->setParameterValue (id, value);
}

/** Runs the message loop until the processor's reporter has taken that many more looks. */
bool waitForLooks (quendrix::QuendrixAudioProcessor& processor, int count)
{
    const int looks = processor.getTailReporter().getNumLooks();
    return testwait::pumpUntil ([&] { return processor.getTailReporter().getNumLooks() >= looks + count; });
}

/** Waits until the reporter has taken in what the settings are now (a look that began before a change may
    have missed it; the one after cannot). */
bool reporterCaughtUp (quendrix::QuendrixAudioProcessor& processor)
{
    return waitForLooks (processor, 2);
}

/** The reported tail for settings, at the default tempo or the host's. */
double reportedFor (const Settings& settings, double hostTempo = 0.0)
{
    quendrix::QuendrixAudioProcessor processor;
    apply (processor, settings);
    TempoPlayHead playHead (hostTempo);
    if (hostTempo > 0.0)
        processor.setPlayHead (&playHead);
    processor.prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> block (2, blockSize);
    block.clear();
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);
    EXPECT_TRUE (reporterCaughtUp (processor));
    return processor.getTailLengthSeconds();
}

/** What a render shows: how long after the input stopped the output was last above -60 dB relative to the
    output's peak while the input played, and the tail the processor reported for it. */
struct Tail
{
    double reportedSeconds = 0.0;
    double heardSeconds = 0.0;
};

enum class Input
{
    noise, // uniform noise, peaks at -6 dBFS times the amplitude
    sine   // a sine at -6 dBFS times the amplitude
};

/** Renders, offline (so that the selected response is loaded in the first block): 0.5 s of silence for the
    settings to settle, a second of input, and silence for the reported tail and two seconds more. */
Tail renderTail (const Settings& settings, double hostTempo = 0.0, Input input = Input::noise,
                 float amplitude = 1.0f, double sineHz = 400.0)
{
    quendrix::QuendrixAudioProcessor processor;
    apply (processor, settings);
    TempoPlayHead playHead (hostTempo);
    if (hostTempo > 0.0)
        processor.setPlayHead (&playHead);
    processor.setNonRealtime (true);
    processor.prepareToPlay (rate, blockSize);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (2, blockSize);
    block.clear();
    processor.processBlock (block, midi); // the settings and the tempo reach the engine
    EXPECT_TRUE (reporterCaughtUp (processor));

    Tail tail;
    tail.reportedSeconds = processor.getTailLengthSeconds();

    const int settle = (int)(0.5 * rate), end = settle + (int)rate;
    const int total = end + (int)((tail.reportedSeconds + 2.0) * rate);
    juce::Random random (25);
    std::vector<float> magnitudes;
    magnitudes.reserve ((size_t)total);
    float peakWhilePlaying = 0.0f;

    for (int start = 0; start < total; start += blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const int n = start + i;
            const float x =
                input == Input::noise
                    ? random.nextFloat() - 0.5f
                    : 0.5f * (float)std::sin (2.0 * juce::MathConstants<double>::pi * sineHz * n / rate);
            for (int ch = 0; ch < 2; ++ch)
                block.setSample (ch, i, n >= settle && n < end ? amplitude * x : 0.0f);
        }
        processor.processBlock (block, midi);
        for (int i = 0; i < blockSize; ++i)
        {
            const float m = std::max (std::abs (block.getSample (0, i)), std::abs (block.getSample (1, i)));
            magnitudes.push_back (m);
            if (start + i >= settle && start + i < end)
                peakWhilePlaying = std::max (peakWhilePlaying, m);
        }
    }

    int last = end - 1;
    for (int n = (int)magnitudes.size() - 1; n >= end; --n)
        if (magnitudes[(size_t)n] > peakWhilePlaying * 0.001f)
        {
            last = n;
            break;
        }

    tail.heardSeconds = (last + 1 - end) / rate;
    EXPECT_LT (last, (int)magnitudes.size() - (int)rate) << "the render ran out before the tail did";
    return tail;
}
} // namespace

//==================================================================================================================
TEST (ProcessorTail, NothingAboveMinus60dBIsHeardAfterTheReportedTail)
{
    struct Case
    {
        const char* name;
        Settings settings;
        double hostTempo = 0.0;
        Input input = Input::noise;
        float amplitude = 1.0f;
    };

    const Case cases[] = {
        {"the default preset", {}},
        {"the longest response at full level", {{"flavour_reverb_tail", 9.0f}, {"flavour_detune", 100.0f}}},
        {"high repeats on the longest pattern",
         {{"flavour_delay_repeats", 90.0f},
          {"flavour_delay_repeats_type", 2.0f},
          {"flavour_delay_blend", 100.0f}}},
        {"high repeats tilted up, at a host tempo between samples",
         {{"flavour_delay_repeats", 80.0f},
          {"flavour_delay_repeats_type", 2.0f},
          {"flavour_delay_blend", 100.0f},
          {"flavour_tilt", 100.0f}},
         97.0},
        {"a quiet 400 Hz tone, repeats undimmed by the loop's low-pass, nothing ducked",
         {{"flavour_delay_repeats", 90.0f},
          {"flavour_delay_repeats_type", 2.0f},
          {"flavour_delay_blend", 100.0f},
          {"flavour_duck", 0.0f}},
         0.0,
         Input::sine,
         0.01f},
    };

    for (const auto& c : cases)
    {
        const auto tail = renderTail (c.settings, c.hostTempo, c.input, c.amplitude);
        EXPECT_TRUE (std::isfinite (tail.reportedSeconds)) << c.name;
        EXPECT_LE (tail.heardSeconds, tail.reportedSeconds) << c.name;
        // There is a tail to lose: a report of no tail would fail here.
        EXPECT_GT (tail.heardSeconds, 0.5) << c.name;
        RecordProperty (c.name, (juce::String (tail.heardSeconds, 2) + " s heard, " +
                                 juce::String (tail.reportedSeconds, 2) + " s reported")
                                    .toStdString());
    }
}

TEST (ProcessorTail, TheShortTailsEndWithinTheirAllowance)
{
    // No reverb level and no delay; the filters at their slowest corners and the smear at full.
    const auto tail = renderTail ({{"flavour_detune", 0.0f},
                                   {"flavour_delay_blend", 0.0f},
                                   {"thicken_diffuse", 100.0f},
                                   {"thicken_tone", 100.0f},
                                   {"control_hicut", 40.0f},
                                   {"control_locut", 20.0f}});
    EXPECT_LE (tail.heardSeconds, EffectTail::shortTailsSeconds);
    EXPECT_GT (tail.heardSeconds, 0.0);
}

TEST (ProcessorTail, ReportsWhatTheSettingsNeedFiniteAndCapped)
{
    const double byDefault = reportedFor ({});

    struct Case
    {
        const char* name;
        Settings settings;
        double hostTempo;
        double atLeast, atMost;
    };

    // The lower limits: the response's length, and the time the echoes take to fall by 60 dB, each pass
    // through a line taking off 20 log10 (repeats) dB (at 25 % 60 dB after five passes, so the sixth echo is
    // the last; at 90 % after 66).
    const Case cases[] = {
        {"the default preset (2.5 s, 25 % repeats of 250 ms)", {}, 0.0, 2.5 + 6 * 0.25, 8.0},
        {"the longest response", {{"flavour_reverb_tail", 9.0f}}, 0.0, 5.0 + 6 * 0.25, 10.0},
        {"90 % repeats of 500 ms",
         {{"flavour_delay_repeats", 90.0f}, {"flavour_delay_repeats_type", 2.0f}},
         0.0,
         2.5 + 66 * 0.5,
         EffectTail::capSeconds},
        {"the default preset at 60 BPM (echoes of 500 ms)", {}, 60.0, 2.5 + 6 * 0.5, byDefault + 2.0},
        {"full repeats, which never fall",
         {{"flavour_delay_repeats", 100.0f}},
         0.0,
         EffectTail::capSeconds,
         EffectTail::capSeconds},
        {"97 % repeats of a second at 60 BPM",
         {{"flavour_delay_repeats", 97.0f}, {"flavour_delay_repeats_type", 2.0f}},
         60.0,
         EffectTail::capSeconds,
         EffectTail::capSeconds},
        {"the delay switched off (level 0)", {{"flavour_delay_blend", 0.0f}}, 0.0, 2.5, byDefault - 1.0},
        // A section or the effect switched off, or mixed dry, keeps its ring for when it comes back; so does
        // a reverb at level 0.
        {"the plug-in switched off", {{"power", 0.0f}}, 0.0, byDefault, byDefault},
        {"the flavour section switched off", {{"flavour_power", 0.0f}}, 0.0, byDefault, byDefault},
        {"mixed fully dry", {{"mix", 0.0f}}, 0.0, byDefault, byDefault},
        {"the reverb at level 0", {{"flavour_detune", 0.0f}}, 0.0, byDefault, byDefault},
    };

    for (const auto& c : cases)
    {
        const double seconds = reportedFor (c.settings, c.hostTempo);
        EXPECT_TRUE (std::isfinite (seconds)) << c.name;
        EXPECT_GE (seconds, c.atLeast) << c.name;
        EXPECT_LE (seconds, c.atMost) << c.name;
    }
}

TEST (ProcessorTail, FollowsTheSettingsAndTheHostTempoOnTheMessageThread)
{
    quendrix::QuendrixAudioProcessor processor;
    processor.prepareToPlay (rate, blockSize);
    const double at120 = processor.getTailLengthSeconds();

    // A block with a host tempo of 60 BPM: the audio thread only publishes the tempo; the tail follows once
    // the message thread has looked.
    TempoPlayHead playHead (60.0);
    processor.setPlayHead (&playHead);
    juce::AudioBuffer<float> block (2, blockSize);
    block.clear();
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);
    EXPECT_EQ (processor.getTailLengthSeconds(), at120) << "nothing is worked out on the audio thread";
    ASSERT_TRUE (testwait::pumpUntil ([&] { return processor.getTailLengthSeconds() != at120; }));
    const double at60 = processor.getTailLengthSeconds();
    EXPECT_GE (at60 - at120, 6 * 0.25) << "the echoes take twice as long";

    // A host that changes a parameter on a thread of its own: the same.
    auto* reverbTail = processor.getParameterManager()->getParameter ("flavour_reverb_tail");
    testwait::onOwnThread ([&] { reverbTail->setValueNotifyingHost (1.0f); }); // the 5.0 s response
    EXPECT_EQ (processor.getTailLengthSeconds(), at60);
    ASSERT_TRUE (testwait::pumpUntil ([&] { return processor.getTailLengthSeconds() != at60; }));
    EXPECT_NEAR (processor.getTailLengthSeconds() - at60, 2.5, 1e-9);

    // A state restore that a host follows with its question at once finds the new value without a look.
    juce::MemoryBlock state;
    quendrix::QuendrixAudioProcessor other;
    other.getStateInformation (state);
    processor.setStateInformation (state.getData(), (int)state.getSize());
    EXPECT_EQ (processor.getTailLengthSeconds(), at60) << "the default response again, at 60 BPM";
}

// Why switching off shortens nothing: what is switched off stops running, reverb and delay with it, and
// plays the rest of their ring when it comes back, however long it was off.
TEST (ProcessorTail, WhatIsSwitchedOffKeepsItsRingForWhenItComesBack)
{
    struct Case
    {
        const char* id;
        float off, on;
    };
    const Case cases[] = {{"flavour_power", 0.0f, 1.0f}, {"power", 0.0f, 1.0f}, {"mix", 0.0f, 100.0f}};

    for (const auto& c : cases)
    {
        quendrix::QuendrixAudioProcessor processor;
        apply (processor,
               {{"flavour_reverb_tail", 9.0f}, {"flavour_detune", 100.0f}, {"flavour_delay_blend", 0.0f}});
        processor.setNonRealtime (true);
        processor.prepareToPlay (rate, blockSize);

        juce::MidiBuffer midi;
        juce::AudioBuffer<float> block (2, blockSize);
        juce::Random random (3);
        auto peakOf = [&] (double seconds, bool noise)
        {
            float peak = 0.0f;
            for (int b = 0; b < (int)(seconds * rate / blockSize); ++b)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        block.setSample (ch, i, noise ? random.nextFloat() - 0.5f : 0.0f);
                processor.processBlock (block, midi);
                peak = std::max (peak, block.getMagnitude (0, blockSize));
            }
            return peak;
        };

        peakOf (0.5, false);
        peakOf (1.0, true);
        ASSERT_GT (peakOf (0.2, false), 0.05f) << c.id << ": the 5 s reverb rings";
        const double ringing = processor.getTailLengthSeconds();

        processor.getParameterManager()->setParameterValue (c.id, c.off);
        peakOf (0.1, false); // the 35 ms fade
        EXPECT_LT (peakOf (3.0, false), 1e-6f) << c.id << ": nothing is heard while off";
        ASSERT_TRUE (reporterCaughtUp (processor));
        EXPECT_EQ (processor.getTailLengthSeconds(), ringing) << c.id;

        processor.getParameterManager()->setParameterValue (c.id, c.on);
        EXPECT_GT (peakOf (0.5, false), 0.02f) << c.id << ": the ring comes back";
    }
}

namespace
{
/** Counts the processor's changes that tell a host about its latency (which carries the tail to hosts). */
struct HostChanges : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (!details.latencyChanged)
            return;
        ++latencyChanges;
        offMessageThread += juce::MessageManager::getInstance()->isThisTheMessageThread() ? 0 : 1;
    }

    std::atomic<int> latencyChanges{0};
    std::atomic<int> offMessageThread{0};
};
} // namespace

TEST (ProcessorTail, TellsTheHostWhenItChangesAndOnlyThen)
{
    quendrix::QuendrixAudioProcessor processor;
    HostChanges host;
    processor.addListener (&host);
    auto& parameters = *processor.getParameterManager();

    // A change of the repeats changes the tail: the host is told, from the message thread.
    const double before = processor.getTailLengthSeconds();
    parameters.setParameterValue ("flavour_delay_repeats", 60.0f);
    ASSERT_TRUE (testwait::pumpUntil ([&] { return host.latencyChanges.load() == 1; }));
    EXPECT_GT (processor.getTailLengthSeconds(), before);
    EXPECT_EQ (host.offMessageThread.load(), 0);

    // A change that leaves the tail as it is tells nothing, however long the reporter looks: well beyond the
    // second within which a change would be told.
    parameters.setParameterValue ("output_gain", -6.0f);
    const int looksPerTelling =
        (int)(quendrix::TailReporter::minimumTellIntervalMs / quendrix::TailReporter::pollIntervalMs);
    ASSERT_TRUE (waitForLooks (processor, 2 * looksPerTelling));
    EXPECT_EQ (host.latencyChanges.load(), 1);

    // The same wait sees a change that alters the tail.
    parameters.setParameterValue ("flavour_delay_repeats", 30.0f);
    ASSERT_TRUE (waitForLooks (processor, 2 * looksPerTelling));
    EXPECT_EQ (host.latencyChanges.load(), 2);
    processor.removeListener (&host);
}

//==================================================================================================================
TEST (TailReporter, TellsAChangeAtOnceAndASweepAtMostOnceASecondEndingOnItsLastValue)
{
    double value = 3.0;
    std::vector<double> told;
    quendrix::TailReporter reporter ([&] { return value; }, [&] { told.push_back (value); });
    EXPECT_EQ (reporter.getSeconds(), 3.0) << "worked out at once";

    // Looks without a change tell nothing (the next part shows that a change would be told).
    for (double t = 0.0; t < 3000.0; t += 100.0)
        reporter.update (t);
    EXPECT_TRUE (told.empty());

    // The first change after a quiet spell is told at the look that finds it.
    value = 4.0;
    reporter.update (3000.0);
    EXPECT_EQ (reporter.getSeconds(), 4.0);
    ASSERT_EQ (told, std::vector<double>{4.0});

    // A sweep of a new value at every look for three seconds: stored at once every time, told once a second,
    // and its last value told after it ends.
    for (int step = 1; step <= 30; ++step)
    {
        value = 4.0 + step * 0.1;
        reporter.update (3000.0 + step * 100.0);
        EXPECT_EQ (reporter.getSeconds(), value);
    }
    EXPECT_LE (told.size(), 4u);
    for (double t = 6100.0; t < 8000.0; t += 100.0)
        reporter.update (t);
    EXPECT_LE (told.size(), 5u);
    EXPECT_EQ (told.back(), value);

    // Back and forth within a second, ending where the host was told last: nothing more to tell.
    const auto tellings = told.size();
    value = 9.0;
    reporter.update (8000.0);
    ASSERT_EQ (told.size(), tellings + 1);
    value = 1.0;
    reporter.update (8100.0);
    value = 9.0;
    reporter.update (8200.0);
    for (double t = 8300.0; t < 10000.0; t += 100.0)
        reporter.update (t);
    EXPECT_EQ (told.size(), tellings + 1);
    EXPECT_EQ (reporter.getSeconds(), 9.0);
}
