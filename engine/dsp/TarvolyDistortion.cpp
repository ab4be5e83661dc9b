#include "engine/dsp/TarvolyDistortion.h"

#include "engine/stage/FastMath.h"

#include <cmath>

namespace
{
// ((e^x - 1) x 3.718281828459045 / (e^x + 1)) x 1.718281828459045 x 0.462, written with tanh so that it
// cannot overflow for large inputs: (e^x - 1) / (e^x + 1) = tanh(x / 2).
constexpr double softClipScale = 3.718281828459045 * 1.718281828459045 * 0.462;
constexpr auto softClipScaleFloat = (float)softClipScale;
} // namespace

TarvolyDistortion::TarvolyDistortion()
{
    inputSplitter.setCrossover (600.0f);
    dryInputSplitter.setCrossover (600.0f);
    // The make-up gain stays at 0 (and jumps, without a ramp) until setDrive gives it a value.
    makeupGain.processor.setRampDurationSeconds (0.0);
    makeupGain.processor.setGainLinear (0.0f);
}

double TarvolyDistortion::softClipCurve (double x) noexcept
{
    return softClipScale * std::tanh (x * 0.5);
}

void TarvolyDistortion::setDrive (float percent)
{
    if (!std::isfinite (percent))
        return;
    percent = juce::jlimit (0.0f, 100.0f, percent);

    const float driveDb = driveMinDb + (driveMaxDb - driveMinDb) * percent / 100.0f;
    driveGain = (double)levelToGain (driveDb);

    const float makeupDb = -12.0f * std::sqrt (percent / 100.0f);
    makeupGain.processor.setGainLinear (levelToGain (makeupDb));
}

void TarvolyDistortion::setCrossoverPosition (float percent)
{
    if (!std::isfinite (percent))
        return;
    const float hz = bandMinHz * std::pow (2.0f, std::log2 (bandMaxHz / bandMinHz) * percent / 100.0f);
    outputSplitter.setCrossover (hz);
    dryOutputSplitter.setCrossover (hz);
}

void TarvolyDistortion::prepare (const juce::dsp::ProcessSpec& spec)
{
    inputSplitter.prepare (spec);
    outputSplitter.prepare (spec);
    dryInputSplitter.prepare (spec);
    dryOutputSplitter.prepare (spec);
    makeupGain.prepare (spec.sampleRate, (int)spec.numChannels, (int)spec.maximumBlockSize);

    for (auto* band : {&inputHighBand, &dryHighBand})
        if (band->getNumChannels() != (int)spec.numChannels ||
            band->getNumSamples() != (int)spec.maximumBlockSize)
            band->setSize ((int)spec.numChannels, (int)spec.maximumBlockSize);

    // Both input splits start from silence with the same design.
    inputHighBandShared = true;
}

void TarvolyDistortion::preProcess (juce::AudioBuffer<float>&)
{
    // The driver chooses its path right after this hook, from the same state.
    blockPath = nextBlockPath();

    // A block that runs only one of the two paths parts the input splits' high bands for good: the dry one
    // takes the history the two have had so far.
    if (blockPath != BlockPath::blend && inputHighBandShared)
    {
        dryInputSplitter.copyHighBandHistoryFrom (inputSplitter);
        inputHighBandShared = false;
    }
}

namespace
{
void subtract (float* __restrict from, const float* __restrict amount, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        from[i] = from[i] + -amount[i]; // the low band plus the inverted high band
}

void clip (float* x, int n, float gain, float scale) noexcept
{
    // The high band enters inverted.
    fastmath::transform (
        x, n,
        [=] (auto v)
        { return fastmath::tanh (softClipScaleFloat * fastmath::tanh (-v * 0.5f) * gain) * scale; });
}

void shape (float* x, int n) noexcept
{
    fastmath::transform (x, n, [] (auto v) { return softClipScaleFloat * fastmath::tanh (v * 0.25f); });
}
} // namespace

void TarvolyDistortion::process (juce::AudioBuffer<float>& buffer)
{
    const int numChannels = buffer.getNumChannels(), numSamples = buffer.getNumSamples();
    float* const* channels = buffer.getArrayOfWritePointers();

    inputSplitter.applyHighBand (channels, numChannels, numSamples);
    if (inputHighBandShared)
        for (int ch = 0; ch < numChannels; ++ch)
            inputHighBand.copyFrom (ch, 0, channels[ch], numSamples);

    const double normalise = std::tanh (driveGain);
    const auto scale = (float)(normalise != 0.0 ? 1.0 / normalise : 0.0);
    for (int ch = 0; ch < numChannels; ++ch)
        clip (channels[ch], numSamples, (float)driveGain, scale);

    outputSplitter.applyLowBand (channels, numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        shape (channels[ch], numSamples);

    makeupGain.process (channels, numChannels, numSamples);
}

void TarvolyDistortion::processBypassed (juce::AudioBuffer<float>& buffer)
{
    const int numChannels = buffer.getNumChannels(), numSamples = buffer.getNumSamples();
    float* const* channels = buffer.getArrayOfWritePointers();
    float* const* scratch = dryHighBand.getArrayOfWritePointers();

    // Split at 600 Hz and sum again; the high band is the wet path's while the two are shared.
    if (!inputHighBandShared)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            dryHighBand.copyFrom (ch, 0, channels[ch], numSamples);
        dryInputSplitter.applyHighBand (scratch, numChannels, numSamples);
    }
    const auto& high = inputHighBandShared ? inputHighBand : dryHighBand;
    dryInputSplitter.applyLowBand (channels, numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        subtract (channels[ch], high.getReadPointer (ch), numSamples);

    // The same at the drive-type crossover.
    for (int ch = 0; ch < numChannels; ++ch)
        dryHighBand.copyFrom (ch, 0, channels[ch], numSamples);
    dryOutputSplitter.applyHighBand (scratch, numChannels, numSamples);
    dryOutputSplitter.applyLowBand (channels, numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        subtract (channels[ch], dryHighBand.getReadPointer (ch), numSamples);
}
