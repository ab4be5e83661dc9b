#pragma once

#include "engine/stage/MixableEffectBase.h"

/** Folds every channel to the average of all channels. Its mix sets how far the image narrows: fully wet is
    mono, fully dry leaves the image as it is. A single channel passes unchanged. */
class StereoToMono : public quendrix::MixableEffectBase
{
public:
    using quendrix::MixableEffectBase::prepare;
    using quendrix::MixableEffectBase::process;

    StereoToMono() = default;
    ~StereoToMono() override = default;

protected:
    void prepare (const juce::dsp::ProcessSpec&) override {}
    void process (juce::AudioBuffer<float>& buffer) override;
};
