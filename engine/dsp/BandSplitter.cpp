/*
 * Splits a signal in two by running it through a pair of identical first-order filters in series,
 * low-pass for one band and high-pass for the other. Each band overwrites the channels it is
 * given, so a caller that wants both bands must hand each call its own copy of the input. The two
 * pairs share only the crossover frequency; prepare and setCrossover treat all four filters alike.
 */
#include "engine/dsp/BandSplitter.h"

namespace
{
void runInSeries (HighOrderFilter (&filters)[2], float* const* channels, int numChannels, int numSamples)
{
    HighOrderFilter* pair[] = {&filters[0], &filters[1]};
    HighOrderFilter::processInSeries (pair, 2, channels, numChannels, numSamples);
}
} // namespace

BandSplitter::BandSplitter()
{
    for (auto* filters : {lowPass, highPass})
    {
        for (int i = 0; i < 2; ++i)
        {
            auto& f = filters[i];
            f.type = filters == lowPass ? 0 : 1;
            f.order = 1;
            f.frequency = 500.0;
            // The sections are derived from type, order and frequency, so this comes after all
            // three are set.
            f.updateSections();
        }
    }
}

void BandSplitter::setCrossover (float hz)
{
    for (auto* filters : {highPass, lowPass})
    {
        for (int i = 0; i < 2; ++i)
        {
            if (filters[i].frequency != (double)hz)
            {
                filters[i].frequency = (double)hz;
                filters[i].updateSections();
            }
        }
    }
}

void BandSplitter::prepare (const juce::dsp::ProcessSpec& spec)
{
    const double sr = spec.sampleRate;
    const int channels = (int)spec.numChannels, block = (int)spec.maximumBlockSize;

    for (auto& f : highPass)
        f.prepare (sr, channels, block);
    for (auto& f : lowPass)
        f.prepare (sr, channels, block);
}

void BandSplitter::applyLowBand (float* const* channels, int numChannels, int numSamples)
{
    runInSeries (lowPass, channels, numChannels, numSamples);
}

void BandSplitter::applyHighBand (float* const* channels, int numChannels, int numSamples)
{
    runInSeries (highPass, channels, numChannels, numSamples);
}

// Only the high-pass histories and fades move: frequency, coefficients and the low-pass pair stay
// as they are here.
void BandSplitter::copyHighBandHistoryFrom (const BandSplitter& other) noexcept
{
    for (int i = 0; i < 2; ++i)
    {
        // The filters' own fades and those of their sections (the spare sections fade out after a prepare)
        // are part of the history too.
        highPass[i].copyMixStateFrom (other.highPass[i]);
        for (int k = 0; k < HighOrderFilter::maxSections; ++k)
        {
            auto& to = highPass[i].sections[k];
            const auto& from = other.highPass[i].sections[k];
            to.copyMixStateFrom (from);
            // Four values in a row from [0][0], so a change to the size of the state must be
            // followed here.
            std::copy (&from.xState[0][0], &from.xState[0][0] + 4, &to.xState[0][0]);
            std::copy (&from.yState[0][0], &from.yState[0][0] + 4, &to.yState[0][0]);
        }
    }
}
