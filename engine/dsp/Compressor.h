#pragma once

#include "engine/stage/MixableEffectBase.h"

#include <atomic>
#include <vector>

/** A one-pole attack/release smoother with one state per channel. */
struct EnvelopeFollower
{
    std::vector<float> state;
    float attackMs = 10.0f;
    float releaseMs = 100.0f;
    float attackCoeff = 0.0f;
    float releaseCoeff = 0.0f;
    float sampleRate = 12345.0f;

    EnvelopeFollower() { updateCoefficients(); }

    /** Takes the sample rate and sizes the state to the channel count (new channels start at 0). */
    void prepare (const juce::dsp::ProcessSpec& spec);

    void setAttack (float ms);
    void setRelease (float ms);

    /** 1 - e^(-1 / (time x sample rate)); a time of 0 gives 1, so the state jumps to its target. */
    void updateCoefficients();

    /** Moves the channel's state towards x (attack when rising, release when falling) and returns it.
        A channel without state passes x unchanged. */
    float process (float x, int channel) noexcept
    {
        if (channel < 0 || (size_t)channel >= state.size())
            return x;
        return step (x, state[(size_t)channel], attackCoeff, releaseCoeff);
    }

    /** One channel's follower in local copies, for a run of samples: process gives what the follower's own
        process gives; store puts the state back. (Stores to the samples may alias the follower's members,
        which keeps a member state out of registers.) */
    struct Channel
    {
        float s = 0.0f, attack = 1.0f, release = 1.0f;
        bool hasState = false;

        float process (float x) noexcept { return hasState ? step (x, s, attack, release) : x; }

        /** Whether a step towards x would leave the follower where it is: then it stays there, giving next,
            for as long as x does. Changes nothing. */
        bool holdsAt (float x, float& next) const noexcept
        {
            auto probe = *this;
            next = probe.process (x);
            return next == (hasState ? s : x);
        }
    };

    Channel channel (int index) const noexcept
    {
        Channel c;
        c.hasState = index >= 0 && (size_t)index < state.size();
        c.s = c.hasState ? state[(size_t)index] : 0.0f;
        c.attack = attackCoeff;
        c.release = releaseCoeff;
        return c;
    }

    void store (const Channel& c, int index) noexcept
    {
        if (c.hasState)
            state[(size_t)index] = c.s;
    }

private:
    static float step (float x, float& s, float attack, float release) noexcept
    {
        const float coeff = x > s ? attack : release;
        // A coefficient of 1 lands exactly on the target (the general form may round just short of it).
        s = coeff >= 1.0f ? x : s + (x - s) * coeff;
        return s;
    }
};

/** A feed-forward peak compressor with a soft knee and an optional key input. The gain reduction moves in
    dB at a fixed rate per sample (the follower covers its range, 20 dB, in the attack or release time) and
    is shared by all channels. */
class Compressor : public quendrix::MixableEffectBase
{
public:
    struct Follower
    {
        std::vector<float> state;
        float rangeDb = 20.0f;
        float attackMs = 10.0f;
        float releaseMs = 100.0f;
        float attackStep = 0.0f;
        float releaseStep = 0.0f;
        float followerSampleRate = 12345.0f;
    };

    using quendrix::MixableEffectBase::prepare;
    using quendrix::MixableEffectBase::process;

    Compressor();
    ~Compressor() override = default;

    void setThreshold (float dB);
    void setKnee (float dB);
    void setRatio (float r);
    /** Infinite ratio from now on. */
    void setLimiting();
    void setAttack (float ms);
    void setRelease (float ms);

    /** The key buffer read sample by sample in process; null keys the compressor on its own input. The
        buffer is not owned and must hold at least as many samples as the blocks processed. */
    void setSideChain (juce::AudioBuffer<float>* key) noexcept { sideChain = key; }

    /** The current gain change in dB (0 or negative). Safe to call from any thread. */
    float getGainReduction() const noexcept { return gainReduction.load (std::memory_order_relaxed); }

    bool isInKnee (float levelDb) const noexcept { return lowerKnee <= levelDb && levelDb <= upperKnee; }

    /** Recomputes the follower's dB-per-sample steps from its times and sample rate. */
    void updateFollowerSteps();

    /** The reduction in dB that the gain computer asks for at a key level (0 or positive). */
    float wantedReduction (float levelDb) const noexcept;

    float getThreshold() const noexcept { return threshold; }
    float getRatio() const noexcept { return ratio; }
    float getKnee() const noexcept { return knee; }
    float getSlope() const noexcept { return slope; }
    bool isLimiting() const noexcept { return limiting; }
    const Follower& getFollower() const noexcept { return follower; }

protected:
    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    /** Nothing is compressed while the stage is off, so the readout shows no reduction. */
    void processBypassed (juce::AudioBuffer<float>&) override;

private:
    void updateKnee() noexcept;

    float threshold = 0.0f;
    float ratio = 4.0f;
    float knee = 0.0f;
    float upperKnee = 0.0f;
    float lowerKnee = 0.0f;
    float slope = 1.0f;
    bool limiting = false;
    std::atomic<float> gainReduction{0.0f};
    juce::AudioBuffer<float>* sideChain = nullptr;
    Follower follower;

    /** Below this key magnitude the gain computer asks for no reduction (0: no such shortcut). */
    float quietKeyLimit = 0.0f;
};
