#pragma once

#include "engine/sections/ControlModule.h"
#include "engine/sections/FlavourModule.h"
#include "engine/stage/MeterSource.h"
#include "engine/stage/MixableEffectBase.h"
#include "engine/stage/MixableProcessorWrapper.h"
#include "engine/dsp/SafetyLimiter.h"
#include "engine/sections/ThickenModule.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>

namespace quendrix
{
class QuendrixAudioProcessor;

/** The whole sound engine as one stage: input gain, then the control, thicken and flavour sections in series,
    then the output gain and the safety limiter. Its own enable switch and mix fade the sections and the two
   gain stages in and out together. Every setter runs on the audio thread (from the parameter change
   handlers). */
class Effect : public MixableEffectBase
{
public:
    explicit Effect (QuendrixAudioProcessor* owner);
    ~Effect() override = default;

    using MixableEffectBase::prepare;
    using MixableEffectBase::process;

    void setEnabled (bool on) override;

    void setInputGain (float dB);
    void setOutputGain (float dB);
    void setSafetyLimiterEnabled (bool on);
    void setControlPower (bool on);
    void setControlGain (float dB);
    void setControlLoCut (float hz);
    void setControlHiCut (float hz);
    void setControlDrive (float percent);
    void setControlDriveType (int type);
    void setControlMix (float percent);
    void setControlChop (float percent);
    void setControlRelease (float ms);
    void setThickenPower (bool on);
    void setThickenGain (float dB);
    void setThickenSpread (float percent);
    void setThickenDiffuse (float percent);
    void setThickenTone (float percent);
    void setThickenWidth (float percent);
    void setThickenSolo (bool on);
    void setFlavourPower (bool on);
    void setFlavourGain (float dB);
    void setFlavourReverbTail (int index, bool loadNow);
    void setFlavourDetune (float percent);
    void setFlavourDelayRepeats (float percent);
    void setFlavourDelayRepeatsType (int type);
    void setFlavourDelayBlend (float percent);
    void setFlavourTilt (float percent);
    void setFlavourDuck (float percent);
    void setPlayHeadPosition (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position);

    /** Level readouts: type 1 control, 2 thicken, 3 flavour (index 0 or 1), 4 the output; anything else 0. */
    float getLevel (int type, int index) const;

    /** Gain reduction: 0 the control module's compressors, 1 the flavour module's ducker; anything else 0. */
    float getGainReduction (int which) const;

    /** The synced delay's tempo in BPM: the host's last one, 120 until a host gives one. Audio thread. */
    float getDelayTempo() const noexcept { return flavourModule.getDelay().getBpm(); }

    /** The host renders offline (or plays in real time again): the convolvers' tail jobs are then computed
        on the audio thread as they come, without the hand-off to the tail thread (see
        TailWorker::setRenderingOffline). Any thread. */
    void setRenderingOffline (bool offline) noexcept { tailWorker->setRenderingOffline (offline); }

    /** The tail jobs of the instance's convolvers so far (see TailWorker::getJobCounts). */
    TailWorker::JobCounts getTailJobCounts() const noexcept { return tailWorker->getJobCounts(); }
    const TailWorker& getTailWorker() const noexcept { return *tailWorker; }

    /** 10^(dB/20) in single precision above -100 dB, else 0. */
    static float decibelsToGain (float dB) noexcept;

protected:
    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void preProcess (juce::AudioBuffer<float>& buffer) override;
    void postProcess (juce::AudioBuffer<float>& buffer) override;

private:
    static void runStage (MixableEffectBase& stage, juce::AudioBuffer<float>& buffer);

    QuendrixAudioProcessor* audioProcessor;
    std::shared_ptr<TailWorker> tailWorker; // the one thread of the reverb's and the smear's tail jobs
    GainStage inputGain;
    GainStage outputGain;
    ControlModule controlModule;
    ThickenModule thickenModule;
    juce::AudioBuffer<float> thickenBuffer; // the copy that the thicken section processes, sized at prepare
    GainStage mainPathGain;
    FlavourModule flavourModule;
    SafetyLimiter safetyLimiter;
    std::atomic<float> outputPeaks[2]{0.0f, 0.0f};
};
} // namespace quendrix
