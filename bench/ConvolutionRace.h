#pragma once

#include "BenchSupport.h"

#include "engine/convolution/TailWorker.h"

#include <string>

namespace bench
{
/** The convolvers of the convolution table. */
enum class ConvolverKind
{
    ours,  // our convolution stage: partitioned convolvers, tail work on a tail thread of its own
    floor, // the same partition's arithmetic alone: our kit convolver with every job computed inline, no
           // stage
    juce   // juce::dsp::Convolution at zero latency, non-uniform with a 512-sample head
};

const char* convolverName (ConvolverKind kind);

/** What convolving stereo audio with one stereo response costs, for one convolver and one host block size. */
struct ConvolutionCost
{
    StreamCost cost;
    bool ready = false; // the whole response was in use when the measurement ended
    TailWorker::JobCounts realTimeJobs, offlineJobs; // ours: the tail jobs of each measured stretch
};

/** Splits a tail worker's job counts by the stretches of measureStream: called before every block, it notes
    the counts where the measured stretches begin; finish gives the counts of each. */
class JobCountsByStretch
{
public:
    JobCountsByStretch (const TailWorker& w, double sampleRate, int blockSize, const Options& options)
        : worker (w), warmUpBlocks (blocksFor (options.warmUpSeconds, sampleRate, blockSize)),
          measuredBlocks (blocksFor (options.measureSeconds, sampleRate, blockSize))
    {
    }

    void beforeBlock() noexcept
    {
        if (block == warmUpBlocks)
            atRealTime = worker.getJobCounts();
        else if (block == warmUpBlocks + measuredBlocks)
            atOffline = worker.getJobCounts();
        ++block;
    }

    void finish (TailWorker::JobCounts& realTime, TailWorker::JobCounts& offline) const noexcept
    {
        const auto end = worker.getJobCounts();
        const auto less = [] (const TailWorker::JobCounts& a, const TailWorker::JobCounts& b) {
            return TailWorker::JobCounts{a.byWorker - b.byWorker, a.byCaller - b.byCaller,
                                         a.waited - b.waited};
        };
        realTime = less (atOffline, atRealTime);
        offline = less (end, atOffline);
    }

private:
    const TailWorker& worker;
    const int warmUpBlocks, measuredBlocks;
    int block = 0;
    TailWorker::JobCounts atRealTime, atOffline;
};

/** Measures one convolver on the programme with a stereo response of decaying noise. */
ConvolutionCost measureConvolution (ConvolverKind kind, double responseSeconds, double sampleRate,
                                    int blockSize, const Options& options);

/** Our convolution stage and the floor side by side in one process, for the target: after the warm-up at the
    pace of real time, their passes as fast as possible alternate (ours rendering offline, as when its host
    renders), so that a slow spell of the machine falls on both alike. CPU seconds per second of audio of the
    median pass of each, on all threads. */
struct SideBySide
{
    double ours = 0.0, floor = 0.0;
    bool ready = false; // ours had its whole response in use at the end
};
SideBySide measureSideBySide (double responseSeconds, double sampleRate, int blockSize,
                              const Options& options);

/** The measurement as one line of "key=value" pairs, and back. */
std::string describe (const ConvolutionCost& cost);
bool parse (const std::string& line, ConvolutionCost& cost);
std::string describe (const SideBySide& side);
bool parse (const std::string& line, SideBySide& side);
} // namespace bench
