#pragma once

#include "engine/dsp/HighOrderFilter.h"
#include "engine/stage/MeterSource.h"
#include "engine/stage/MixableProcessorWrapper.h"
#include "engine/convolution/SmearConvolver.h"
#include "engine/dsp/StereoSpreader.h"
#include "engine/dsp/StereoToMono.h"

/** The thicken section. The top effect runs it on a copy of the main signal and adds the result back to the
    main path. Four stages in series widen and thicken the copy: the stereo spreader, the smear stage, a tone
    low-pass whose cutoff sits 0 to 4 octaves below the control section's hi cut, and the width stage that
    blends toward mono. Switched off, the module outputs silence, so nothing is added to the main path; its
    meters still show the copy after the input gain.

    All settings arrive through the setters on the audio thread. */
class ThickenModule : public quendrix::MixableEffectBase, public MeterSource
{
public:
    using quendrix::MixableEffectBase::prepare;
    using quendrix::MixableEffectBase::process;

    ThickenModule();
    ~ThickenModule() override = default;

    /** Acts only when asked for the state that the thicken power flag holds; then switches the module, its
        input gain, the spreader, the smear stage and the tone filter together (not the width stage). */
    void setEnabled (bool on) override;

    /** Input gain in dB, applied at once (no glide); -100 dB and below is silence. */
    void setGain (float dB);
    /** Spread in percent: the spreader's amount becomes percent / 100 x 0.5. */
    void setSpread (float percent);
    /** The smear stage's mix in percent. */
    void setDiffuse (float percent);
    /** Tone in percent: the tone cutoff falls from the hi-cut frequency (0) four octaves down (100). */
    void setTone (float percent);
    /** The control section's hi-cut frequency, which the tone cutoff is derived from. */
    void setHiCut (float hz);
    /** Width in percent: 100 leaves the image as it is, 0 makes both channels their average. */
    void setWidth (float percent);
    /** The thicken power switch: stores the flag, then setEnabled (on). */
    void setPower (bool on);
    /** The thread the smear stage's tail jobs run on (before the first prepare). */
    void setTailWorker (std::shared_ptr<TailWorker> worker) { smear.setTailWorker (std::move (worker)); }

    bool getPower() const noexcept { return powerOn; }
    float getToneFrequency() const noexcept { return (float)toneFilter.frequency; }
    float getToneBaseFrequency() const noexcept { return toneBaseFrequency; }
    float getTonePercent() const noexcept { return tonePercent; }
    float getInputGain() const noexcept { return inputGain.processor.getGainLinear(); }
    const StereoSpreader& getSpreader() const noexcept { return spreader; }
    const SmearConvolver& getSmear() const noexcept { return smear; }
    const HighOrderFilter& getToneFilter() const noexcept { return toneFilter; }
    const StereoToMono& getWidthStage() const noexcept { return widthStage; }

protected:
    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void processBypassed (juce::AudioBuffer<float>& buffer) override;
    void preProcess (juce::AudioBuffer<float>& buffer) override;

private:
    static void runStage (quendrix::MixableEffectBase& stage, juce::AudioBuffer<float>& buffer);

    quendrix::GainStage inputGain;
    bool powerOn = false;
    StereoSpreader spreader;
    float toneBaseFrequency = 20000.0f;
    SmearConvolver smear;
    float tonePercent = 100.0f;
    HighOrderFilter toneFilter;
    StereoToMono widthStage;
};
