#pragma once

#include "engine/dsp/HighOrderFilter.h"

/** A two-way crossover built from first-order sections: the low band runs through two first-order low-pass
    filters and the high band through two first-order high-pass filters; the low band less the high band (the
    high band inverted) is an all-pass version of the input.

    Each band is computed in place on the caller's channels, so that a user computes only the bands it hears;
    each pair of filters keeps its own history. */
struct BandSplitter
{
    BandSplitter();

    /** Moves both crossovers; a filter is redesigned only when its frequency really changes. */
    void setCrossover (float hz);

    /** Prepares the filters for the processing spec. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** The channels become their low band (the two low-pass filters in series). */
    void applyLowBand (float* const* channels, int numChannels, int numSamples);

    /** The channels become their high band, not inverted (the two high-pass filters in series). */
    void applyHighBand (float* const* channels, int numChannels, int numSamples);

    /** Copies the history of the other splitter's high-pass pair into this one's (same design, prepared the
        same way): the filter states and the fades. */
    void copyHighBandHistoryFrom (const BandSplitter& other) noexcept;

    HighOrderFilter lowPass[2];
    HighOrderFilter highPass[2];
};
