#pragma once

#include "engine/stage/MixableEffectBase.h"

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
        juce::dsp::AudioBlock<float> block (buffer);
        processor.process (juce::dsp::ProcessContextReplacing<float> (block));
    }
};

using GainStage = MixableProcessorWrapper<juce::dsp::Gain<float>>;
} // namespace quendrix
