// Every parameter at either end of its range, at the lowest and a high sample rate, with loud input: the
// output stays finite. Found by the automation fuzz target.

#include "plugin/QuendrixAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** Full-scale noise and squares, the loudest audio a host sends. */
void fillLoud (juce::AudioBuffer<float>& buffer, juce::Random& random, std::int64_t& position)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i, ++position)
    {
        const float square = (position / 37) % 2 == 0 ? 1.0f : -1.0f;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.setSample (ch, i, (position / 4800) % 2 == 0 ? square : random.nextFloat() * 2.0f - 1.0f);
    }
}

/** The index of the first block with a non-finite sample, or -1. */
int firstNonFiniteBlock (quendrix::QuendrixAudioProcessor& processor, double seconds, int blockSize)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (1234);
    std::int64_t position = 0;
    const int blocks = (int)(seconds * processor.getSampleRate() / blockSize);

    for (int b = 0; b < blocks; ++b)
    {
        fillLoud (buffer, random, position);
        processor.processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                if (!std::isfinite (buffer.getSample (ch, i)))
                    return b;
    }

    return -1;
}
} // namespace

TEST (ExtremeSettings, EveryParameterAtEitherEndKeepsTheOutputFinite)
{
    for (const double rate : {22050.0, 96000.0})
    {
        quendrix::QuendrixAudioProcessor processor;
        processor.setRateAndBufferSizeDetails (rate, 256);
        processor.prepareToPlay (rate, 256);

        juce::MemoryBlock defaults;
        processor.getStateInformation (defaults);

        for (auto* parameter : processor.getParameters())
        {
            for (const float end : {0.0f, 1.0f})
            {
                processor.setStateInformation (defaults.getData(), (int)defaults.getSize());
                parameter->setValueNotifyingHost (end);

                // The limiter off, so that nothing hides a fault upstream of it.
                for (auto* other : processor.getParameters())
                    if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (other))
                        if (withId->getParameterID() == "safety_limiter" && other != parameter)
                            other->setValueNotifyingHost (0.0f);

                EXPECT_EQ (firstNonFiniteBlock (processor, 0.5, 256), -1)
                    << parameter->getName (64) << " at " << end << ", " << rate << " Hz";
            }
        }
    }
}
