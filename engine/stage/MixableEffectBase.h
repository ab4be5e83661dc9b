#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <vector>

namespace quendrix
{
/** Base of every audio stage: an enable switch and a dry/wet mix whose changes fade over 35 ms, and the
    drivers that run a stage's hooks on a block or on a single sample in a fixed order.

    Containers own their sub-stages by value and run them through the non-virtual drivers (prepare, process,
    processMixedSample) from their own hooks. Everything here runs on the audio thread.

    The mix ramps hold levels in dB: 0 dB is fully wet, -100 dB fully dry. */
class MixableEffectBase
{
public:
    MixableEffectBase() = default;
    virtual ~MixableEffectBase() = default;

    MixableEffectBase (const MixableEffectBase&) = delete;
    MixableEffectBase& operator= (const MixableEffectBase&) = delete;

    /** Switches the stage on or off; the mix ramps head for the new level. */
    virtual void setEnabled (bool on);

    /** Sets the dry/wet mix in percent (0 dry, 100 wet) and retargets every channel's ramp. */
    void setMix (double percent);

    /** Preparation driver: sizes the ramps and scratch space, then calls the stage's own prepare. */
    void prepare (double newSampleRate, int numChannels, int maximumBlockSize);

    /** Block driver: runs the stage on the channels in place. Blocks longer than the prepared maximum are run
        in slices; channels beyond the prepared count are left as they are. Does nothing before prepare. */
    void process (float* const* channels, int numChannels, int numSamples);

    /** Per-sample driver, following the given channel's ramp only. */
    float processMixedSample (float sample, int channel);

    bool isEnabled() const noexcept { return enabled; }
    double getMixPercent() const noexcept { return mixPercent; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getPreparedChannels() const noexcept { return preparedChannels; }
    int getPreparedBlockSize() const noexcept { return preparedBlockSize; }

    /** The current level of a channel's mix ramp in dB (for tests and meters). */
    float getMixLevelDb (int channel) const;
    bool isMixRampRunning (int channel) const;

    /** True when the block driver would take the off path for the next block. */
    bool isFullyDry() const;

    /** The way the block driver runs the next block: the off path (processBypassed only), the blend path (the
        wet and dry signals mixed by the ramp) or the plain path (process only). */
    enum class BlockPath
    {
        off,
        blend,
        plain
    };
    BlockPath nextBlockPath() const noexcept;

    /** Takes the switch, the mix and the state of every mix ramp from another stage prepared with the same
        channel count (a twin that has run while this one has not). Allocates nothing. */
    void copyMixStateFrom (const MixableEffectBase& other) noexcept;

    /** The gain law of a level in dB: 10^(dB/20) in single precision, 0 at -100 dB and below. */
    static float levelToGain (float levelDb) noexcept;

    /** The dB level that a mix percentage (already scaled by the enable switch) targets. */
    static float mixToLevel (double scaledPercent) noexcept;

    static constexpr float silenceDb = -100.0f;

protected:
    virtual void prepare (const juce::dsp::ProcessSpec& spec) = 0;
    virtual void process (juce::AudioBuffer<float>& buffer) = 0;
    virtual void processBypassed (juce::AudioBuffer<float>&) {}
    virtual void preProcess (juce::AudioBuffer<float>&) {}
    virtual void postProcess (juce::AudioBuffer<float>&) {}
    virtual float processSample (float sample, int) { return sample; }
    virtual float processSampleBypassed (float sample, int) { return sample; }
    virtual float preProcessSample (float sample, int) { return sample; }
    virtual float postProcessSample (float sample, int) { return sample; }

    /** Fills dryGains and wetGains from channel 0's ramp for the samples of the block up to where the ramp
        stops (at most numSamples), then copies channel 0's ramp over the others. Returns how many it filled:
        the gains of the last of them hold for the rest of the block. */
    int updateMixGains (int numSamples);

    double rampTimeSeconds = 0.035;
    juce::AudioBuffer<float> dryBuffer;
    bool enabled = true;
    double mixPercent = 100.0;
    double sampleRate = 48000.0;
    bool dryAtUnity = false;
    bool forceBlendPath = false;
    bool processWhileOff = false;
    bool justDisabled = false;
    std::function<void()> fullyDryCallback;
    /** One mix ramp per prepared channel, held in the stage itself for up to two channels (the block
        driver reads the first one for every block, so it shares the stage's cache lines), on the heap
        beyond. Resizing keeps the ramps that stay, as a vector does. */
    class MixRamps
    {
    public:
        using Ramp = juce::SmoothedValue<float>;

        void resize (std::size_t n)
        {
            if (n <= inlineCount)
            {
                if (count > inlineCount)
                    std::copy (heap.begin(), heap.begin() + (long)n, local.begin());
                for (std::size_t i = std::min (count, n); i < n; ++i)
                    local[i] = Ramp{};
                heap.clear();
            }
            else
            {
                if (count <= inlineCount)
                    heap.assign (local.begin(), local.begin() + (long)count);
                heap.resize (n);
            }
            count = n;
        }

        std::size_t size() const noexcept { return count; }
        bool empty() const noexcept { return count == 0; }
        Ramp* begin() noexcept { return count > inlineCount ? heap.data() : local.data(); }
        const Ramp* begin() const noexcept { return count > inlineCount ? heap.data() : local.data(); }
        Ramp* end() noexcept { return begin() + count; }
        const Ramp* end() const noexcept { return begin() + count; }
        Ramp& operator[] (std::size_t i) noexcept { return begin()[i]; }
        const Ramp& operator[] (std::size_t i) const noexcept { return begin()[i]; }

    private:
        static constexpr std::size_t inlineCount = 2;
        std::array<Ramp, inlineCount> local{};
        std::vector<Ramp> heap;
        std::size_t count = 0;
    };
    MixRamps mixRamps;
    std::vector<float> dryGains;
    std::vector<float> wetGains;
    int crossfadeLaw = 0;

private:
    void processSlice (float* const* channels, int numChannels, int numSamples);
    void computeGains (float level, float& wet, float& dry) const noexcept;
    /** From the wet gain of a level: the dry gain, and both after the crossfade law. */
    void finishGains (float& wet, float& dry) const noexcept;

    int preparedChannels = 0;
    int preparedBlockSize = 0;
};
} // namespace quendrix
