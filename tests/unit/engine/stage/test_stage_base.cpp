#include "engine/stage/MixableEffectBase.h"
#include "engine/stage/MixableProcessorWrapper.h"
#include "engine/stage/NoiseSource.h"

#include <gtest/gtest.h>

#include <cmath>

using quendrix::MixableEffectBase;

namespace
{
/** A stage whose wet signal is a constant, so every output sample shows the dry/wet gains directly:
    with dry input 1 and wet value 0, the output is the dry gain. */
class ProbeStage : public MixableEffectBase
{
public:
    using MixableEffectBase::prepare;
    using MixableEffectBase::process;

    float wetValue = 0.0f;
    int processCalls = 0;
    int bypassCalls = 0;
    int fullyDryCalls = 0;

    ProbeStage()
    {
        fullyDryCallback = [this] { ++fullyDryCalls; };
    }

    void setCrossfadeLaw (int law) { crossfadeLaw = law; }

protected:
    void prepare (const juce::dsp::ProcessSpec&) override {}
    void process (juce::AudioBuffer<float>& buffer) override
    {
        ++processCalls;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), wetValue, buffer.getNumSamples());
    }
    void processBypassed (juce::AudioBuffer<float>&) override { ++bypassCalls; }
    float processSample (float, int) override { return wetValue; }
};

/** Runs n samples of constant input 1 through the stage and returns the output of channel 0. */
std::vector<float> runOnes (MixableEffectBase& stage, int numChannels, int n, int blockSize)
{
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    for (int done = 0; done < n; done += blockSize)
    {
        const int len = std::min (blockSize, n - done);
        buffer.setSize (numChannels, len, false, false, true);
        for (int ch = 0; ch < numChannels; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, len);
        stage.process (buffer.getArrayOfWritePointers(), numChannels, len);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + len);
    }
    return out;
}
} // namespace

TEST (StageBase, RampLengthIsTheWholePartOf35Milliseconds)
{
    struct Case
    {
        double rate;
        int samples;
    };
    for (const auto& c : {Case{48000.0, 1680}, Case{44100.0, 1543}, Case{96000.0, 3360}})
    {
        ProbeStage stage;
        stage.prepare (c.rate, 2, 256);
        stage.setEnabled (false);

        const auto out = runOnes (stage, 2, c.samples + 256, 256);
        // The dry gain reaches 1 exactly at the ramp's last step and not before.
        EXPECT_LT (out[(size_t)c.samples - 2], 1.0f) << c.rate;
        EXPECT_EQ (out[(size_t)c.samples - 1], 1.0f) << c.rate;
        EXPECT_EQ (stage.getMixLevelDb (0), -100.0f);
        EXPECT_TRUE (stage.isFullyDry());
    }
}

TEST (StageBase, FadeIsLinearInDecibels)
{
    ProbeStage stage;
    stage.prepare (48000.0, 1, 2048);
    stage.setEnabled (false);
    const auto out = runOnes (stage, 1, 1680, 2048);

    // Output = dry gain = 1 - wet gain; the wet gain in dB falls by 100/1680 dB per sample, from the first
    // sample.
    for (int i : {0, 100, 839, 1500})
    {
        const double wetDb = -100.0 * (i + 1) / 1680.0;
        EXPECT_NEAR (1.0 - out[(size_t)i], std::pow (10.0, wetDb / 20.0), 1e-4) << "sample " << i;
    }
}

