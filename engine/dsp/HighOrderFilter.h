#pragma once

#include "engine/dsp/BiquadFilter.h"

/** A Butterworth-style low-pass or high-pass of order 1 to 12, made of up to six BiquadFilter sections run
    in series.

    Owners configure it by writing `type`, `frequency`, `q`, `gainDb` or `order` and then calling
    updateSections() (only when a value really changes). The constructor does not configure the sections;
    every owner sets the type and order it needs. Sections beyond the active count are switched off and,
    after their 35 ms fade, pass the signal unchanged. */
class HighOrderFilter : public quendrix::MixableEffectBase
{
public:
    static constexpr int maxSections = 6;
    static constexpr int maxOrder = 2 * maxSections;

    using quendrix::MixableEffectBase::prepare;
    using quendrix::MixableEffectBase::process;

    HighOrderFilter() = default;
    ~HighOrderFilter() override = default;

    /** Configures the cascade from type, order, frequency, q and gainDb. */
    void updateSections();

    /** The number of sections that the current order uses. */
    int getNumActiveSections() const noexcept;

    /** Runs the block drivers of the filters in order on the channels. The sections of filters that run fully
        wet are computed together in one pass (see BiquadFilter::processInSeries); a filter that is off is
        skipped and one that is fading runs through its own driver. */
    static void processInSeries (HighOrderFilter* const* filters, int numFilters, float* const* channels,
                                 int numChannels, int numSamples);

    int type = 1; // 0 low-pass, 1 high-pass
    double frequency = 1000.0;
    double q = 0.7071;
    double gainDb = 0.0;
    int order = 1;

    BiquadFilter sections[maxSections];

protected:
    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    float processSample (float x, int channel) override;
};
