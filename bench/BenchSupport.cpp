/*
 * Holds the groundwork for timing audio code: filters that pick configurations, CPU, memory and
 * page-fault readings, a real-time pacer, repeatable test signals and text output. The header's
 * measureStream ties the timing parts together, building a new BlockPacer for each run and taking
 * differences of the CPU clocks around the blocks. The process readings come from POSIX calls and
 * from Linux's /proc, so they describe the running process and not the whole machine. Table
 * collects rows and notes first and lays them out only when printed, because the column widths
 * depend on the full contents.
 */
#include "BenchSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>
#include <sys/resource.h>
#include <unistd.h>

namespace bench
{
bool Options::wants (int table) const
{
    return tables.empty() || std::find (tables.begin(), tables.end(), table) != tables.end();
}

// An empty list means no restriction, so a default Options selects everything.
template <typename T> static bool listAllows (const std::vector<T>& list, const T& value)
{
    return list.empty() || std::find (list.begin(), list.end(), value) != list.end();
}

// Rates are matched by exact double equality, so a requested 44100 matches 44100.0 but no nearby
// value.
bool Options::wantsRate (double rate) const
{
    return listAllows (rates, rate);
}

bool Options::wantsBlockSize (int blockSize) const
{
    return listAllows (blockSizes, blockSize);
}

bool Options::wantsSetting (const std::string& name) const
{
    return listAllows (settings, name);
}

//==============================================================================================================
namespace
{
double clockSeconds (clockid_t clock) noexcept
{
    // Zeroed first, so a failed clock read yields 0 seconds instead of stack garbage.
    timespec ts{};
    clock_gettime (clock, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1.0e-9;
}
} // namespace

double processCpuSeconds() noexcept
{
    return clockSeconds (CLOCK_PROCESS_CPUTIME_ID);
}

double threadCpuSeconds() noexcept
{
    return clockSeconds (CLOCK_THREAD_CPUTIME_ID);
}

long threadMinorFaults() noexcept
{
    rusage usage{};
    // RUSAGE_THREAD is Linux-specific and counts since the thread began, so callers need the
    // difference of two readings taken on the same thread.
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

double secondsSince (SteadyClock::time_point start) noexcept
{
    return std::chrono::duration<double> (SteadyClock::now() - start).count();
}

// The schedule starts at construction, so build the pacer right before the first block. The
// duration is cut to whole clock ticks: 512 frames at 48 kHz on a nanosecond clock become
// 10,666,666 ns.
BlockPacer::BlockPacer (double sampleRate, int blockSize, bool shouldPace)
    : blockDuration (std::chrono::duration_cast<SteadyClock::duration> (
          std::chrono::duration<double> ((double)blockSize / sampleRate))),
      start (SteadyClock::now()), paced (shouldPace)
{
}

void BlockPacer::waitForNextBlock()
{
    // Counted before the wait, so the first call waits until one block duration after the start,
    // which is when the second block is due.
    ++index;
    if (!paced)
        return;
    const auto due = start + blockDuration * index;
    if (SteadyClock::now() >= due)
    {
        // The start stays put after a late block, so later due times don't shift and the following
        // calls return at once until the backlog is gone.
        ++lateBlocks;
        return;
    }
    std::this_thread::sleep_until (due);
}

//==============================================================================================================
std::int64_t residentKb()
{
    std::ifstream statm ("/proc/self/statm");
    std::int64_t sizePages = 0, residentPages = 0;
    // The first two fields are total and resident size, both in pages. If the file can't be read,
    // the zeros remain and the result is 0.
    statm >> sizePages >> residentPages;
    return residentPages * (std::int64_t)sysconf (_SC_PAGESIZE) / 1024;
}

std::int64_t peakResidentKb()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    // The line looks like "VmHWM:   1234 kB"; atoll starts after the six-character label, skips
    // the blanks and stops at the unit, giving 1234.
    while (std::getline (status, line))
        if (line.rfind ("VmHWM:", 0) == 0)
            return std::atoll (line.c_str() + 6);
    return 0;
}

//==============================================================================================================
void onMessageThread (const std::function<void()>& function)
{
    auto* mm = juce::MessageManager::getInstance();
    if (mm->isThisTheMessageThread())
    {
        function();
        return;
    }

    // Without captures the lambda converts to the plain function pointer JUCE expects; the
    // std::function travels through the void pointer.
    auto call = [] (void* data) -> void*
    {
        (*static_cast<const std::function<void()>*> (data))();
        return nullptr;
    };
    // This blocks until the call has run, which keeps the caller's function alive for the borrowed
    // pointer. The message thread must not be waiting for the calling thread meanwhile, or both
    // hang. The const_cast only satisfies the void pointer; the lambda restores the const.
    mm->callFunctionOnMessageThread (call, const_cast<std::function<void()>*> (&function));
}

//==============================================================================================================
namespace
{
/** xorshift32: small, fast and the same on every machine. */
struct Noise
{
    std::uint32_t state;
    // Zero is replaced because xorshift maps 0 to 0 and would give a constant output forever.
    explicit Noise (std::uint32_t seed) : state (seed != 0 ? seed : 1u) {}

