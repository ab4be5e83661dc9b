#pragma once

#include "engine/dsp/BandSplitter.h"
#include "engine/stage/MixableProcessorWrapper.h"

/** The drive stage of the control section. The wet path keeps the band above 600 Hz (inverted), drives it
    through a tanh clipper normalised to unity at full scale, keeps the band below the drive-type crossover,
    shapes it once more through a gentler curve and applies a make-up gain that falls as the drive rises.
    The dry path runs through matching crossovers that split and sum again, so that dry and wet carry the
    same crossover phase. The stage's mix blends the two.

    Only the bands that are heard are computed: the wet path needs the high band of its input split and the
    low band of its output split. While the stage blends (the wet and the dry path run on every block since
    the last prepare), the dry input split's high band is the wet one's (the same filters on the same input
    with the same history) and is computed once for both. The curves run in single precision (fastmath::tanh,
    within 4.2e-7 of the exact tanh). */
class TarvolyDistortion : public quendrix::MixableEffectBase
{
public:
    using quendrix::MixableEffectBase::prepare;
    using quendrix::MixableEffectBase::process;

    TarvolyDistortion();
    ~TarvolyDistortion() override = default;

    /** Drive in percent (0 to 100): 0 to 60 dB into the clipper, make-up -12 x sqrt(percent / 100) dB. */
    void setDrive (float percent);

    /** Upper crossover position in percent: 2000 x 6^(percent / 100) Hz (2 kHz to 12 kHz). */
    void setCrossoverPosition (float percent);

    /** The soft-clip curve 2.9517 x tanh(x / 2): about 1.4759 x near 0, approaching +-2.9517. */
    static double softClipCurve (double x) noexcept;

    double getDriveGain() const noexcept { return driveGain; }
    float getUpperCrossover() const noexcept { return (float)outputSplitter.highPass[0].frequency; }
    float getMakeupGain() const noexcept { return makeupGain.processor.getGainLinear(); }

protected:
    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void processBypassed (juce::AudioBuffer<float>& buffer) override;
    void preProcess (juce::AudioBuffer<float>& buffer) override;

private:
    float driveMinDb = 0.0f;
    float driveMaxDb = 60.0f;
    float bandMinHz = 2000.0f;
    float bandMaxHz = 12000.0f;
    double driveGain = 50.0;
    BandSplitter inputSplitter;
    BandSplitter outputSplitter;
    BandSplitter dryInputSplitter;
    BandSplitter dryOutputSplitter;
    quendrix::GainStage makeupGain;

    juce::AudioBuffer<float> inputHighBand; // the input split's high band, for the dry path while shared
    juce::AudioBuffer<float> dryHighBand;   // scratch of the dry path
    BlockPath blockPath = BlockPath::plain; // the path of the block being processed
    bool inputHighBandShared = true;        // the dry input split's high band is the wet one's
};
