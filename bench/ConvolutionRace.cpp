#include "ConvolutionRace.h"

#include "engine/Convolver.h"

#include <juce_dsp/juce_dsp.h>

#include <thread>

namespace bench
{
namespace
{
/** Feeds the programme through process (a block function) at the pace of the options, first for the warm-up
    and then for the measured stretch, and returns the costs of the measured stretch. */
template <typename ProcessBlock>
ConvolutionCost runConvolution (double sampleRate, int blockSize, const Options& options,
                                ProcessBlock&& process)
{
    const auto programme = makeProgramme (sampleRate, 3.0);
    juce::AudioBuffer<float> block (2, blockSize);
    int position = 0;

    auto nextBlock = [&]
    {
        for (int done = 0; done < blockSize;)
        {
            const int chunk = std::min (blockSize - done, programme.getNumSamples() - position);
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, done, programme, c, position, chunk);
            done += chunk;
            position = (position + chunk) % programme.getNumSamples();
        }
        process (block);
    };

    const auto blocksFor = [&] (double seconds)
    { return std::max (1, (int)std::ceil (seconds * sampleRate / blockSize)); };

    BlockPacer pacer (sampleRate, blockSize, !options.offline);
    for (int i = blocksFor (options.warmUpSeconds); --i >= 0;)
    {
        nextBlock();
        pacer.waitForNextBlock();
    }

    const int measuredBlocks = blocksFor (options.measureSeconds);
    const double process0 = processCpuSeconds(), thread0 = threadCpuSeconds();
    for (int i = 0; i < measuredBlocks; ++i)
    {
        nextBlock();
        pacer.waitForNextBlock();
    }
    const double processCpu = processCpuSeconds() - process0, threadCpu = threadCpuSeconds() - thread0;

    const double audioSeconds = (double)measuredBlocks * blockSize / sampleRate;
    ConvolutionCost cost;
    cost.processCpuPerAudioSecond = processCpu / audioSeconds;
    cost.audioThreadCpuPerAudioSecond = threadCpu / audioSeconds;
    cost.ready = true;
    return cost;
}
} // namespace

ConvolutionCost measureOurConvolver (const juce::AudioBuffer<float>& response, double sampleRate,
                                     int blockSize, const Options& options)
{
    Convolver convolver;
    convolver.prepare (sampleRate, 2, blockSize);
    convolver.loadIr (response); // as a prepare does; the swap fades it in during the warm-up

    auto cost = runConvolution (sampleRate, blockSize, options,
                                [&] (juce::AudioBuffer<float>& block)
                                { convolver.process (block.getArrayOfWritePointers(), 2, blockSize); });
    // The response is in when the stage has faded back to fully wet after its swap.
    cost.ready = cost.ready && convolver.isEnabled() && !convolver.isMixRampRunning (0) &&
                 convolver.getMixLevelDb (0) == 0.0f;
    return cost;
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

    auto cost = runConvolution (sampleRate, blockSize, options,
                                [&] (juce::AudioBuffer<float>& block)
                                {
                                    juce::dsp::AudioBlock<float> audio (block);
                                    convolution.process (juce::dsp::ProcessContextReplacing<float> (audio));
                                });
    cost.ready = cost.ready && convolution.getCurrentIRSize() == response.getNumSamples() &&
                 convolution.getLatency() == 0;
    return cost;
}
} // namespace bench
