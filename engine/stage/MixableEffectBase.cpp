/*
 * Drives an audio stage through its hooks while fading between its processed and bypassed signals.
 * setEnabled and setMix only retarget ramps that hold levels in dB; the drivers advance them and
 * turn the levels into gains. The block driver cuts long blocks into slices, and each slice runs
 * preProcess, picks one of three paths and ends with postProcess. Only channel 0's ramp steers a
 * block, and the others are copied from it, whereas the per-sample driver advances each channel's
 * own ramp. prepare has to run before blocks are processed, because it sizes the ramps and scratch
 * buffers.
 */
#include "engine/stage/MixableEffectBase.h"

#include "engine/stage/FastMath.h"

#include <immintrin.h>

#include <cmath>
#include <limits>

namespace quendrix
{
float MixableEffectBase::levelToGain (float levelDb) noexcept
{
    // -20 dB gives 10^-1 = 0.1. A NaN level fails the comparison and gives 0.
    return levelDb > silenceDb ? std::pow (10.0f, levelDb * 0.05f) : 0.0f;
}

float MixableEffectBase::mixToLevel (double scaledPercent) noexcept
{
    const double v = scaledPercent / 100.0;
    // Catches 0 before the logarithm, which would give minus infinity. Above it, 50 percent gives
    // about -6.02 dB and 100 percent gives 0 dB.
    if (v <= 0.0 || !std::isfinite (v))
        return silenceDb;
    return (float)std::max ((double)silenceDb, 20.0 * std::log10 (v));
}

void MixableEffectBase::setEnabled (bool on)
{
    // The switch has to be stored before setMix, which scales the target by it. Passing the stored
    // percentage back lets a stage that is switched on again return to its former mix.
    enabled = on;
    setMix (mixPercent);
    // Arms fullyDryCallback, which runs once the fade has reached silence and not at the moment of
    // switching.
    justDisabled = !enabled;
}

void MixableEffectBase::setMix (double percent)
{
    mixPercent = percent;
    const float level = mixToLevel ((enabled ? 1.0 : 0.0) * percent);

    for (auto& ramp : mixRamps)
        ramp.setTargetValue (level);
}

void MixableEffectBase::prepare (double newSampleRate, int numChannels, int maximumBlockSize)
{
    // Negative counts become 0 here, as the casts to unsigned types below would turn them into
    // huge sizes.
    numChannels = std::max (0, numChannels);
    maximumBlockSize = std::max (0, maximumBlockSize);

    mixRamps.resize ((size_t)numChannels);

    // A rate that is not a usable number (NaN, infinite, 0 or below) gives ramps without steps instead of
    // converting a NaN or an out-of-range length to int.
    const double rampSamples = std::floor (newSampleRate * rampTimeSeconds);
    // At 44100 Hz, 0.035 s is 1543.5 samples, so the ramp takes 1543 steps.
    const int rampLength =
        rampSamples >= 1.0 && rampSamples < (double)std::numeric_limits<int>::max() ? (int)rampSamples : 0;

    // Besides setting the length, reset puts each ramp at its target, so a fade in progress ends
    // here.
    for (auto& ramp : mixRamps)
        ramp.reset (rampLength);

    sampleRate = newSampleRate;
    preparedChannels = numChannels;
    preparedBlockSize = maximumBlockSize;

    // Everything the block path needs is sized here, so that processing never allocates.
    dryBuffer.setSize (std::max (1, numChannels), std::max (1, maximumBlockSize));
    dryGains.assign ((size_t)std::max (1, maximumBlockSize), 0.0f);
    wetGains.assign ((size_t)std::max (1, maximumBlockSize), 1.0f);

    prepare (
        juce::dsp::ProcessSpec{newSampleRate, (juce::uint32)maximumBlockSize, (juce::uint32)numChannels});
}

float MixableEffectBase::getMixLevelDb (int channel) const
{
    // A channel without a ramp reads as 0 dB, the same value as a fully wet one.
    if (channel < 0 || channel >= (int)mixRamps.size())
        return 0.0f;
    return mixRamps[(size_t)channel].getCurrentValue();
}

bool MixableEffectBase::isMixRampRunning (int channel) const
{
    if (channel < 0 || channel >= (int)mixRamps.size())
        return false;
    return mixRamps[(size_t)channel].isSmoothing();
}

bool MixableEffectBase::isFullyDry() const
{
    if (mixRamps.empty() || processWhileOff)
        return false;
    return (!enabled || mixPercent == 0.0) && (int)mixRamps[0].getCurrentValue() == (int)silenceDb;
}

void MixableEffectBase::copyMixStateFrom (const MixableEffectBase& other) noexcept
{
    enabled = other.enabled;
    mixPercent = other.mixPercent;
    justDisabled = other.justDisabled;
    // Each copy carries the ramp's position and remaining steps, so a fade goes on from where the
    // other stage had it. With unequal counts, only the channels that both have are copied.
    for (size_t ch = 0; ch < std::min (mixRamps.size(), other.mixRamps.size()); ++ch)
        mixRamps[ch] = other.mixRamps[ch];
}

MixableEffectBase::BlockPath MixableEffectBase::nextBlockPath() const noexcept
{
    if (mixRamps.empty())
        return BlockPath::plain;

    const auto& ramp = mixRamps[0];
    // The casts truncate toward zero, so -99.9 becomes -99 and does not match: the fade has to
    // reach -100 dB before the stage goes off. With processWhileOff set, the test fails and a
    // silent stage goes on to the blend path, which keeps process running.
    if ((!enabled || mixPercent == 0.0) && (int)ramp.getCurrentValue() == (int)silenceDb && !processWhileOff)
        return BlockPath::off;

    // The plain path needs a full mix and a ramp at rest on 0 dB. dryAtUnity rules it out because
    // the dry signal must then be added even at full mix.
    if (forceBlendPath || (enabled ? 1.0 : 0.0) * mixPercent != 100.0 || ramp.getCurrentValue() != 0.0f ||
        ramp.isSmoothing() || dryAtUnity)
        return BlockPath::blend;

    return BlockPath::plain;
}

void MixableEffectBase::process (float* const* channels, int numChannels, int numSamples)
{
    if (preparedBlockSize <= 0 || preparedChannels <= 0 || channels == nullptr || numSamples < 0)
        return;

    numChannels = std::min (numChannels, preparedChannels);
    if (numChannels <= 0)
        return;

    if (numSamples <= preparedBlockSize)
    {
        processSlice (channels, numChannels, numSamples);
        return;
    }

    // The slice pointers sit on the stack to avoid an allocation, which limits the sliced route to
    // 32 channels.
    float* slice[32];
    const int sliceChannels = std::min (numChannels, 32);

    // With 512 prepared samples, a block of 1200 runs as 512, 512 and 176.
    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        for (int ch = 0; ch < sliceChannels; ++ch)
            slice[ch] = channels[ch] + start;
        processSlice (slice, sliceChannels, std::min (preparedBlockSize, numSamples - start));
    }
}