    float next() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return (float)((double)state / 4294967296.0 * 2.0 - 1.0);
    }
};
} // namespace

juce::AudioBuffer<float> makeProgramme (double sampleRate, double seconds)
{
    const int length = std::max (1, (int)std::lround (sampleRate * seconds));
    juce::AudioBuffer<float> programme (2, length);
    Noise left (0x1234567u), right (0x89abcdeu);
    auto* l = programme.getWritePointer (0);
    auto* r = programme.getWritePointer (1);
    for (int i = 0; i < length; ++i)
    {
        // Level swells between -30 and -6 dBFS twice a second-and-a-half.
        const double t = (double)i / sampleRate;
        // Starts at -18 dB, peaks at -6 dB after 0.375 s (gain about 0.5) and bottoms out at -30
        // dB after 1.125 s.
        const double levelDb = -18.0 + 12.0 * std::sin (2.0 * juce::MathConstants<double>::pi * t / 1.5);
        const auto gain = (float)std::pow (10.0, levelDb / 20.0);
        l[i] = left.next() * gain;
        r[i] = right.next() * gain;
    }
    return programme;
}

juce::AudioBuffer<float> makeDecayingNoiseResponse (double sampleRate, double seconds)
{
    // At least one frame, so the write to the last sample below stays in bounds.
    const int length = std::max (1, (int)std::lround (sampleRate * seconds));
    juce::AudioBuffer<float> response (2, length);
    for (int c = 0; c < 2; ++c)
    {
        Noise noise (c == 0 ? 0xdecafu : 0xbeef5u);
        auto* out = response.getWritePointer (c);
        for (int i = 0; i < length; ++i)
        {
            // -60 dB over the whole length.
            const double decay = std::exp (-6.907755 * (double)i / (double)length);
            // The exponent's factor is ln(0.001), so the envelope falls from 0.5 towards 0.0005,
            // passing about 0.016 (30 dB down) halfway.
            out[i] = (float)(0.5 * decay) * noise.next();
        }
        // Keep the full length: a tail that ends in near-silence would be trimmed by the convolvers.
        out[length - 1] = 0.001f;
    }
    return response;
}

//==============================================================================================================
Table::Table (std::string t, std::vector<std::string> h) : title (std::move (t)), headings (std::move (h)) {}

void Table::addRow (std::vector<std::string> cells)
{
    // Short rows gain empty cells and long ones lose the excess, so print can index its widths by
    // any cell's column.
    cells.resize (headings.size());
    rows.push_back (std::move (cells));
}

void Table::addNote (std::string note)
{
    notes.push_back (std::move (note));
}

void Table::print() const
{
    std::vector<std::size_t> widths (headings.size(), 0);
    for (std::size_t c = 0; c < headings.size(); ++c)
        widths[c] = headings[c].size();
    for (const auto& row : rows)
        for (std::size_t c = 0; c < row.size(); ++c)
            widths[c] = std::max (widths[c], row[c].size());

    std::ostringstream out;
    out << "\n" << title << "\n";
    auto line = [&] (const std::vector<std::string>& cells)
    {
        out << " ";
        for (std::size_t c = 0; c < cells.size(); ++c)
        {
            const auto& cell = cells[c];
            // Can't wrap below zero, since each width is the maximum over the heading and all
            // cells of that column.
            const auto pad = widths[c] - cell.size();
            // First column left-aligned, figures right-aligned.
            if (c == 0 || leftAligned)
                out << (c == 0 ? " " : "  ") << cell << (c + 1 < cells.size() ? std::string (pad, ' ') : "");
            else
                out << "  " << std::string (pad, ' ') << cell;
        }
        out << "\n";
    };
    line (headings);
    // Each column takes its width plus two leading spaces: widths 4 and 6 give 1 + 6 + 8 = 15
    // dashes.
    std::size_t total = 1;
    for (auto w : widths)
        total += w + 2;
    out << " " << std::string (total, '-') << "\n";
    for (const auto& row : rows)
        line (row);
    for (const auto& note : notes)
        out << "  " << note << "\n";
    std::cout << out.str() << std::flush;
}

std::string fixed (double value, int decimals)
{
    if (!std::isfinite (value))
        return "-";
    char text[64];
    std::snprintf (text, sizeof (text), "%.*f", decimals, value);
    return text;
}

// The input must already be sorted in ascending order; nothing here checks it.
double percentileOf (const std::vector<double>& sorted, double fraction)
{
    if (sorted.empty())
        return 0.0;
    // Nearest rank: the smallest value with at least that fraction of the values at or below it.
    const auto rank = (std::size_t)std::ceil (fraction * (double)sorted.size());
    // Turns the 1-based rank into an index: for ten values, 0.5 gives rank 5 and index 4, and 0.95
    // gives rank 10 and index 9. Fraction 0 picks the first value, and fractions above 1 are held
    // at the last.
    return sorted[std::min (sorted.size() - 1, rank == 0 ? 0 : rank - 1)];
}

std::string rateText (double sampleRate)
{
    const double khz = sampleRate / 1000.0;
    // Whole kilohertz drop the decimal: 48000 gives "48 kHz", 44100 gives "44.1 kHz".
    return (std::fmod (sampleRate, 1000.0) == 0.0 ? fixed (khz, 0) : fixed (khz, 1)) + " kHz";
}
} // namespace bench
