#pragma once

#include "engine/dsp/Compressor.h"
#include "engine/dsp/HighOrderFilter.h"
#include "engine/stage/MeterSource.h"
#include "engine/stage/MixableProcessorWrapper.h"
#include "engine/dsp/TarvolyDistortion.h"

/** The control section, first in the top effect's chain: an input gain, a lo cut and a hi cut, the
    distortion, a compressor keyed by a 400 Hz high-passed copy of the distorted signal, a limiting stage,
    and a make-up gain that follows the chop amount. Its meters show the section's input after its gain.

    All settings arrive through the setters on the audio thread. */
class ControlModule : public quendrix::MixableEffectBase, public MeterSource
{
public:
    using quendrix::MixableEffectBase::prepare;
    using quendrix::MixableEffectBase::process;

    ControlModule();
    ~ControlModule() override = default;

    /** Acts only when asked for the state that the control power flag holds; then switches the module and
        its input gain, cuts, distortion and compressors together. */
    void setEnabled (bool on) override;

    /** The control power switch: stores the flag, then setEnabled (on). */
    void setPower (bool on);

    /** Input gain in dB, applied at once (no glide); -100 dB and below is silence. */
    void setInputGain (float dB);
    void setLoCut (float hz);
    void setHiCut (float hz);
    void setDrive (float percent);
    /** 0, 1 or 2 (Mode1, Mode2, Mode3); any other value does nothing. */
    void setDriveType (int type);
    /** The distortion's own dry/wet mix in percent. */
    void setDistortionMix (float percent);
    /** Chop in percent: the keyed compressor's threshold falls from 0 to -36 dB, the limiting stage's sits
        10 dB above it (at most 0 dB) and the make-up rises once that is below -12 dB. */
    void setChop (float percent);
    /** Release of the keyed compressor in ms. */
    void setRelease (float ms);

    /** Both compressors' gain changes together, in dB (0 or negative). Safe to call from any thread. */
    float getGainReduction() const noexcept;

    bool getPower() const noexcept { return controlPower; }
    const Compressor& getKeyedCompressor() const noexcept { return keyedCompressor; }
    const Compressor& getLimitingCompressor() const noexcept { return limitingCompressor; }
    const TarvolyDistortion& getDistortion() const noexcept { return distortion; }
    const HighOrderFilter& getLoCut() const noexcept { return loCut; }
    const HighOrderFilter& getHiCut() const noexcept { return hiCut; }
    float getMakeupGain() const noexcept { return outputGain.processor.getGainLinear(); }

protected:
    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void processBypassed (juce::AudioBuffer<float>&) override {}
    void preProcess (juce::AudioBuffer<float>& buffer) override;
    void postProcess (juce::AudioBuffer<float>&) override {}

private:
    static void runStage (quendrix::MixableEffectBase& stage, juce::AudioBuffer<float>& buffer);
    static void retune (HighOrderFilter& filter, float hz);

    quendrix::GainStage inputGain;
    quendrix::GainStage outputGain;
    bool controlPower = false;
    HighOrderFilter loCut;
    HighOrderFilter hiCut;
    TarvolyDistortion distortion;
    juce::AudioBuffer<float> sideChainBuffer;
    HighOrderFilter sideChainFilter;
    Compressor keyedCompressor;
    Compressor limitingCompressor;
};
