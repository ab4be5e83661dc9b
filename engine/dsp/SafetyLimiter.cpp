#include "engine/dsp/SafetyLimiter.h"

#include <algorithm>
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

/** Whether every sample is finite and below the ceiling (each then wants a gain of 1). */
bool allBelow (const float* x, int n, float ceiling) noexcept
{
    int over = 0;
    for (int i = 0; i < n; ++i)
        over |= !(std::abs (x[i]) < ceiling);
    return over == 0;
}

/** For a block of samples below the ceiling (each wanting 1): when the follower's step leaves it where it is,
    it stays there for the whole block and every sample is divided by the same divisor, found here. */
bool heldDivisor (const EnvelopeFollower::Channel& follower, float& divisor) noexcept
{
    float next = 1.0f;
    const bool held = follower.holdsAt (1.0f, next);
    divisor = std::max (next, 1.0f);
    return held;
}

void divide (float* x, int n, float divisor) noexcept
{
    if (divisor == 1.0f)
        return; // x / 1 is x
    for (int i = 0; i < n; ++i)
        x[i] = x[i] / divisor;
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

        // A quiet block with the followers at rest: the same divisions without the recursions.
        float d0 = 1.0f, d1 = 1.0f;
        if (allBelow (first, numSamples, limit) && allBelow (second, numSamples, limit) &&
            heldDivisor (f0, d0) && heldDivisor (f1, d1))
        {
            divide (first, numSamples, d0);
            divide (second, numSamples, d1);
            continue;
        }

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
