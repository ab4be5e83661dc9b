#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bench
{
/** What the run covers and for how long. */
struct Options
{
    bool smoke = false;   // a few seconds per table, for CI
    bool offline = false; // run the throughput tables as fast as possible instead of at the pace of real time
    double warmUpSeconds = 0.5;  // audio run before a throughput measurement starts
    double measureSeconds = 3.0; // audio measured per throughput configuration
    int repeats = 3;             // table 1: measurements per configuration; the table gives their median
    int offlinePasses = 1;       // passes of the measured stretch as fast as possible; the median one counts
    double worstCaseSeconds = 60.0;
    bool traceAllocations = false;     // print where the plug-in's callback allocated
    bool worstCaseOnly = false;        // this process is the fresh one that runs tables 2 and 6 alone
    bool editorProbe = false;          // this process is the fresh one that measures the editor (table 8)
    std::vector<int> tables;           // empty: all eight
    std::vector<double> rates;         // table 1: empty for all
    std::vector<int> blockSizes;       // table 1: empty for all
    std::vector<std::string> settings; // table 1: empty for both
    std::string convolutionKind;       // this process measures one convolver of table 3 (ours, floor, juce)
    double convolutionSeconds = 5.0;   // its response length
    int convolutionBlock = 512;        // its block size
    bool wants (int table) const;
    bool wantsRate (double rate) const;
    bool wantsBlockSize (int blockSize) const;
    bool wantsSetting (const std::string& name) const;
};

//==============================================================================================================
// Clocks
double processCpuSeconds() noexcept; // every thread of this process
double threadCpuSeconds() noexcept;  // the calling thread only
long threadMinorFaults() noexcept;   // page faults of the calling thread that needed no I/O (first touches)
using SteadyClock = std::chrono::steady_clock;
double secondsSince (SteadyClock::time_point start) noexcept;

/** Releases blocks at the pace of a sound card: block k is due at start + k x block duration. A block that is
    late is started at once and the schedule is kept (the host catches up rather than drifting). */
class BlockPacer
{
public:
    BlockPacer (double sampleRate, int blockSize, bool paced);
    void waitForNextBlock();
    int getLateBlocks() const noexcept { return lateBlocks; }

private:
    SteadyClock::duration blockDuration;
    SteadyClock::time_point start;
    std::int64_t index = 0;
    bool paced;
    int lateBlocks = 0;
};

//==============================================================================================================
/** CPU seconds spent per second of audio. */
struct CpuCost
{
    double allThreads = 0.0;  // every thread of the process (CLOCK_PROCESS_CPUTIME_ID), less the audio
                              // thread's time between blocks
    double audioThread = 0.0; // the thread that ran the blocks, inside the blocks
    int lateBlocks = 0;       // blocks that ended after the next one was due (paced runs only)

    double realTimeFactor() const noexcept { return allThreads > 0.0 ? 1.0 / allThreads : 0.0; }
    double audioThreadRealTimeFactor() const noexcept { return audioThread > 0.0 ? 1.0 / audioThread : 0.0; }
};

/** The same stream measured twice: at the pace of real time, as a sound card drives a host, and as fast as
    possible, as a host renders offline. */
struct StreamCost
{
    CpuCost realTime;
    CpuCost offline;
};

/** The number of blocks that cover a stretch of audio (at least one). */
inline int blocksFor (double seconds, double sampleRate, int blockSize)
{
    return std::max (1, (int)std::ceil (seconds * sampleRate / blockSize));
}

/** Runs processBlock (one call per block) for the warm-up at the pace of real time, then measures the
    options' stretch at that pace and the same stretch again as fast as possible, options.offlinePasses
    times: blocksFor (warm-up) blocks, then blocksFor (measured) 1 + offlinePasses times. The offline figures
    are those of the pass with the median CPU on all threads: a pass as fast as possible is short (a few
    milliseconds of CPU for a cheap convolver), and one preemption or a clock still rising from the paced
    stretch moves it by a third. renderOffline, when given, is told that the offline passes begin (true) and
    end (false), as a host tells a plug-in that it renders (setNonRealtime). */
template <typename ProcessBlock>
StreamCost measureStream (double sampleRate, int blockSize, const Options& options,
                          ProcessBlock&& processBlock, const std::function<void (bool)>& renderOffline = {})
{
    const auto blocksFor = [&] (double seconds) { return bench::blocksFor (seconds, sampleRate, blockSize); };

    BlockPacer warmUp (sampleRate, blockSize, true);
    for (int i = blocksFor (options.warmUpSeconds); --i >= 0;)
    {
        processBlock();
        warmUp.waitForNextBlock();
    }

    const int blocks = blocksFor (options.measureSeconds);
    const double audioSeconds = (double)blocks * blockSize / sampleRate;
    const auto measure = [&] (bool paced)
    {
        BlockPacer pacer (sampleRate, blockSize, paced);
        double inBlocks = 0.0; // the audio thread's CPU inside the blocks
        const double process0 = processCpuSeconds(), thread0 = threadCpuSeconds();
        for (int i = 0; i < blocks; ++i)
        {
            const double before = threadCpuSeconds();
            processBlock();
            inBlocks += threadCpuSeconds() - before;
            pacer.waitForNextBlock();
        }
        // The audio thread's CPU between blocks (waking from the pacer's sleep) is the host's, not the
        // plug-in's: it is left out of both figures.
        const double between = (threadCpuSeconds() - thread0) - inBlocks;
        CpuCost cost;
        cost.allThreads = std::max (0.0, processCpuSeconds() - process0 - between) / audioSeconds;
        cost.audioThread = inBlocks / audioSeconds;
        cost.lateBlocks = pacer.getLateBlocks();
        return cost;
    };

    StreamCost cost;
    cost.realTime = measure (true);
    std::vector<CpuCost> passes;
    if (renderOffline)
        renderOffline (true);
    for (int pass = std::max (1, options.offlinePasses); --pass >= 0;)
        passes.push_back (measure (false));
    if (renderOffline)
        renderOffline (false);
    std::sort (passes.begin(), passes.end(),
               [] (const CpuCost& a, const CpuCost& b) { return a.allThreads < b.allThreads; });
    cost.offline = passes[passes.size() / 2];
    return cost;
}

//==============================================================================================================
// Memory of this process, in kB
std::int64_t residentKb();
std::int64_t peakResidentKb();

//==============================================================================================================
/** Runs the function on the message thread and waits for it (at once when already there). */
void onMessageThread (const std::function<void()>& function);

//==============================================================================================================
/** Deterministic stereo test programme: noise in two uncorrelated channels with a slow loudness swell from
    about -30 to -6 dBFS, so compressors, duckers and limiters all move. Looped by the rig. */
juce::AudioBuffer<float> makeProgramme (double sampleRate, double seconds);

/** A stereo impulse response of decaying noise (-60 dB at its end), different in each channel. */
juce::AudioBuffer<float> makeDecayingNoiseResponse (double sampleRate, double seconds);

//==============================================================================================================
/** A plain text table: a title, column headings, rows, printed with aligned columns. */
class Table
{
public:
    Table (std::string title, std::vector<std::string> headings);
    void addRow (std::vector<std::string> cells);
    void addNote (std::string note);

    /** Aligns every column to the left (for tables of one figure per row). */
    void alignLeft() { leftAligned = true; }
    void print() const;

private:
    std::string title;
    std::vector<std::string> headings;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> notes;
    bool leftAligned = false;
};

std::string fixed (double value, int decimals);
double percentileOf (const std::vector<double>& sorted, double fraction);
std::string rateText (double sampleRate); // "44.1 kHz"
} // namespace bench
