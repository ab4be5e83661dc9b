/*
 * Measures the CPU that convolving a stereo programme with a decaying noise response costs, for
 * one of three convolvers at a time or for two of them side by side. For a single convolver,
 * measureConvolution builds the response and picks a measurer, which wraps its convolver in a
 * function of one block and hands that to measureStream for the warm-up, the paced stretch and the
 * offline passes. measureSideBySide times alternating offline passes in its own loop instead. The
 * describe and parse pairs turn results into a line of key=value text and back.
 */
#include "ConvolutionRace.h"

#include "engine/convolution/Convolver.h"

#include <juce_dsp/juce_dsp.h>

#include <map>
#include <memory>
#include <sstream>

namespace bench
{
namespace
{
/** The programme in stereo blocks, round and round. */
class ProgrammeFeed
{
public:
    ProgrammeFeed (double sampleRate, int blockSize)
        : programme (makeProgramme (sampleRate, 3.0)), block (2, blockSize)
    {
    }

    /** The next block of the programme (the same buffer each time). */
    juce::AudioBuffer<float>& next()
    {
        // A block that crosses the programme's end is filled in two pieces. With 144000 samples
        // and blocks of 512, the 282nd block starts at 143872: 128 samples come from the end,
        // position wraps to 0 and 384 come from the beginning.
        for (int done = 0; done < block.getNumSamples();)
        {
            const int chunk = std::min (block.getNumSamples() - done, programme.getNumSamples() - position);
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, done, programme, c, position, chunk);
            done += chunk;
            position = (position + chunk) % programme.getNumSamples();
        }
        return block;
    }

private:
    // Kept apart from block because the convolvers write their output into block; the next call
    // refills all of it from here, so output never becomes input.
    const juce::AudioBuffer<float> programme;
    juce::AudioBuffer<float> block;
    int position = 0;
};

/** Feeds the programme through process (a function of one block) and measures it. */
template <typename ProcessBlock>
StreamCost runConvolution (double sampleRate, int blockSize, const Options& options, ProcessBlock&& process,
                           const std::function<void (bool)>& renderOffline = {})
{
    // One feed serves the whole run: the programme continues from the warm-up into the measured
    // stretches, and each run starts at its first sample.
    ProgrammeFeed feed (sampleRate, blockSize);
    return measureStream (
        sampleRate, blockSize, options, [&] { process (feed.next()); }, renderOffline);
}

/** The "key=value" pairs of a line. */
std::map<std::string, double> keyValues (const std::string& line)
{
    // Tokens without an equals sign are skipped and a repeated key keeps its last value. A value
    // that does not start with a number makes std::stod throw.
    std::map<std::string, double> values;
    std::istringstream in (line);
    for (std::string token; in >> token;)
        if (const auto eq = token.find ('='); eq != std::string::npos)
            values[token.substr (0, eq)] = std::stod (token.substr (eq + 1));
    return values;
}

/** Our convolution stage on a tail thread of its own, with the response loaded as a prepare loads it (the
    swap fades it in during the warm-up). */
struct OursRig
{
    OursRig (const juce::AudioBuffer<float>& response, double sampleRate, int block) : blockSize (block)
    {
        convolver.setTailWorker (worker);
        convolver.setMaximumBlockSize (blockSize);
        convolver.prepare (sampleRate, 2, blockSize);
        convolver.loadIr (response);
    }

    void process (juce::AudioBuffer<float>& block)
    {
        // Works in place, and takes the length from the rig rather than the buffer, so the block
        // must hold at least blockSize samples.
        convolver.process (block.getArrayOfWritePointers(), 2, blockSize);
    }

    // As the effect does when its host renders offline.
    void renderOffline (bool offline) { worker->setRenderingOffline (offline); }

    // The response is in when the stage has faded back to fully wet after its swap.
    bool ready() const
    {
        // Being enabled is not enough, as the fade could still be running or have stopped below
        // full level. Channel 0 stands for both.
        return convolver.isEnabled() && !convolver.isMixRampRunning (0) &&
               convolver.getMixLevelDb (0) == 0.0f;
    }

    const int blockSize;
    // Declared before the convolver, so it exists when the constructor hands it over and the rig's
    // reference is released only after the convolver is destroyed.
    std::shared_ptr<TailWorker> worker = std::make_shared<TailWorker>();
    Convolver convolver;
};

/** The kit convolver of each channel, computing its background jobs at once when they are requested: the
    same transforms and products on the calling thread, without a stage, a fade, a copy of the input or a
    thread. */
struct FloorRig
{
    FloorRig (const juce::AudioBuffer<float>& response, int block) : blockSize (block)
    {
        // The partition sizes come from Convolver itself, so a change there reaches the floor too
        // and the two stay comparable.
        for (int c = 0; c < 2; ++c)
            convolvers[c].init (Convolver::headBlockFor (blockSize), Convolver::headBlockSize,
                                {Convolver::tailBlockSize, Convolver::longTailBlockSize},
                                response.getReadPointer (c), (size_t)response.getNumSamples());
    }

