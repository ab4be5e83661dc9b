#include "engine/dsp/SafetyLimiter.h"

#include <cmath>

SafetyLimiter::SafetyLimiter()
{
    follower.setAttack (0.0f);
    follower.setRelease (10.0f);
}

void SafetyLimiter::process (juce::AudioBuffer<float>& buffer)
{
    if (buffer.hasBeenCleared())
        return;

    const int numChannels = std::min (buffer.getNumChannels(), (int)follower.state.size());
    const int numSamples = buffer.getNumSamples();

    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* samples = buffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
        {
            const float x = samples[i];
            // A non-finite sample leaves as silence and must not reach the follower, which would keep it.
            if (!std::isfinite (x))
            {
                samples[i] = 0.0f;
                continue;
            }

            const float magnitude = std::abs (x);
            const float wanted = magnitude >= ceiling ? std::max (magnitude, 1e-6f) / ceiling : 1.0f;
            // The attack is instant, so the follower sits at or above what is wanted; the max only guards
            // the last bit of rounding so that no output ever exceeds the ceiling.
            const float divisor = std::max (follower.process (wanted, ch), wanted);
            samples[i] = x / divisor;
        }
    }
}