TEST (StageBase, EverySampleOfAFadeFollowsItsCrossfadeLaw)
{
    // Blocks of 250 samples: the gains are computed four at a time and the last two of each block singly.
    for (const int law : {0, 1})
    {
        std::vector<float> dryOnly, sum;
        for (const float wetValue : {0.0f, 1.0f})
        {
            ProbeStage stage;
            stage.setCrossfadeLaw (law);
            stage.wetValue = wetValue;
            stage.prepare (48000.0, 1, 250);
            stage.setEnabled (false);
            (wetValue == 0.0f ? dryOnly : sum) = runOnes (stage, 1, 1680, 250);
        }

        for (int i = 0; i < 1680; ++i)
        {
            // The wet gain falls 100/1680 dB a sample and is 0 at the ramp's end (-100 dB is silence).
            const double gain = i < 1679 ? std::pow (10.0, -100.0 * (i + 1) / 1680.0 / 20.0) : 0.0;
            const double wet = law == 1 ? std::sqrt (gain) : gain;
            const double dry = law == 1 ? std::sqrt (1.0 - gain) : 1.0 - gain;
            ASSERT_NEAR (dryOnly[(size_t)i], dry, 2e-6) << "law " << law << ", sample " << i;
            ASSERT_NEAR (sum[(size_t)i] - dryOnly[(size_t)i], wet, 2e-6) << "law " << law << ", sample " << i;
        }
    }
}

TEST (StageBase, OffPathSkipsProcessAndFiresTheDryCallbackOnce)
{
    ProbeStage stage;
    stage.prepare (48000.0, 2, 512);
    stage.setEnabled (false);
    runOnes (stage, 2, 1680, 512);
    const int callsAfterFade = stage.processCalls;

    const auto out = runOnes (stage, 2, 2048, 512);
    EXPECT_EQ (stage.processCalls, callsAfterFade);
    EXPECT_EQ (stage.fullyDryCalls, 1);
    for (float v : out)
        ASSERT_EQ (v, 1.0f);

    stage.setMix (0.0);
    stage.setEnabled (true); // mix 0 while enabled behaves as off too
    runOnes (stage, 2, 1024, 512);
    EXPECT_EQ (stage.processCalls, callsAfterFade);
}

TEST (StageBase, HalfMixBlendsByLawAndSharesChannelZerosGains)
{
    struct Case
    {
        int law;
        float wet, dry;
    };
    for (const auto& c : {Case{0, 0.5f, 0.5f}, Case{1, 0.70711f, 0.70711f}})
    {
        ProbeStage stage;
        stage.setCrossfadeLaw (c.law);
        stage.wetValue = 2.0f;
        stage.prepare (48000.0, 2, 512);
        stage.setMix (50.0);

        juce::AudioBuffer<float> buffer (2, 512);
        for (int block = 0; block < 5; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, 512);
            stage.process (buffer.getArrayOfWritePointers(), 2, 512);
        }
        // output = wet * 2 + dry * 1
        EXPECT_NEAR (buffer.getSample (0, 511), 2.0f * c.wet + c.dry, 1e-3) << "law " << c.law;
        EXPECT_EQ (buffer.getSample (1, 511), buffer.getSample (0, 511));
        EXPECT_EQ (stage.getMixLevelDb (1), stage.getMixLevelDb (0));
    }
}

TEST (StageBase, SettingsBeforePrepareLeaveItFullyWetUntilTheNextChange)
{
    ProbeStage stage;
    stage.setMix (0.0);
    stage.prepare (48000.0, 2, 256);
    EXPECT_EQ (stage.getMixLevelDb (0), 0.0f);

    const auto out = runOnes (stage, 2, 256, 256);
    EXPECT_EQ (out.back(), 0.0f); // fully wet: the probe's wet value

    stage.setMix (0.0); // same percentage, but the ramps now head for it
    EXPECT_TRUE (stage.isMixRampRunning (0));
}

TEST (StageBase, RetargetingToTheSameLevelDoesNotRestartTheRamp)
{
    ProbeStage stage;
    stage.prepare (48000.0, 1, 512);
    stage.setMix (50.0);
    runOnes (stage, 1, 512, 512);
    const float midway = stage.getMixLevelDb (0);
    stage.setMix (50.0);
    runOnes (stage, 1, 1680 - 512, 512);
    EXPECT_LT (midway, 0.0f);
    EXPECT_FALSE (stage.isMixRampRunning (0));
    EXPECT_NEAR (stage.getMixLevelDb (0), 20.0f * std::log10 (0.5f), 1e-4);
}

