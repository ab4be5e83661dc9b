#include "engine/dsp/BandSplitter.h"

namespace
{
void runInSeries (HighOrderFilter (&filters)[2], juce::AudioBuffer<float>& band)
{
    HighOrderFilter* pair[] = {&filters[0], &filters[1]};
    HighOrderFilter::processInSeries (pair, 2, band.getArrayOfWritePointers(), band.getNumChannels(),
                                      band.getNumSamples());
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

    for (auto& band : bands)
    {
        if (band.getNumChannels() != channels || band.getNumSamples() != block)
        {
            band.setSize (channels, block);
            band.clear();
        }
    }
}

void BandSplitter::split (const juce::AudioBuffer<float>& buffer)
{
    for (auto& band : bands)
        band.makeCopyOf (buffer, true);

    runInSeries (lowPass, bands[0]);
    runInSeries (highPass, bands[1]);
    bands[1].applyGain (-1.0f);
}

void BandSplitter::recombine (juce::AudioBuffer<float>& buffer) const
{
    buffer.makeCopyOf (bands[0], true);
    if (bands[1].hasBeenCleared())
        return;
    const int numChannels = std::min (buffer.getNumChannels(), bands[1].getNumChannels());
    const int numSamples = std::min (buffer.getNumSamples(), bands[1].getNumSamples());
    for (int ch = 0; ch < numChannels; ++ch)
        buffer.addFrom (ch, 0, bands[1], ch, 0, numSamples);
}
