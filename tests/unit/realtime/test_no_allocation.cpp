#include "support/AllocationTally.h"

#include "plugin/QuendrixAudioProcessor.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <thread>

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
        // Every section on and busy.
        auto& manager = *processor.getParameterManager();
        for (const auto& [id, value] : {std::pair{"thicken_power", 1.0f},
                                        {"flavour_power", 1.0f},
                                        {"flavour_delay_blend", 100.0f},
                                        {"flavour_detune", 100.0f},
                                        {"flavour_delay_repeats", 90.0f},
                                        {"control_drive", 100.0f},
                                        {"thicken_diffuse", 100.0f}})
            manager.setParameterValue (id, value);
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

        // The audio thread is not the message thread, as in a host: work that belongs on the message thread
        // is posted there, not done in the audio callback.
        auto onAudioThread = [] (auto&& work)
        {
            long count = 0;
            testwait::Thread audio (
                [&]
                {
                    allocation_tally::start();
                    work();
                    count = allocation_tally::stop().total();
                });
            audio.join();
            return count;
        };

        onAudioThread ([&] { runBlocks (4); }); // the first blocks run every parameter handler
        long allocations = onAudioThread ([&] { runBlocks (300); });

        // Parameter moves (made here as the message thread would), then their handlers on the audio thread,
        // including a new reverb tail and delay pattern.
        manager.setParameterValue ("flavour_reverb_tail", 7.0f);
        manager.setParameterValue ("flavour_delay_repeats_type", 2.0f);
        manager.setParameterValue ("control_hicut", 5000.0f);
        allocations += onAudioThread ([&] { runBlocks (100); });
        EXPECT_EQ (allocations, 0) << c.rate << " Hz, " << c.maxBlock << " samples";
    }
}

TEST (AudioThread, AllocationCounterSeesAllocations)
{
    allocation_tally::start();
    auto* p = new std::vector<int> (100);
    delete p;
    EXPECT_GE (allocation_tally::stop().total(), 1);
}
