#include "engine/convolution/ImpulseResponseBank.h"

#include "engine/dsp/HighOrderFilter.h"
#include "engine/stage/NoiseSource.h"

#include <atomic>
#include <cmath>
#include <list>
#include <mutex>
#include <utility>
#include <vector>

namespace
{
constexpr float startLevelDb = -6.0f;
constexpr float decayRangeDb = 94.0f;
constexpr double sweepStartHz = 10000.0;
constexpr float sweepOctaves = 3.0f;

std::atomic<int> banksBuilt{0};

/** 10^(dB/20) in single precision, 0 at -100 dB and below. */
float dbToGain (float dB) noexcept
{
    return quendrix::MixableEffectBase::levelToGain (dB);
}

/** Position j of n along an entry, 0 at the first sample and exactly 1 at the last. */
float positionOf (int j, int n) noexcept
{
    return n > 1 ? (float)j / (float)(n - 1) : 0.0f;
}

/** One step of a section's recursion, exactly as the section computes it. */
inline float filterStep (const BiquadFilter& s, double (&xs)[2], double (&ys)[2], float in) noexcept
{
    const double x = (double)in;
    const double y = s.b0 * x + s.b1 * xs[0] + s.b2 * xs[1] - s.a1 * ys[0] - s.a2 * ys[1];

    if (!std::isfinite (y))
    {
        xs[0] = xs[1] = ys[0] = ys[1] = 0.0;
        return 0.0f;
    }

    xs[1] = xs[0];
    xs[0] = x;
    ys[1] = ys[0];
    ys[0] = y;
    return (float)y;
}

/** True once the sweep filter has settled into a plain first-order low-pass: its own mix and its first
    section fully wet, every other section faded out completely. From then on only the first section's
    recursion acts on the signal. */
bool onlyFirstSectionActs (const HighOrderFilter& filter) noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        if (filter.getMixLevelDb (ch) != 0.0f || filter.isMixRampRunning (ch))
            return false;
        if (filter.sections[0].getMixLevelDb (ch) != 0.0f || filter.sections[0].isMixRampRunning (ch))
            return false;

        for (int k = 1; k < HighOrderFilter::maxSections; ++k)
            if (filter.sections[k].getMixLevelDb (ch) != quendrix::MixableEffectBase::silenceDb ||
                filter.sections[k].isMixRampRunning (ch))
                return false;
    }

    return filter.getNumActiveSections() == 1 && filter.sections[0].type == 7;
}

/** Decays, darkens and scales one entry from the shared noise. Per sample j: the straight-line decay in dB,
    then the low-pass whose corner falls from 10 kHz three octaves over the entry (re-tuned whenever the
    corner moves), then the entry's level.

    The low-pass is a first-order HighOrderFilter that starts from silence. While its unused sections are
    still fading out after its preparation, every sample goes through the filter's own per-sample driver;
    after that only its first section acts, so the loop runs that section's recursion directly and re-tunes
    only its frequency, which gives the same samples as re-tuning the whole filter. */
void shapeEntry (float* out0, float* out1, int n, const juce::AudioBuffer<float>& noise, double sr,
                 float level)
{
    if (n <= 0)
        return;

    HighOrderFilter filter;
    filter.type = 0;
    filter.order = 1;
    filter.frequency = sweepStartHz;
    filter.setMix (100.0);
    filter.prepare (sr, 2, 4096);

    const float* in0 = noise.getReadPointer (0);
    const float* in1 = noise.getReadPointer (1);

    auto& first = filter.sections[0];

    auto cornerAt = [n] (int j) noexcept
    {
        const float exponent = positionOf (j, n) * sweepOctaves;
        return (float)(sweepStartHz / std::pow (2.0, (double)exponent));
    };

    auto retune = [&filter, &first] (float hz)
    {
        if ((double)hz == filter.frequency)
            return;
        filter.frequency = (double)hz;
        first.setFrequency (hz);
    };

    int j = 0;

    for (; j < n && !onlyFirstSectionActs (filter); ++j)
    {
        const float g = dbToGain (startLevelDb - decayRangeDb * positionOf (j, n));
        retune (cornerAt (j));
        out0[j] = filter.processMixedSample (in0[j] * g, 0) * level;
        out1[j] = filter.processMixedSample (in1[j] * g, 1) * level;
    }

    if (j >= n)
        return;

    double xs0[2]{first.xState[0][0], first.xState[0][1]};
    double ys0[2]{first.yState[0][0], first.yState[0][1]};
    double xs1[2]{first.xState[1][0], first.xState[1][1]};
    double ys1[2]{first.yState[1][0], first.yState[1][1]};

    for (; j < n; ++j)
    {
        const float g = dbToGain (startLevelDb - decayRangeDb * positionOf (j, n));
        retune (cornerAt (j));
        out0[j] = filterStep (first, xs0, ys0, in0[j] * g) * level;
        out1[j] = filterStep (first, xs1, ys1, in1[j] * g) * level;
    }
}

