#pragma once

#include "engine/stage/MixableEffectBase.h"

#include <type_traits>

namespace quendrix
{
/** Runs a juce::dsp processor as a stage. The wrapped processor is public: owners configure it directly. */
template <typename Processor> class MixableProcessorWrapper : public MixableEffectBase
{
public:
    using MixableEffectBase::prepare;
    using MixableEffectBase::process;

    Processor processor;

protected:
    void prepare (const juce::dsp::ProcessSpec& spec) override { processor.prepare (spec); }

    void process (juce::AudioBuffer<float>& buffer) override
    {
        // A gain that is not ramping multiplies every sample by its value: the same products without the
        // per-sample gains the processor would compute first.
        if constexpr (std::is_same_v<Processor, juce::dsp::Gain<float>>)
            if (!processor.isSmoothing())
            {
                const float gain = processor.getGainLinear();
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch), gain,
                                                           buffer.getNumSamples());
                return;
            }

        juce::dsp::AudioBlock<float> block (buffer);
        processor.process (juce::dsp::ProcessContextReplacing<float> (block));
    }
};

using GainStage = MixableProcessorWrapper<juce::dsp::Gain<float>>;
} // namespace quendrix
