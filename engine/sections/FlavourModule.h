#pragma once

#include "engine/dsp/BiquadFilter.h"
#include "engine/dsp/Compressor.h"
#include "engine/convolution/Convolver.h"
#include "engine/convolution/ImpulseResponseBank.h"
#include "engine/stage/MeterSource.h"
#include "engine/stage/MixableProcessorWrapper.h"
#include "engine/dsp/SyncedDelay.h"
#include "engine/dsp/VibratoSplitter.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cstdint>
#include <memory>

/** The flavour section, last in the chain. It applies its input gain to the main signal and adds back two
    paths built from it: a reverb tail (convolution with one of ten generated stereo responses, 0.5 s to
    5.0 s) and a tempo-synced feedback delay through a slow vibrato, each with its own level. Their sum is
    ducked by a compressor keyed on the section's input, shaped by a tilt shelf pair and a fixed 200 Hz
    high-pass, and added to the main signal. Switched off, the main signal passes unchanged.

    Both sends are wet-only: when the reverb changes its response, or the delay is switched off or on, the
    send fades to silence and back, never to its unprocessed input.

    A response is loaded only when the selection or the sample rate changes: a prepare at the rate of the last
    one, with the same selection, keeps the loaded response (and clears what the reverb rang with).

    Responses are loaded off the audio thread. A tail change that arrives on the audio thread during real-time
    playback is posted to the message thread; the posted load holds the (immutable, shared) bank it loads
    from and only a weak link to the module, so it does nothing once the module is gone, and it is skipped
    when a prepare has replaced the bank or a newer load has already been made. Posting only fills a slot
    (under a spin lock that the message thread holds for a few assignments) that the message thread looks at
    every 20 ms, so the audio thread neither allocates nor takes the message queue's lock for it.
    Those looks start once a message manager exists, from the first of the module's construction, a prepare
    or a load made at once that finds one (a module built before the message manager delivers from its next
    prepare on). A module given a running tail worker looks only when told: posting also wakes the worker,
    which asks the message thread to look.

    Setters, prepare and process run on the audio thread (prepare on the host's preparing thread). */
class FlavourModule : public quendrix::MixableEffectBase, public MeterSource
{
public:
    using quendrix::MixableEffectBase::prepare;
    using quendrix::MixableEffectBase::process;

    static constexpr int numReverbTails = ImpulseResponseBank::numEntries;

    FlavourModule();
    ~FlavourModule() override;

    /** Acts only when asked for the state that the flavour power flag holds: switches the module and its
        input gain. */
    void setEnabled (bool on) override;

    /** Input gain in dB; -100 dB and below is silence. Glides over 20 ms. */
    void setGain (float dB);
    /** Selects response index (0 to 9: (index + 1) x 0.5 s) and loads it (see updateSelectedIr). An index
        outside that range is ignored. Selecting the response that is playing loads nothing (it still
        outranks a load of another one that was posted and has not arrived). */
    void setReverbTail (int index, bool loadNow);
    /** Reverb level in percent, square law. */
    void setDetune (float percent);
    /** Delay feedback in percent. */
    void setDelayRepeats (float percent);
    /** Delay pattern 0, 1 or 2 (Mode1, Mode2, Mode3); other values do nothing. */
    void setDelayRepeatsType (int type);
    /** Delay level in percent, square law; 0 switches the delay off. */
    void setDelayBlend (float percent);
    /** Tilt in percent (-100 to 100): the low shelf gets -t dB and the high shelf +t dB, t = 0.09 dB per
        percent; 0 switches both shelves off. */
    void setTilt (float percent);
    /** The shelf gain t of a tilt in percent: 0.09 dB per percent, +-9 dB at the ends. */
    static float tiltDb (float percent) noexcept { return (percent + 100.0f) * 18.0f / 200.0f - 9.0f; }
    /** Whether a delay level in percent leaves the delay switched on (only 0 switches it off). */
    static bool delayIsOnAt (float blendPercent) noexcept
    {
        return !juce::approximatelyEqual (blendPercent, 0.0f);
    }
    /** Ducking amount in percent: the ducker's threshold falls from 0 dB to -36 dB. */
    void setDuck (float percent);
    /** The flavour power switch: stores the flag, then setEnabled (on). */
    void setPower (bool on);
    /** The thread the reverb's tail jobs run on (before the first prepare). When it is running, a tail change
        posted from the audio thread wakes it, and it hands the change to the message thread, instead of the
        message thread looking for changes every 20 ms. */
    void setTailWorker (std::shared_ptr<TailWorker> worker);
    /** Passes the host's position to the delay for its tempo. */
    void setPlayHeadPosition (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position);

