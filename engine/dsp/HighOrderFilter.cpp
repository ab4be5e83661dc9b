/*
 * Spreads one Butterworth-style design over a chain of biquad sections and runs audio through
 * them, by block or by sample. updateSections() turns the public fields into section settings, so
 * a changed field is not heard until it is called; prepare() calls it too. The static
 * processInSeries() joins the sections of several filters into longer cascades.
 */
#include "engine/dsp/HighOrderFilter.h"

#include <cmath>

int HighOrderFilter::getNumActiveSections() const noexcept
{
    // Order 5 gives 2 + 1 = 3 sections, the last of first order; order 0 gives none.
    const int o = std::clamp (order, 0, maxOrder);
    return o / 2 + o % 2;
}

void HighOrderFilter::updateSections()
{
    const int n = getNumActiveSections();
    const int o = std::clamp (order, 0, maxOrder);
    const bool oddOrder = (o % 2) != 0;

    const double pi = 3.14159265358979323846;
    for (int k = 0; k < maxSections; ++k)
    {
        auto& section = sections[k];
        section.setEnabled (k < n);

        // Unused sections keep their last design. Order 0 always leaves here, before the division
        // by o below.
        if (k >= n)
            continue;

        const bool firstOrderSection = oddOrder && k == n - 1;
        int design = 4;
        if (type == 0)
            design = firstOrderSection ? 7 : 8;
        else if (type == 1)
            design = firstOrderSection ? 2 : 3;

        // The Butterworth Q of the section's pole pair; the first pair's scaled by q against 1/sqrt(2).
        double qk = 1.0 / (2.0 * std::sin ((2.0 * (k + 1) - 1.0) * pi / (2.0 * o)));
        // Order 4 with q near 0.7071 gives 1.307 and 0.541; q = 1.414 doubles only the first.
        if (k == 0)
            qk *= q / (1.0 / std::sqrt (2.0));
        section.setDesign (design, (float)frequency, qk, (float)gainDb);
    }
}

void HighOrderFilter::prepare (const juce::dsp::ProcessSpec& spec)
{
    for (auto& section : sections)
        section.prepare (spec.sampleRate, (int)spec.numChannels, (int)spec.maximumBlockSize);
    updateSections();
}

void HighOrderFilter::process (juce::AudioBuffer<float>& buffer)
{
    // Inactive sections go in as well, since one just switched off still has to fade.
    BiquadFilter* cascade[maxSections];
    for (int k = 0; k < maxSections; ++k)
        cascade[k] = &sections[k];
    BiquadFilter::processInSeries (cascade, maxSections, buffer.getArrayOfWritePointers(),
                                   buffer.getNumChannels(), buffer.getNumSamples());
}

void HighOrderFilter::processInSeries (HighOrderFilter* const* filters, int numFilters,
                                       float* const* channels, int numChannels, int numSamples)
{
    if (channels == nullptr)
        return;

    // The sections of consecutive filters that run fully wet, in order.
    constexpr int most = 4 * maxSections;
    // Holds 24 sections, thus four filters; a fifth in a row flushes first.
    BiquadFilter* cascade[most];
    int length = 0;
    const auto flush = [&]
    {
        BiquadFilter::processInSeries (cascade, length, channels, numChannels, numSamples);
        length = 0;
    };

    for (int f = 0; f < numFilters; ++f)
    {
        auto& filter = *filters[f];
        // A block that exceeds the prepared shape goes to the filter's own driver.
        const bool shapeAsPrepared = filter.getPreparedBlockSize() > 0 && numChannels > 0 &&
                                     numChannels <= filter.getPreparedChannels() && numSamples >= 0 &&
                                     numSamples <= filter.getPreparedBlockSize();
        const auto path = shapeAsPrepared ? filter.nextBlockPath() : BlockPath::blend;

        if (path == BlockPath::off)
            continue; // a filter's off path only passes the block

        if (path == BlockPath::plain)
        {
            if (length + maxSections > most)
                flush();
            for (auto& section : filter.sections)
                cascade[length++] = &section;
            continue;
        }

        // Processing is in place, so the sections gathered from earlier filters must run before
        // this one.
        flush();
        filter.MixableEffectBase::process (channels, numChannels, numSamples);
    }
    // Sections gathered since the last flush have not run yet.
    flush();
}

float HighOrderFilter::processSample (float x, int channel)
{
    for (auto& section : sections)
        x = section.processMixedSample (x, channel);
    return x;
}
