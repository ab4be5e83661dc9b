#include "engine/dsp/SafetyLimiter.h"

#include <cmath>

SafetyLimiter::SafetyLimiter()
{
    follower.setAttack (0.0f);
    follower.setRelease (10.0f);
}

namespace
{
/** One sample through a channel's follower. */
inline float limitSample (float x, EnvelopeFollower::Channel& follower, float ceiling) noexcept
{
    // A non-finite sample leaves as silence and must not reach the follower, which would keep it.
    if (!std::isfinite (x))
        return 0.0f;

    const float magnitude = std::abs (x);
    const float wanted = magnitude >= ceiling ? std::max (magnitude, 1e-6f) / ceiling : 1.0f;
    // The attack is instant, so the follower sits at or above what is wanted; the max only guards the last
    // bit of rounding so that no output ever exceeds the ceiling.
    const float divisor = std::max (follower.process (wanted), wanted);
    return x / divisor;
}
} // namespace

void SafetyLimiter::process (juce::AudioBuffer<float>& buffer)
{
    if (buffer.hasBeenCleared())
        return;

    const int numChannels = std::min (buffer.getNumChannels(), (int)follower.state.size());
    const int numSamples = buffer.getNumSamples();

    // Channels in pairs, so that the two followers' recursions overlap.
    const float limit = ceiling;
    int ch = 0;
    for (; ch + 2 <= numChannels; ch += 2)
    {
        float* first = buffer.getWritePointer (ch);
        float* second = buffer.getWritePointer (ch + 1);
        auto f0 = follower.channel (ch), f1 = follower.channel (ch + 1);
        for (int i = 0; i < numSamples; ++i)
        {
            first[i] = limitSample (first[i], f0, limit);
            second[i] = limitSample (second[i], f1, limit);
        }
        follower.store (f0, ch);
        follower.store (f1, ch + 1);
    }
    for (; ch < numChannels; ++ch)
    {
        float* samples = buffer.getWritePointer (ch);
        auto f = follower.channel (ch);
        for (int i = 0; i < numSamples; ++i)
            samples[i] = limitSample (samples[i], f, limit);
        follower.store (f, ch);
    }
}