    /** The ducker's gain change in dB (0 or negative). Safe to call from any thread. */
    float getGainReduction() const noexcept { return ducker.getGainReduction(); }

    /** Loads the selected response into the reverb: at once when loadNow is set, on the message thread, or
        when there is no message thread; otherwise the load is posted to the message thread. A load of the
        entry the reverb already has from the current bank is skipped when it comes to be made. */
    void updateSelectedIr (bool loadNow);

    int getSelectedIr() const noexcept { return selectedIr; }
    bool getPower() const noexcept { return powerOn; }
    /** The bank of the last prepare (null before the first). */
    std::shared_ptr<const ImpulseResponseBank> getImpulseResponseBank() const { return irBank; }
    /** The response index last handed to the reverb's convolver (-1 before the first), its length in
        samples, and how many responses have been handed over. Safe from any thread. */
    int getLoadedIr() const noexcept { return loadedIr.load(); }
    int getLoadedIrLength() const noexcept { return loadedIrLength.load(); }
    int getNumIrLoads() const noexcept { return irLoads.load(); }
    /** How many times the message thread has looked for a tail change posted from the audio thread (and
        loaded it, or found none). A change posted before a look began has been dealt with once the count has
        gone up by two. Safe from any thread. */
    std::uint64_t getNumLoadPolls() const noexcept;

    const Compressor& getDucker() const noexcept { return ducker; }
    const BiquadFilter& getTiltLow() const noexcept { return tiltLow; }
    const BiquadFilter& getTiltHigh() const noexcept { return tiltHigh; }
    const BiquadFilter& getHighPass() const noexcept { return highPass; }
    const SyncedDelay& getDelay() const noexcept { return delay; }
    const VibratoSplitter& getVibrato() const noexcept { return vibrato; }
    float getInputGain() const noexcept { return inputGain.processor.getGainLinear(); }
    float getReverbGain() const noexcept { return reverbGain.processor.getGainLinear(); }
    float getDelayGain() const noexcept { return delayGain.processor.getGainLinear(); }

    static constexpr double gainRampSeconds = 0.02;

protected:
    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void processBypassed (juce::AudioBuffer<float>&) override {}
    void preProcess (juce::AudioBuffer<float>& buffer) override;
    void postProcess (juce::AudioBuffer<float>&) override {}

private:
    class LoadLink;
    class PostedLoad;
    friend class LoadLink;

    /** Fetches the bank for the current sample rate (built once per rate) and loads the selected entry. */
    void buildImpulseResponses();

    /** Hands entry index of a bank to the convolver (never on the audio thread in real-time use). */
    void loadEntry (const ImpulseResponseBank& bank, int index);

    static void runStage (quendrix::MixableEffectBase& stage, juce::AudioBuffer<float>& buffer);

    juce::AudioBuffer<float> reverbBuffer;
    juce::AudioBuffer<float> delayBuffer;
    quendrix::GainStage inputGain;
    quendrix::GainStage reverbGain;
    Convolver convolver;
    std::shared_ptr<const ImpulseResponseBank> irBank;
    SyncedDelay delay;
    VibratoSplitter vibrato;
    quendrix::GainStage delayGain;
    BiquadFilter tiltLow;
    BiquadFilter tiltHigh;
    BiquadFilter highPass;
    Compressor ducker;
    int selectedIr = numReverbTails - 1;
    bool powerOn = false;

    std::shared_ptr<LoadLink> loadLink;
    std::shared_ptr<PostedLoad> postedLoad;
    std::atomic<std::uint64_t> loadCounter{0};
    std::atomic<int> loadedIr{-1};
    std::atomic<int> loadedIrLength{0};
    std::atomic<int> irLoads{0};
};
