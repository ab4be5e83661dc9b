#pragma once

#include "engine/dsp/Compressor.h"
#include "engine/dsp/DelayLines.h"
#include "engine/stage/MixableEffectBase.h"

#include <juce_dsp/juce_dsp.h>

/** Widens a signal with a short delayed copy: the copy (7.5 ms later) is added to the left channel and
    subtracted from the right. The amount (0 to 0.5) glides to its target with a 10 ms attack and a 100 ms
    release; at 0.5 the left channel is the average of the signal and its delayed copy and the right channel
    half their difference. A single channel gets the left channel's rule. */
class StereoSpreader : public quendrix::MixableEffectBase
{
public:
    using quendrix::MixableEffectBase::prepare;
    using quendrix::MixableEffectBase::process;

    StereoSpreader() = default;
    ~StereoSpreader() override = default;

    /** Spread in percent: the amount becomes percent / 100 x 0.5. */
    void setAmount (float percent);

    float getAmountTarget() const noexcept { return amountTarget; }
    float getDelayMs() const noexcept { return delayMs; }

protected:
    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void process (juce::AudioBuffer<float>& buffer) override;

private:
    std::vector<LinearDelayLine> delayLines; // one per prepared channel
    float delayMs = 7.5f;
    float amountTarget = 100.0f;
    EnvelopeFollower amountSmoother;
    int lineChannels = 0;
};
