#pragma once

#include "engine/dsp/DelayLines.h"
#include "engine/stage/MixableEffectBase.h"

/** A slow modulated delay for up to two channels: each channel's delay sweeps between 0 and 7 ms (times the
    depth) along a sine, the left channel a quarter cycle ahead of the right, so the pitch wobble of the two
    channels is a quarter cycle apart.

    The rate is kept in Hz and the sweep is recomputed for the sample rate at every prepare, so the vibrato
    sounds the same at every rate. Channels beyond the second pass unchanged. */
class VibratoSplitter : public quendrix::MixableEffectBase
{
public:
    static constexpr double maxDelaySeconds = 0.007;

    VibratoSplitter();
    ~VibratoSplitter() override = default;

    using quendrix::MixableEffectBase::prepare;
    using quendrix::MixableEffectBase::process;

    /** Sweep rate in Hz (0 holds the sweep still); negative or non-finite rates are ignored. */
    void setRate (float hz);

    /** Sweep depth in percent of the 7 ms range (0 to 100). */
    void setDepth (float percent);

    float getRate() const noexcept { return rateHz; }
    float getDepth() const noexcept { return depth; }

protected:
    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void process (juce::AudioBuffer<float>& buffer) override;

private:
    void updatePhaseIncrements() noexcept;

    float maxDelaySamples = 480.0f;
    float rateHz = 1.0f;
    float depth = 1.0f;
    ThiranDelayLine delayLines[2];
    float phase[2]{juce::MathConstants<float>::halfPi, 0.0f};
    float phaseIncrement[2]{};
    int lineChannels = 0;
};
