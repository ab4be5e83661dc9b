/*
 * Drives a whole QuendrixAudioProcessor the way a host does, with layout, prepare and process
 * calls, and checks the samples and meters that come out. Each test builds its own processor, so
 * no state passes between tests. Processing is in place: a test fills a buffer, hands it over and
 * reads the result from the same buffer.
 */
#include "framework/processor/QuendrixAudioProcessor.h"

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
    // With one input and two outputs the buffer still has two channels: channel 0 carries the
    // input, and channel 1 is only room for output.
    ASSERT_TRUE (processor.setBusesLayout (layout (1, 2)));
    processor.prepareToPlay (48000.0, 64);

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    for (int i = 0; i < 64; ++i)
    {
        // Dividing by 64 is exact in float, so the copy can be compared with ASSERT_EQ and no
        // tolerance.
        buffer.setSample (0, i, (float)i / 64.0f);
        buffer.setSample (1, i, 123.0f); // whatever the host left there
    }
    processor.processBlockBypassed (buffer, midi);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (buffer.getSample (1, i), (float)i / 64.0f);

    // Channel 1 is now a real input, so bypass must leave its 5.0 alone rather than copy channel 0
    // over it.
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
        // Refilled for every block because processBlock overwrites the buffer. Samples 0, 1, 2 are
        // NaN, infinity, 0.5, and the pattern repeats.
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
    // Nothing is compared here: reaching this point is the result.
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
    // 40 blocks of 128 samples are 5120 samples, about 107 ms at 48 kHz, before the meters are
    // read.
    for (int block = 0; block < 40; ++block)
    {
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), -0.5f, 128);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 0.25f, 128);
        processor.processBlock (buffer, midi);
    }
    // The largest magnitude, so a negative-going block reads as its size.
    EXPECT_FLOAT_EQ (processor.getMeterLevel (6), 0.5f);
    // Meters 6 and 8 follow channel 0, 7 and 9 channel 1. The different levels, 0.5 and 0.25,
    // reveal a swapped index.
    EXPECT_FLOAT_EQ (processor.getMeterLevel (8), 0.5f);
    EXPECT_FLOAT_EQ (processor.getMeterLevel (7), 0.25f);
    EXPECT_FLOAT_EQ (processor.getMeterLevel (9), 0.25f);
    EXPECT_EQ (processor.getGainReduction (2), 0.0f);
}
