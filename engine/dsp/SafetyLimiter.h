#pragma once

#include "engine/dsp/Compressor.h"

/** The output limiter: per channel, instant attack and exponential release, keeping every sample within
    the ceiling. Each sample is divided by a follower of how far the input went above the ceiling. */
class SafetyLimiter : public quendrix::MixableEffectBase
{
public:
    using quendrix::MixableEffectBase::prepare;
    using quendrix::MixableEffectBase::process;

    SafetyLimiter();
    ~SafetyLimiter() override = default;

    void setRelease (float ms) { follower.setRelease (ms); }

    float getCeiling() const noexcept { return ceiling; }
    const EnvelopeFollower& getFollower() const noexcept { return follower; }

protected:
    void prepare (const juce::dsp::ProcessSpec& spec) override { follower.prepare (spec); }
    void process (juce::AudioBuffer<float>& buffer) override;

private:
    EnvelopeFollower follower;
    float ceiling = 1.0f;
};