void MixableEffectBase::processSlice (float* const* channels, int numChannels, int numSamples)
{
    // The buffer refers to the caller's memory, so the hooks write their results straight into it.
    juce::AudioBuffer<float> buffer (channels, numChannels, numSamples);

    preProcess (buffer);

    const auto path = nextBlockPath();

    if (path == BlockPath::off)
    {
        // Clearing the flag makes the callback run once per switch-off, in the first slice that
        // takes the off path.
        if (fullyDryCallback && justDisabled)
        {
            fullyDryCallback();
            justDisabled = false;
        }
        processBypassed (buffer);
    }
    else if (path == BlockPath::blend)
    {
        const int ramped = updateMixGains (numSamples);

        juce::AudioBuffer<float> dry (dryBuffer.getArrayOfWritePointers(), numChannels, numSamples);
        // The copy is taken after preProcess and before process, so both signals share the
        // pre-processing and the dry one is not yet overwritten.
        for (int ch = 0; ch < numChannels; ++ch)
            dry.copyFrom (ch, 0, buffer, ch, 0, numSamples);

        process (buffer);
        processBypassed (dry);

        // Wet times its gain plus dry times its gain: per sample while the ramp runs, then with the gains it
        // stopped at.
        const float heldWet = ramped > 0 ? wetGains[(size_t)ramped - 1] : 0.0f;
        const float heldDry = ramped > 0 ? dryGains[(size_t)ramped - 1] : 0.0f;
        const int held = ramped > 0 ? numSamples : 0;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* out = buffer.getWritePointer (ch);
            const float* in = dry.getReadPointer (ch);
            for (int i = 0; i < ramped; ++i)
                out[i] = out[i] * wetGains[(size_t)i] + in[i] * dryGains[(size_t)i];

            int i = ramped;
            const fastmath::Float4 wet4 = fastmath::Float4{} + heldWet, dry4 = fastmath::Float4{} + heldDry;
            for (; i + 4 <= held; i += 4)
                fastmath::store4 (out + i,
                                  fastmath::load4 (out + i) * wet4 + fastmath::load4 (in + i) * dry4);
            for (; i < held; ++i)
                out[i] = out[i] * heldWet + in[i] * heldDry;
        }
    }
    else
    {
        process (buffer);
    }

    postProcess (buffer);
}

void MixableEffectBase::computeGains (float level, float& wet, float& dry) const noexcept
{
    wet = levelToGain (level);
    finishGains (wet, dry);
}

