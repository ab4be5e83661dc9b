#pragma once

#include "engine/convolution/Convolver.h"
#include "engine/stage/MixableEffectBase.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

/** Smears a signal in time: convolution with a half-second noise burst (starting at -6 dB and falling in a
    straight line in dB to silence), whose output is then shaped by the input's own peak envelope (5 ms
    attack, 50 to 250 ms release). The smear therefore rings while the input is present and dies away with
    the envelope once it stops, even though the burst is longer. Its mix blends the shaped convolution with
    the unprocessed signal; when it is fully dry the convolution is not computed. */
class SmearConvolver : public quendrix::MixableEffectBase
{
public:
    using quendrix::MixableEffectBase::prepare;
    using quendrix::MixableEffectBase::process;

    SmearConvolver();
    ~SmearConvolver() override = default;

    /** The thread its convolution's tail jobs run on (see Convolver::setTailWorker). */
    void setTailWorker (std::shared_ptr<TailWorker> worker) { convolver.setTailWorker (std::move (worker)); }

    /** Envelope release in percent: 0 gives 50 ms, 100 gives 250 ms. */
    void setRelease (float percent);

    float getReleasePercent() const noexcept { return releasePercent; }
    float getReleaseMs() const noexcept { return releasePercent / 100.0f * 200.0f + 50.0f; }

    /** The burst of the last prepare (two channels of sampleRate x 0.5 samples). */
    const juce::AudioBuffer<float>& getImpulseResponse() const noexcept { return impulseResponse; }

    static constexpr float attackMs = 5.0f;
    static constexpr double maximumSampleRate = 768000.0;

protected:
    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void process (juce::AudioBuffer<float>& buffer) override;

private:
    void buildImpulseResponse (double sr);

    float releasePercent = 100.0f;
    juce::AudioBuffer<float> impulseResponse;
    double responseRate = -1.0; // the rate impulseResponse was built for
    Convolver convolver;
    /** The envelope's one-pole coefficient for a time in ms (0 below a microsecond). */
    float envelopeCoefficient (float ms) const noexcept;
    void updateEnvelopeCoefficients() noexcept;

    // The peak envelope: rising with the attack coefficient, falling with the release one.
    double envelopeExpFactor = -0.142; // -2 pi x 1000 / the sample rate, once prepared
    float envelopeAttack = 0.0f, envelopeRelease = 0.0f;
    float envelope = 0.0f;        // the envelope's state, the same for every channel
    std::vector<float> inputPeak; // the loudest channel's magnitude, then its envelope, sample by sample
};
