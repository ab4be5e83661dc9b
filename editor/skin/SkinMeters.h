#pragma once

#include "editor/base/MeterBases.h"

namespace kelvrofx
{
/** The skin's gain-reduction light: a disc that glows in the active colour in proportion to the reduction,
    fully at 30 dB, over an unlit disc; dark while the light or a parent is disabled. */
class GainReductionMeter : public quendrix::GainReductionMeterBase
{
public:
    enum ColourIds : int
    {
        backgroundColourId = quendrix::colour_ids::skin::GainReductionMeter::backgroundColourId,
        activeColourId = quendrix::colour_ids::skin::GainReductionMeter::activeColourId
    };

    GainReductionMeter (quendrix::QuendrixPluginProcessor& processor, int reductionIndex);
    ~GainReductionMeter() override;

    void paint (juce::Graphics&) override;

    /** The brightness of the last paint, 0 to 1. */
    float getLightLevel() const noexcept { return lightLevel; }

    /** Which reduction it shows: 0 the control section's compressors, 1 the flavour section's ducker. */
    int getReductionIndex() const noexcept { return reductionIndex; }

private:
    quendrix::QuendrixPluginProcessor& skinProcessor;
    int reductionIndex;
    float lightLevel = 0.0f;
};

//==================================================================================================================
/** The skin's level meter: a clip strip 6 pixels high, a 3-pixel gap and the bar, with a line 1 pixel high at
    the level that last restarted the fall, held there for 2 seconds from that rise and then at the bottom
    until the next one. It fills its whole bounds first, as an opaque widget must; in a disabled section it
    shows the empty meter only, and switched on again it starts afresh (no clip, no hold, nothing held). */
class MonoMeter : public quendrix::MonoMeterBase
{
public:
    MonoMeter (quendrix::QuendrixPluginProcessor& processor, int meterIndex);
    ~MonoMeter() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void enablementChanged() override;

    static constexpr float clipHeight = 6.0f;
    static constexpr float clipGap = 3.0f;

    const juce::Rectangle<float>& getMeterArea() const noexcept { return meterArea; }
    const juce::Rectangle<float>& getClipArea() const noexcept { return clipArea; }

    /** Which level it shows (the processor's meter index). */
    int getMeterIndex() const noexcept { return skinMeterIndex; }

    /** Where the last paint drew the peak line; empty when it drew none. */
    const juce::Rectangle<float>& getPeakLine() const noexcept { return peakLineArea; }

private:
    void clear();

    quendrix::QuendrixPluginProcessor& skinProcessor;
    int skinMeterIndex;
    juce::Rectangle<float> peakLineArea;
};
} // namespace kelvrofx