void MixableEffectBase::finishGains (float& wet, float& dry) const noexcept
{
    // The dry gain has to be taken before wet is replaced by its root. A wet gain of 0.25 gives
    // 0.25 and 0.75 under the linear law, and 0.5 and about 0.866 under law 1, where the squares
    // add up to 1.
    double d = 1.0 - (double)wet;
    if (crossfadeLaw == 1)
    {
        wet = std::sqrt (wet);
        d = std::sqrt (std::max (0.0, d));
    }
    dry = dryAtUnity ? 1.0f : (float)d;
}

int MixableEffectBase::updateMixGains (int numSamples)
{
    if (mixRamps.empty())
        return 0;

    numSamples = std::min (numSamples, (int)wetGains.size());
    auto& ramp = mixRamps[0];

    // The ramp's levels first (wetGains holds them for now), up to the sample at which it stops.
    int computed = 0;
    // A ramp with 100 steps left fills 100 entries of a 512-sample block. A ramp at rest still
    // yields one entry, which supplies the held gains for the whole block.
    while (computed < numSamples)
    {
        wetGains[(size_t)computed++] = ramp.getNextValue();
        if (!ramp.isSmoothing())
            break;
    }

    // The wet gain of each level, 10^(level / 20), four at a time; 0 at -100 dB.
    fastmath::transform (wetGains.data(), computed,
                         [] (auto level)
                         {
                             const auto gain = fastmath::exp2 (level * 0.05f * 3.32192809f); // log2(10)
                             return level > silenceDb ? gain : decltype (level){};
                         });

    // Then finishGains for each, four at a time: the same conversions and square roots.
    float* wet = wetGains.data();
    float* dry = dryGains.data();
    int i = 0;
    const __m128d one = _mm_set1_pd (1.0), zero = _mm_setzero_pd();
    const bool equalPower = crossfadeLaw == 1;
    for (; i + 4 <= computed; i += 4)
    {
        const __m128 w = _mm_loadu_ps (wet + i);
        __m128d low = _mm_sub_pd (one, _mm_cvtps_pd (w));
        // finishGains subtracts in double precision, and a register holds two doubles, so the four
        // gains are split into a low and a high pair.
        __m128d high = _mm_sub_pd (one, _mm_cvtps_pd (_mm_movehl_ps (w, w)));
        if (equalPower)
        {
            // std::max (0.0, d): 0 for a d that is not above 0 (or not a number).
            low = _mm_sqrt_pd (_mm_max_pd (low, zero));
            high = _mm_sqrt_pd (_mm_max_pd (high, zero));
            // The dry pairs are already derived from w, so the wet gains can now be overwritten
            // with their roots.
            _mm_storeu_ps (wet + i, _mm_sqrt_ps (w));
        }
        const __m128 d = _mm_movelh_ps (_mm_cvtpd_ps (low), _mm_cvtpd_ps (high));
        _mm_storeu_ps (dry + i, dryAtUnity ? _mm_set1_ps (1.0f) : d);
    }
    for (; i < computed; ++i)
        finishGains (wet[i], dry[i]);

    // Only channel 0's ramp has moved, so the copy keeps the other channels in step for later
    // calls that read their ramps.
    for (size_t ch = 1; ch < mixRamps.size(); ++ch)
        mixRamps[ch] = ramp;
    return computed;
}

float MixableEffectBase::processMixedSample (float sample, int channel)
{
    const float x = preProcessSample (sample, channel);

    // A channel without a ramp of its own (a mono preparation driven on channel 1) follows the last ramp.
    if (mixRamps.empty())
        return processSample (x, channel);

    auto& ramp = mixRamps[(size_t)std::clamp (channel, 0, (int)mixRamps.size() - 1)];

    if (ramp.getCurrentValue() == silenceDb && !ramp.isSmoothing())
    {
        if (fullyDryCallback && justDisabled)
        {
            fullyDryCallback();
            justDisabled = false;
        }
        // The result is dropped; the call only keeps the stage's internal state moving while it is
        // silent.
        if (processWhileOff)
            (void)processSample (x, channel);
        return processSampleBypassed (x, channel);
    }

    if (!dryAtUnity && ramp.getCurrentValue() == 0.0f && !ramp.isSmoothing())
    {
        // As with forceBlendPath in the block driver, the bypassed hook still runs although its
        // output is not used.
        if (forceBlendPath)
            (void)processSampleBypassed (x, channel);
        return processSample (x, channel);
    }

    const float w = processSample (x, channel);
    const float y = processSampleBypassed (x, channel);
    // Each call that gets here moves this channel's ramp by one step, so channels fade together
    // only when each is called once per sample.
    const float level = ramp.getNextValue();
    float g = 0.0f, d = 0.0f;
    computeGains (level, g, d);
    return postProcessSample (d * y + g * w, channel);
}
} // namespace quendrix
