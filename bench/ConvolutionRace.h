#pragma once

#include "BenchSupport.h"

namespace bench
{
/** CPU cost of convolving stereo audio with one stereo response, for one convolver and one host block size.
 */
struct ConvolutionCost
{
    double processCpuPerAudioSecond = 0.0; // every thread of the process, seconds of CPU per second of audio
    double audioThreadCpuPerAudioSecond = 0.0;
    bool ready = false; // the response was in use for the whole measurement
};

/** Our convolution stage (two-stage convolvers, tail work on their own threads). */
ConvolutionCost measureOurConvolver (const juce::AudioBuffer<float>& response, double sampleRate,
                                     int blockSize, const Options& options);

/** juce::dsp::Convolution at zero latency with non-uniform partitioning and a 512-sample head. */
ConvolutionCost measureJuceConvolution (const juce::AudioBuffer<float>& response, double sampleRate,
                                        int blockSize, const Options& options);
} // namespace bench
