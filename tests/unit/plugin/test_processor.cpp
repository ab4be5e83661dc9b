#include "plugin/QuendrixAudioProcessor.h"
#include "support/ParameterTable.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

namespace
{
juce::AudioProcessor::BusesLayout layout (int in, int out)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (in));
    l.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (out));
    return l;
}
} // namespace

TEST (Processor, BypassedMonoInputReachesBothOutputsAndStereoPassesUntouched)
{
    quendrix::QuendrixAudioProcessor processor;
    ASSERT_TRUE (processor.setBusesLayout (layout (1, 2)));
    processor.prepareToPlay (48000.0, 64);

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    for (int i = 0; i < 64; ++i)
    {
        buffer.setSample (0, i, (float)i / 64.0f);
        buffer.setSample (1, i, 123.0f); // whatever the host left there
    }
    processor.processBlockBypassed (buffer, midi);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (buffer.getSample (1, i), (float)i / 64.0f);

    ASSERT_TRUE (processor.setBusesLayout (layout (2, 2)));
    for (int i = 0; i < 64; ++i)
        buffer.setSample (1, i, 5.0f);
    processor.processBlockBypassed (buffer, midi);
    EXPECT_EQ (buffer.getSample (1, 10), 5.0f);
}

TEST (Processor, NonFiniteInputBecomesSilenceAndOutputStaysFinite)
{
    quendrix::QuendrixAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    for (int block = 0; block < 20; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i,
                                  i % 3 == 0   ? std::numeric_limits<float>::quiet_NaN()
                                  : i % 3 == 1 ? std::numeric_limits<float>::infinity()
                                               : 0.5f);
        processor.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    }
}

TEST (Processor, BlocksBeforePrepareAndEmptyBlocksAreHarmless)
{
    quendrix::QuendrixAudioProcessor processor;
    juce::AudioBuffer<float> buffer (2, 32);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi); // never prepared

    processor.prepareToPlay (44100.0, 32);
    juce::AudioBuffer<float> empty (2, 0);
    processor.processBlock (empty, midi);
    processor.prepareToPlay (96000.0, 4096); // a new rate and size
    juce::AudioBuffer<float> big (2, 4096);
    big.clear();
    processor.processBlock (big, midi);
    SUCCEED();
}

TEST (Processor, MeterIndexesMapToChannels)
{
    quendrix::QuendrixAudioProcessor processor;
    processor.prepareToPlay (48000.0, 128);
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    processor.getParameterManager()->setParameterValue ("safety_limiter", 0.0f);
    processor.getParameterManager()->setParameterValue ("power", 0.0f); // the signal passes unchanged
    for (int block = 0; block < 40; ++block)
    {
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), -0.5f, 128);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 0.25f, 128);
        processor.processBlock (buffer, midi);
    }
    // The largest magnitude, so a negative-going block reads as its size.
    EXPECT_FLOAT_EQ (processor.getMeterLevel (6), 0.5f);
    EXPECT_FLOAT_EQ (processor.getMeterLevel (8), 0.5f);
    EXPECT_FLOAT_EQ (processor.getMeterLevel (7), 0.25f);
    EXPECT_FLOAT_EQ (processor.getMeterLevel (9), 0.25f);
    EXPECT_EQ (processor.getGainReduction (2), 0.0f);
}

// A render that the host marks as offline computes the convolution tails on the audio thread instead of the
// tail thread, and sounds exactly as the same render played in real time, switched back and forth midway.
TEST (Processor, AnOfflineRenderSoundsAsPlayingInRealTime)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256, blocks = 560; // 3 s
    struct Render
    {
        quendrix::QuendrixAudioProcessor processor;
        juce::AudioBuffer<float> output{2, blocks* blockSize};
    };
    Render offline, switched;
    for (auto* r : {&offline, &switched})
    {
        for (const auto& entry : parameter_table::parameters)
            if (parameter_table::hasHeavyValue (entry))
                r->processor.getParameterManager()->setParameterValue (entry.id, entry.heavy);
        // Offline from the start, so that both load the reverb's response at once in their first block.
        r->processor.setNonRealtime (true);
        r->processor.prepareToPlay (rate, blockSize);
    }
    const auto jobs = [] (Render& r) { return r.processor.getEffect().getTailJobCounts(); };

    juce::Random random (17);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int b = 0; b < blocks; ++b)
    {
        // Bursts of noise with silence between them, so that the tails ring out as well.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, (b / 40) % 2 == 0 ? random.nextFloat() - 0.5f : 0.0f);
        for (auto* r : {&offline, &switched})
        {
            // Real time from the tenth block on, in stretches of 60 blocks with stretches of 25 offline.
            if (r == &switched)
                r->processor.setNonRealtime (b < 10 || (b - 10) % 85 >= 60);
            juce::AudioBuffer<float> block (buffer);
            r->processor.processBlock (block, midi);
            for (int ch = 0; ch < 2; ++ch)
                r->output.copyFrom (ch, b * blockSize, block, ch, 0, blockSize);
        }
        // At the end of the first real-time stretch a job is waiting for the tail thread (each tail period
        // asks for the next): the thread takes it.
        if (b == 69)
            ASSERT_TRUE (testwait::until ([&] { return jobs (switched).byWorker > 0; }))
                << "the tail thread took no job in real time";
    }

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blocks * blockSize; ++i)
            ASSERT_EQ (switched.output.getSample (ch, i), offline.output.getSample (ch, i))
                << "channel " << ch << ", sample " << i;
    EXPECT_GT (offline.output.getMagnitude (0, blocks * blockSize - 2 * blockSize, 2 * blockSize), 0.0f)
        << "no tail rang out";
    EXPECT_EQ (jobs (offline).byWorker, 0u);
    EXPECT_EQ (jobs (offline).waited, 0u);
    EXPECT_GT (jobs (offline).byCaller, 0u);
}
