#include "engine/dsp/Compressor.h"

#include "engine/stage/FastMath.h"

#include <cmath>
#include <limits>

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

    // In chunks: the key levels of a chunk four at a time, the follower sample by sample, then the gains four
    // at a time.
    constexpr int chunk = 64;
    alignas (16) float peak[chunk], level[chunk], reduction[chunk];
    const float infinity = std::numeric_limits<float>::infinity();

    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = std::min (chunk, numSamples - start);

        // The largest finite key magnitude of every sample (0 past the key's end).
        std::fill (peak, peak + n, 0.0f);
        const int keyed = std::clamp (keySamples - start, 0, n);
        for (int ch = 0; ch < keyChannels; ++ch)
        {
            const float* k = keyData[ch] + start;
            for (int i = 0; i < keyed; ++i)
            {
                const float v = std::abs (k[i]);
                peak[i] =
                    v > peak[i] && v < infinity ? v : peak[i]; // a non-finite key sample counts as silence
            }
        }

        // A quiet chunk with the follower at rest changes nothing (the loop below would give no reduction).
        float loudest = 0.0f;
        for (int i = 0; i < n; ++i)
            loudest = std::max (loudest, peak[i]);
        if (f == 0.0f && loudest < quietKeyLimit)
            continue;

        // Its level in dB, limited below to silence (20 log10 of 1e-5 is -100).
        std::copy (peak, peak + n, level);
        fastmath::transform (level, n,
                             [] (auto k)
                             {
                                 const auto silence = decltype (k){} + silenceDb;
                                 const auto dB = fastmath::log2 (k) * 6.0205999f; // 20 log10(2)
                                 return k > 1.0e-5f ? (dB > silenceDb ? dB : silence) : silence;
                             });

        // What the gain computer asks for at each level, four at a time (the operations of wantedReduction).
        alignas (16) float wanted[chunk];
        std::copy (level, level + n, wanted);
        const bool softKnee = knee > 0.0f;
        fastmath::transform (wanted, n,
                             [this, softKnee] (auto levelDb)
                             {
                                 using T = decltype (levelDb);
                                 const T hard = (threshold - levelDb) * slope;
                                 T e = hard;
                                 if (softKnee)
                                 {
                                     const T soft = ((levelDb - lowerKnee) / knee * 0.5f * slope) *
                                                    (lowerKnee - levelDb);
                                     e = lowerKnee <= levelDb && levelDb <= upperKnee ? soft : hard;
                                 }
                                 const T asked = -e;
                                 return asked < 0.0f ? T{} : asked; // std::max (-e, 0)
                             });

        bool reduced = false;
        for (int i = 0; i < n; ++i)
        {
            // A quiet key with the follower at rest asks for nothing and changes nothing.
            if (f == 0.0f && peak[i] < quietKeyLimit)
            {
                reduction[i] = 0.0f;
                continue;
            }

            const float r = wanted[i];
            if (r > f)
                f = std::min (f + follower.attackStep, r);
            else
                f = std::max (f - follower.releaseStep, r);
            reduction[i] = f;
            reduced = reduced || f != 0.0f;
        }

        // Without reduction every gain is exactly 1: the chunk stays as it is.
        if (out == nullptr || !reduced)
            continue;

        // The gain 10^(-f / 20), 1 without reduction and 0 from 100 dB on (where the sample becomes 0).
        fastmath::transform (reduction, n,
                             [] (auto r)
                             {
                                 const auto g = fastmath::exp2 (r * -0.05f * 3.32192809f); // log2(10)
                                 return r < 100.0f ? g : decltype (r){};
                             });
        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* x = out[ch] + start;
            int i = 0;
            for (; i + 4 <= n; i += 4)
            {
                const auto g = fastmath::load4 (reduction + i);
                const auto v = fastmath::load4 (x + i);
                fastmath::store4 (x + i, g == 0.0f ? fastmath::Float4{} : v * g);
            }
            for (; i < n; ++i)
                x[i] = reduction[i] == 0.0f ? 0.0f : x[i] * reduction[i];
        }
    }

    if (!follower.state.empty())
        follower.state[0] = f;
    gainReduction.store (-f, std::memory_order_relaxed);
}
