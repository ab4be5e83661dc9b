#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <chrono>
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
    double worstCaseSeconds = 60.0;
    std::vector<int> tables; // empty: all six
    bool wants (int table) const;
};

//==============================================================================================================
// Clocks
double processCpuSeconds() noexcept; // every thread of this process
double threadCpuSeconds() noexcept;  // the calling thread only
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
    void print() const;

private:
    std::string title;
    std::vector<std::string> headings;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> notes;
};

std::string fixed (double value, int decimals);
double percentileOf (const std::vector<double>& sorted, double fraction);
std::string rateText (double sampleRate); // "44.1 kHz"
} // namespace bench
