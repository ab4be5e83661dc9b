#include "ConvolutionRace.h"

#include "engine/convolution/Convolver.h"

#include <juce_dsp/juce_dsp.h>

namespace bench
{
namespace
{
/** Feeds the programme through process (a function of one block) and measures it. */
template <typename ProcessBlock>
StreamCost runConvolution (double sampleRate, int blockSize, const Options& options, ProcessBlock&& process)
{
    const auto programme = makeProgramme (sampleRate, 3.0);
    juce::AudioBuffer<float> block (2, blockSize);
    int position = 0;

    return measureStream (sampleRate, blockSize, options,
                          [&]
                          {
                              for (int done = 0; done < blockSize;)
                              {
                                  const int chunk =
                                      std::min (blockSize - done, programme.getNumSamples() - position);
                                  for (int c = 0; c < 2; ++c)
                                      block.copyFrom (c, done, programme, c, position, chunk);
                                  done += chunk;
                                  position = (position + chunk) % programme.getNumSamples();
                              }
                              process (block);
                          });
}
} // namespace

ConvolutionCost measureOurConvolver (const juce::AudioBuffer<float>& response, double sampleRate,
                                     int blockSize, const Options& options)
{
    Convolver convolver;
    convolver.prepare (sampleRate, 2, blockSize);
    convolver.loadIr (response); // as a prepare does; the swap fades it in during the warm-up

    ConvolutionCost result;
    result.cost = runConvolution (sampleRate, blockSize, options,
                                  [&] (juce::AudioBuffer<float>& block)
                                  { convolver.process (block.getArrayOfWritePointers(), 2, blockSize); });
    // The response is in when the stage has faded back to fully wet after its swap.
    result.ready =
        convolver.isEnabled() && !convolver.isMixRampRunning (0) && convolver.getMixLevelDb (0) == 0.0f;
    return result;
}

ConvolutionCost measureJuceConvolution (const juce::AudioBuffer<float>& response, double sampleRate,
                                        int blockSize, const Options& options)
{
    juce::dsp::Convolution convolution{juce::dsp::Convolution::NonUniform{512}};
    juce::AudioBuffer<float> copy (response);
    convolution.loadImpulseResponse (std::move (copy), sampleRate, juce::dsp::Convolution::Stereo::yes,
                                     juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
    // Loaded before prepare, the response is in use from the first block.
    convolution.prepare ({sampleRate, (juce::uint32)blockSize, 2});

    ConvolutionCost result;
    result.cost = runConvolution (sampleRate, blockSize, options,
                                  [&] (juce::AudioBuffer<float>& block)
                                  {
                                      juce::dsp::AudioBlock<float> audio (block);
                                      convolution.process (juce::dsp::ProcessContextReplacing<float> (audio));
                                  });
    result.ready =
        convolution.getCurrentIRSize() == response.getNumSamples() && convolution.getLatency() == 0;
    return result;
}
} // namespace bench
