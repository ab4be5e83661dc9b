#include "AllocationCounter.h"

#include "framework/QuendrixAudioProcessor.h"

#include <gtest/gtest.h>

TEST (AudioThread, ProcessBlockDoesNotAllocateInSteadyState)
{
    struct Case
    {
        double rate;
        int maxBlock;
        int inputs, outputs;
    };
    const Case cases[] = {{48000.0, 512, 2, 2}, {44100.0, 64, 1, 2}, {96000.0, 2048, 1, 1}};

    for (const auto& c : cases)
    {
        quendrix::QuendrixAudioProcessor processor;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (c.inputs));
        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (c.outputs));
        ASSERT_TRUE (processor.setBusesLayout (layout));
        processor.prepareToPlay (c.rate, c.maxBlock);

        const int channels = std::max (c.inputs, c.outputs);
        juce::AudioBuffer<float> storage (channels, c.maxBlock * 3);
        juce::MidiBuffer midi;
        juce::Random random (7);

        auto runBlocks = [&] (int count)
        {
            for (int b = 0; b < count; ++b)
            {
                // Sizes vary from 0 up to beyond the prepared maximum.
                const int n = random.nextInt (c.maxBlock * 3 + 1);
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < n; ++i)
                        storage.setSample (ch, i, random.nextFloat() - 0.5f);
                juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), channels, n);
                processor.processBlock (block, midi);
            }
        };

        runBlocks (4); // the first blocks run every parameter handler
        allocation_counter::start();
        runBlocks (300);
        EXPECT_EQ (allocation_counter::stop(), 0) << c.rate << " Hz, " << c.maxBlock << " samples";
    }
}

TEST (AudioThread, AllocationCounterSeesAllocations)
{
    allocation_counter::start();
    auto* p = new std::vector<int> (100);
    delete p;
    EXPECT_GE (allocation_counter::stop(), 1);
}
