#pragma once

#include "BenchSupport.h"

namespace bench
{
/** What convolving stereo audio with one stereo response costs, for one convolver and one host block size. */
struct ConvolutionCost
{
    StreamCost cost;
    bool ready = false; // the whole response was in use when the measurement ended
};

/** Our convolution stage (two-stage convolvers, tail work on their own threads). */
ConvolutionCost measureOurConvolver (const juce::AudioBuffer<float>& response, double sampleRate,
                                     int blockSize, const Options& options);

/** juce::dsp::Convolution at zero latency with non-uniform partitioning and a 512-sample head. */
ConvolutionCost measureJuceConvolution (const juce::AudioBuffer<float>& response, double sampleRate,
                                        int blockSize, const Options& options);
} // namespace bench