TEST (StageBase, PerSampleDriverFollowsTheChannelsRampAndToleratesMissingRamps)
{
    ProbeStage stage;
    stage.prepare (48000.0, 1, 64);
    stage.setEnabled (false);
    float last = 0.0f;
    for (int i = 0; i < 1680; ++i)
        last = stage.processMixedSample (1.0f, 0);
    EXPECT_EQ (last, 1.0f);
    // Channel 1 has no ramp in a mono preparation: it follows the last ramp instead of reading past the end.
    EXPECT_EQ (stage.processMixedSample (1.0f, 1), 1.0f);
}

TEST (StageBase, LongBlocksAreProcessedInSlices)
{
    ProbeStage stage;
    stage.wetValue = 0.25f;
    stage.prepare (48000.0, 2, 64);
    juce::AudioBuffer<float> buffer (2, 1000);
    buffer.clear();
    stage.process (buffer.getArrayOfWritePointers(), 2, 1000);
    EXPECT_EQ (stage.processCalls, 16);
    EXPECT_EQ (buffer.getSample (1, 999), 0.25f);

    stage.process (buffer.getArrayOfWritePointers(), 2, 0); // an empty block is fine too
}

// A new preparation with another channel count keeps the ramps of the channels that stay (their levels and
// targets), whether the ramps move into the stage or out of it; channels that are new start fully wet, as
// before any setting.
TEST (StageBase, ReprepareWithOtherChannelCountsKeepsTheRampsThatStay)
{
    const struct
    {
        int channels;
        int kept; // channels whose ramp was there before this preparation
    } steps[] = {{2, 2}, {5, 2}, {3, 3}, {1, 1}, {2, 1}, {0, 0}, {4, 0}, {2, 2}};

    ProbeStage stage;
    stage.prepare (48000.0, 2, 64);
    double mix = 90.0;
    stage.setMix (mix);

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.channels);
        stage.prepare (48000.0, step.channels, 64);
        const float level = MixableEffectBase::mixToLevel (mix);
        for (int ch = 0; ch < step.channels; ++ch)
        {
            EXPECT_EQ (stage.getMixLevelDb (ch), ch < step.kept ? level : 0.0f) << "channel " << ch;
            EXPECT_FALSE (stage.isMixRampRunning (ch)) << "channel " << ch;
        }
        // Every channel heads for a new mix, reached at once by the next preparation.
        mix -= 10.0;
        stage.setMix (mix);
    }
}

TEST (GainStage, RampsLinearlyOver20Milliseconds)
{
    quendrix::GainStage gain;
    gain.processor.setRampDurationSeconds (0.02);
    gain.processor.setGainLinear (1.0f);
    gain.prepare (48000.0, 1, 2048);
    gain.processor.setGainLinear (0.0f);

    const auto out = runOnes (gain, 1, 2048, 2048);
    EXPECT_NEAR (out[479], 0.5f, 1e-3);
    EXPECT_GT (out[958], 0.0f);
    EXPECT_EQ (out[960], 0.0f);
}

TEST (NoiseSource, IsDeterministicAndInRange)
{
    NoiseSource a{0, 17}, b{0, 17}, c{0, 18};
    a.reset();
    b.reset();
    c.reset();
    EXPECT_EQ (a.counter, 694200u);

    double sum = 0.0;
    bool differs = false;
    for (int i = 0; i < 100000; ++i)
    {
        const float x = a.next();
        ASSERT_EQ (x, b.next());
        differs = differs || x != c.next();
        ASSERT_GE (x, -1.0f);
        ASSERT_LT (x, 1.0f);
        sum += x;
    }
    EXPECT_TRUE (differs);
    EXPECT_NEAR (sum / 100000.0, 0.0, 0.01);
    EXPECT_EQ (a.counter, 694200u + 100000u);
}
