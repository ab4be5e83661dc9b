#include "engine/dsp/Compressor.h"

#include <cmath>

namespace
{
float onePoleCoefficient (float ms, float sampleRate)
{
    if (!(ms > 0.0f) || juce::approximatelyEqual (ms, 0.0f) || !(sampleRate > 0.0f))
        return 1.0f;
    return 1.0f - std::exp (-1.0f / (ms * 0.001f * sampleRate));
}

float stepFor (float rangeDb, float ms, float sampleRate)
{
    if (!(ms > 0.0f) || !(sampleRate > 0.0f))
        return 1e13f; // instant
    const float msPerSample = 1000.0f / sampleRate;
    return rangeDb / (ms / msPerSample);
}
} // namespace

//==============================================================================
void EnvelopeFollower::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = (float)spec.sampleRate;
    state.resize ((size_t)spec.numChannels, 0.0f);
    updateCoefficients();
}

void EnvelopeFollower::setAttack (float ms)
{
    attackMs = ms;
    updateCoefficients();
}

void EnvelopeFollower::setRelease (float ms)
{
    releaseMs = ms;
    updateCoefficients();
}

void EnvelopeFollower::updateCoefficients()
{
    attackCoeff = onePoleCoefficient (attackMs, sampleRate);
    releaseCoeff = onePoleCoefficient (releaseMs, sampleRate);
}

//==============================================================================
Compressor::Compressor()
{
    updateFollowerSteps();
    updateKnee();
}

void Compressor::updateKnee() noexcept
{
    lowerKnee = threshold - knee / 2.0f;
    upperKnee = threshold + knee / 2.0f;

    // Below the start of the knee (or the threshold, for a hard knee) nothing is asked for.
    const float start = knee > 0.0f ? lowerKnee : threshold;
    quietKeyLimit = start > silenceDb ? std::pow (10.0f, start * 0.05f) : 0.0f;
}

void Compressor::setThreshold (float dB)
{
    if (!std::isfinite (dB))
        return;
    threshold = dB;
    updateKnee();
}

void Compressor::setKnee (float dB)
{
    if (!std::isfinite (dB))
        return;
    knee = dB;
    updateKnee();
}

void Compressor::setRatio (float r)
{
    if (!std::isfinite (r))
        return;
    ratio = r;
    slope = limiting ? 1.0f : (r > 0.0f ? 1.0f - 1.0f / r : 0.0f);
}

void Compressor::setLimiting()
{
    limiting = true;
    slope = 1.0f;
}

void Compressor::setAttack (float ms)
{
    follower.attackMs = ms;
    updateFollowerSteps();
}

void Compressor::setRelease (float ms)
{
    follower.releaseMs = ms;
    updateFollowerSteps();
}

void Compressor::updateFollowerSteps()
{
    follower.attackStep = stepFor (follower.rangeDb, follower.attackMs, follower.followerSampleRate);
    follower.releaseStep = stepFor (follower.rangeDb, follower.releaseMs, follower.followerSampleRate);
}

void Compressor::prepare (const juce::dsp::ProcessSpec& spec)
{
    follower.state.resize ((size_t)spec.numChannels, 0.0f);
    follower.followerSampleRate = (float)spec.sampleRate;
    updateFollowerSteps();
}

float Compressor::wantedReduction (float levelDb) const noexcept
{
    float e;
    // With no knee the hard branch applies everywhere (the knee formula would divide by zero).
    if (knee > 0.0f && isInKnee (levelDb))
        e = ((levelDb - lowerKnee) / knee * 0.5f * slope) * (lowerKnee - levelDb);
    else
        e = (threshold - levelDb) * slope;
    return std::max (-e, 0.0f);
}

void Compressor::processBypassed (juce::AudioBuffer<float>&)
{
    // Also called for the dry copy while the stage fades in or out, when the compressor still works on the
    // wet part: the readout goes to 0 only once the stage is off the signal path.
    if (isFullyDry())
        gainReduction.store (0.0f, std::memory_order_relaxed);
}

void Compressor::process (juce::AudioBuffer<float>& buffer)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    if (numSamples <= 0)
        return;

    // The key: the external buffer when set, else the block itself. A cleared key reads as silence.
    const juce::AudioBuffer<float>* key = sideChain != nullptr ? sideChain : &buffer;
    const bool keySilent = key->hasBeenCleared() || key->getNumChannels() <= 0;
    const int keyChannels = keySilent ? 0 : key->getNumChannels();
    const int keySamples = keySilent ? 0 : std::min (numSamples, key->getNumSamples());
    const float* const* keyData = keySilent ? nullptr : key->getArrayOfReadPointers();
    // Asking for write pointers marks a buffer as not clear, so a cleared block is left alone.
    float* const* out = buffer.hasBeenCleared() ? nullptr : buffer.getArrayOfWritePointers();

    float f = follower.state.empty() ? 0.0f : follower.state[0];

    for (int i = 0; i < numSamples; ++i)
    {
        float k = 0.0f;
        if (i < keySamples)
        {
            for (int ch = 0; ch < keyChannels; ++ch)
            {
                const float v = std::abs (keyData[ch][i]);
                if (v > k && std::isfinite (v)) // a non-finite key sample counts as silence
                    k = v;
            }
        }

        // A quiet key with the follower at rest asks for nothing and changes nothing.
        if (f == 0.0f && k < quietKeyLimit)
            continue;

        const float level = k > 0.0f ? std::max (silenceDb, 20.0f * std::log10 (k)) : silenceDb;
        const float r = wantedReduction (level);

        if (r > f)
            f = std::min (f + follower.attackStep, r);
        else
            f = std::max (f - follower.releaseStep, r);

        if (f == 0.0f || out == nullptr)
            continue;

        const float g = -f > silenceDb ? std::pow (10.0f, f * -0.05f) : 0.0f;
        if (g == 1.0f)
            continue;

        for (int ch = 0; ch < numChannels; ++ch)
            out[ch][i] = g == 0.0f ? 0.0f : out[ch][i] * g;
    }

    if (!follower.state.empty())
        follower.state[0] = f;
    gainReduction.store (-f, std::memory_order_relaxed);
}
