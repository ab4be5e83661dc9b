#pragma once

#include "engine/dsp/HighOrderFilter.h"

/** A two-way crossover built from first-order sections: each band runs through two first-order filters
    (low-pass for band 0, high-pass for band 1) and band 1 is inverted, so that the two bands sum to an
    all-pass version of the input. */
struct BandSplitter
{
    BandSplitter();

    /** Moves both crossovers; a filter is redesigned only when its frequency really changes. */
    void setCrossover (float hz);

    /** Prepares the filters and sizes the band buffers for the processing spec, so that split never allocates. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Band 0 becomes the low band of the buffer and band 1 its (inverted) high band. */
    void split (const juce::AudioBuffer<float>& buffer);

    /** The buffer becomes band 0 plus band 1. */
    void recombine (juce::AudioBuffer<float>& buffer) const;

    juce::AudioBuffer<float>& getBand (int index) { return bands[index]; }
    const juce::AudioBuffer<float>& getBand (int index) const { return bands[index]; }

    juce::AudioBuffer<float> bands[2];
    HighOrderFilter lowPass[2];
    HighOrderFilter highPass[2];
};