struct CachedBank
{
    double sampleRate;
    std::shared_ptr<const ImpulseResponseBank> bank;
};

constexpr size_t cachedRates = 3;

} // namespace

bool ImpulseResponseBank::isUsableRate (double sr) noexcept
{
    return std::isfinite (sr) && sr > 0.0 && sr <= maximumSampleRate;
}

int ImpulseResponseBank::entryLength (int index, double sr) noexcept
{
    if (index < 0 || index >= numEntries || !isUsableRate (sr))
        return 0;

    // 0.5 s steps in single precision (exact), times the rate, truncated.
    float seconds = 0.5f;
    for (int k = 0; k < index; ++k)
        seconds += 0.5f;
    return (int)((double)seconds * sr);
}

int ImpulseResponseBank::fadeInLength (double sr) noexcept
{
    return isUsableRate (sr) ? (int)(sr * 0.02) : 0;
}

int ImpulseResponseBank::getNumBanksBuilt() noexcept
{
    return banksBuilt.load();
}

ImpulseResponseBank::ImpulseResponseBank (double sr) : sampleRate (sr) {}

void ImpulseResponseBank::synthesise (int k) const
{
    auto& entry = entries[(size_t)k];
    const int n = entryLength (k, sampleRate);
    const int n9 = entryLength (numEntries - 1, sampleRate);
    if (n <= 0)
        return;

    // The shared noise: the longest entry's length of hash noise per channel, halved, with a 20 ms fade-in
    // that rises in a straight line in dB from silence. An entry takes the first n samples of each channel:
    // channel 0 from the start of the sequence, channel 1 from the longest entry's length on.
    juce::AudioBuffer<float> noise (2, n);
    const int fade = fadeInLength (sampleRate);
    for (int ch = 0; ch < 2; ++ch)
    {
        NoiseSource source;
        source.reset();
        source.seed = 0;
        source.counter += (std::uint32_t) (ch * n9);

        float* samples = noise.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
            samples[i] = source.next() * 0.5f;

        for (int i = 0; i < std::min (fade, n); ++i)
        {
            const float levelDb = fade > 1 ? (float)i / (float)(fade - 1) * 100.0f - 100.0f : -100.0f;
            samples[i] *= dbToGain (levelDb);
        }
    }

    for (auto& channel : entry.channels)
        channel.assign ((size_t)n, 0.0f);
    const int n0 = entryLength (0, sampleRate);
    const float level = (float)n0 / (float)n * 0.5f;
    shapeEntry (entry.channels[0].data(), entry.channels[1].data(), n, noise, sampleRate, level);
}

juce::AudioBuffer<float> ImpulseResponseBank::getEntry (int index) const
{
    if (index < 0 || index >= numEntries || entryLength (index, sampleRate) <= 0)
        return {};

    // Made on first use: a bank holds only the entries that have been asked for.
    std::call_once (made[(size_t)index], [this, index] { synthesise (index); });

    // The buffer only refers to the samples; nothing here writes through it.
    auto& entry = const_cast<Entry&> (entries[(size_t)index]);
    float* channels[2]{entry.channels[0].data(), entry.channels[1].data()};
    return juce::AudioBuffer<float> (channels, 2, (int)entry.channels[0].size());
}

std::shared_ptr<const ImpulseResponseBank> ImpulseResponseBank::forSampleRate (double sr)
{
    static std::mutex cacheLock;
    static std::list<CachedBank> cache; // most recently asked for first

    const std::lock_guard<std::mutex> guard (cacheLock);

    for (auto it = cache.begin(); it != cache.end(); ++it)
    {
        if (it->sampleRate == sr || (std::isnan (sr) && std::isnan (it->sampleRate)))
        {
            cache.splice (cache.begin(), cache, it);
            return cache.front().bank;
        }
    }

    auto bank = std::make_shared<const ImpulseResponseBank> (sr);
    banksBuilt.fetch_add (1);

    cache.push_front ({sr, bank});
    while (cache.size() > cachedRates)
        cache.pop_back();

    return bank;
}