    void process (juce::AudioBuffer<float>& block)
    {
        for (int c = 0; c < 2; ++c)
            convolvers[c].process (block.getReadPointer (c), block.getWritePointer (c), (size_t)blockSize);
    }

    const int blockSize;
    fftconvolver::TwoStageFFTConvolver convolvers[2];
};

ConvolutionCost measureOurs (const juce::AudioBuffer<float>& response, double sampleRate, int blockSize,
                             const Options& options)
{
    OursRig ours (response, sampleRate, blockSize);
    ConvolutionCost result;
    // Takes the same rate, block size and options as the run below; keep the two in step.
    JobCountsByStretch jobs (*ours.worker, sampleRate, blockSize, options);
    result.cost = runConvolution (
        sampleRate, blockSize, options,
        [&] (juce::AudioBuffer<float>& block)
        {
            // Called once per block of every stretch, warm-up included: at 48 kHz, 512 samples and
            // the default options that is 47 + 282 + 282 = 611 calls. It runs inside the timed
            // function, so its own cost counts towards ours.
            jobs.beforeBlock();
            ours.process (block);
        },
        [&] (bool offline) { ours.renderOffline (offline); });
    // Read after the last pass, so it tells that the fade had finished by the end of the run, not
    // when measuring began.
    result.ready = ours.ready();
    jobs.finish (result.realTimeJobs, result.offlineJobs);
    return result;
}

ConvolutionCost measureFloor (const juce::AudioBuffer<float>& response, double sampleRate, int blockSize,
                              const Options& options)
{
    FloorRig floor (response, blockSize);
    ConvolutionCost result;
    result.cost = runConvolution (sampleRate, blockSize, options,
                                  [&] (juce::AudioBuffer<float>& block) { floor.process (block); });
    // The response goes in through init and there is no fade, so there is nothing to wait for.
    result.ready = true;
    return result;
}

ConvolutionCost measureJuce (const juce::AudioBuffer<float>& response, double sampleRate, int blockSize,
                             const Options& options)
{
    juce::dsp::Convolution convolution{juce::dsp::Convolution::NonUniform{512}};
    // Loading takes the buffer by move, and the caller's response is const.
    juce::AudioBuffer<float> copy (response);
    // Without trimming or normalising, the convolver works on the full length at the original
    // gain, and the length check after the run can compare sizes directly.
    convolution.loadImpulseResponse (std::move (copy), sampleRate, juce::dsp::Convolution::Stereo::yes,
                                     juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
    // Loaded before prepare, the response is in use from the first block.
    convolution.prepare ({sampleRate, (juce::uint32)blockSize, 2});

    ConvolutionCost result;
    result.cost = runConvolution (sampleRate, blockSize, options,
                                  [&] (juce::AudioBuffer<float>& block)
                                  {
                                      // The audio block only refers to the buffer's memory, so the
                                      // output replaces the input without a copy.
                                      juce::dsp::AudioBlock<float> audio (block);
                                      convolution.process (juce::dsp::ProcessContextReplacing<float> (audio));
                                  });
    result.ready =
        convolution.getCurrentIRSize() == response.getNumSamples() && convolution.getLatency() == 0;
    return result;
}
} // namespace

SideBySide measureSideBySide (double responseSeconds, double sampleRate, int blockSize,
                              const Options& options)
{
    const auto response = makeDecayingNoiseResponse (sampleRate, responseSeconds);
    OursRig ours (response, sampleRate, blockSize);
    FloorRig floor (response, blockSize);
    // Each convolver overwrites its block, so each needs a feed of its own. Both feeds advance by
    // the same number of blocks, so pass p covers the same stretch of programme for both.
    ProgrammeFeed oursFeed (sampleRate, blockSize), floorFeed (sampleRate, blockSize);

    // The warm-up at the pace of real time, as in the other measurements; then the host renders.
    BlockPacer warmUp (sampleRate, blockSize, true);
    for (int i = blocksFor (options.warmUpSeconds, sampleRate, blockSize); --i >= 0;)
    {
        ours.process (oursFeed.next());
        floor.process (floorFeed.next());
        warmUp.waitForNextBlock();
    }
    ours.renderOffline (true);

    const int blocks = blocksFor (options.measureSeconds, sampleRate, blockSize);
    const double audioSeconds = (double)blocks * blockSize / sampleRate;
    std::vector<double> oursPasses, floorPasses;
    const auto pass = [&] (auto& rig, ProgrammeFeed& feed, std::vector<double>& passes)
    {
        // The whole process is counted, which includes the tail thread of ours. No pacer sleeps
        // between these blocks, so there is no waiting time to subtract as in measureStream.
        const double cpu0 = processCpuSeconds();
        for (int i = 0; i < blocks; ++i)
            rig.process (feed.next());
        passes.push_back ((processCpuSeconds() - cpu0) / audioSeconds);
    };
    // Each pair of passes in turn in either order.
    for (int p = 0; p < std::max (1, options.offlinePasses); ++p)
    {
        // Three passes run as ours, floor, floor, ours, ours, floor, so a clock that drifts during
        // the run does not always favour the same convolver.
        if (p % 2 == 0)
            pass (ours, oursFeed, oursPasses);
        pass (floor, floorFeed, floorPasses);
        if (p % 2 == 1)
            pass (ours, oursFeed, oursPasses);
    }
    ours.renderOffline (false);

    // percentileOf needs sorted values. The two medians are taken separately and may come from
    // different pairs.
    std::sort (oursPasses.begin(), oursPasses.end());
    std::sort (floorPasses.begin(), floorPasses.end());
    return {percentileOf (oursPasses, 0.5), percentileOf (floorPasses, 0.5), ours.ready()};
}

// Gives the names that Options::convolutionKind lists. The last case leaves the switch so that
// every path returns a value.
const char* convolverName (ConvolverKind kind)
{
    switch (kind)
    {
    case ConvolverKind::ours:
        return "ours";
    case ConvolverKind::floor:
        return "floor";
    case ConvolverKind::juce:
        break;
    }
    return "juce";
}

ConvolutionCost measureConvolution (ConvolverKind kind, double responseSeconds, double sampleRate,
                                    int blockSize, const Options& options)
{
    const auto response = makeDecayingNoiseResponse (sampleRate, responseSeconds);
    switch (kind)
    {
    case ConvolverKind::ours:
        return measureOurs (response, sampleRate, blockSize, options);
    case ConvolverKind::floor:
        return measureFloor (response, sampleRate, blockSize, options);
    case ConvolverKind::juce:
        break;
    }
    return measureJuce (response, sampleRate, blockSize, options);
}

std::string describe (const ConvolutionCost& c)
{
    std::ostringstream out;
    // Nine significant digits instead of the stream's default six keep small costs close to their
    // measured values. Late blocks are not written, so they do not survive the trip through text.
    out.precision (9);
    out << "realtime_all=" << c.cost.realTime.allThreads << " realtime_audio=" << c.cost.realTime.audioThread
        << " offline_all=" << c.cost.offline.allThreads << " offline_audio=" << c.cost.offline.audioThread
        << " ready=" << (c.ready ? 1 : 0) << " rt_worker=" << c.realTimeJobs.byWorker
        << " rt_caller=" << c.realTimeJobs.byCaller << " rt_waited=" << c.realTimeJobs.waited
        << " off_worker=" << c.offlineJobs.byWorker << " off_caller=" << c.offlineJobs.byCaller
        << " off_waited=" << c.offlineJobs.waited;
    return out.str();
}

bool parse (const std::string& line, ConvolutionCost& c)
{
    auto values = keyValues (line);
    // The costs and the ready flag must all be present; otherwise the result is left untouched.
    // The job counts are optional.
    for (const char* key : {"realtime_all", "realtime_audio", "offline_all", "offline_audio", "ready"})
        if (values.count (key) == 0)
            return false;
    c.cost.realTime.allThreads = values["realtime_all"];
    c.cost.realTime.audioThread = values["realtime_audio"];
    c.cost.offline.allThreads = values["offline_all"];
    c.cost.offline.audioThread = values["offline_audio"];
    c.ready = values["ready"] != 0.0;
    // A missing count reads as 0, because looking up an absent key inserts a zero. Counts pass
    // through double, which is exact up to 2^53.
    c.realTimeJobs = {(std::uint64_t)values["rt_worker"], (std::uint64_t)values["rt_caller"],
                      (std::uint64_t)values["rt_waited"]};
    c.offlineJobs = {(std::uint64_t)values["off_worker"], (std::uint64_t)values["off_caller"],
                     (std::uint64_t)values["off_waited"]};
    return true;
}
std::string describe (const SideBySide& side)
{
    std::ostringstream out;
    out.precision (9);
    out << "ours=" << side.ours << " floor=" << side.floor << " ready=" << (side.ready ? 1 : 0);
    return out.str();
}

bool parse (const std::string& line, SideBySide& side)
{
    auto values = keyValues (line);
    // Only the two costs are required: "ours=0.02 floor=0.01" parses, with ready false.
    if (values.count ("ours") == 0 || values.count ("floor") == 0)
        return false;
    side = {values["ours"], values["floor"], values["ready"] != 0.0};
    return true;
}
} // namespace bench
