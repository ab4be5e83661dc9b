// The benchmark program: prints the plug-in's real-time factor, worst-case block times, our convolver beside
// JUCE's, start-up cost, memory, audio-thread allocations and the editor's cost. Figures are printed, never
// judged by the exit code. Run with --help for the options.

#include "support/AllocationTally.h"
#include "BenchSupport.h"
#include "ConvolutionRace.h"
#include "EditorBench.h"
#include "PresetBrowserBench.h"
#include "support/XServer.h"
#include "PluginRig.h"

#include "engine/convolution/fftconvolver/RealFFT.h"
#include "plugin/QuendrixAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>
#include <tuple>

namespace bench
{
namespace
{
// Table 1 and the start-up probes both walk this list. Table 5 and the 48 kHz targets look their
// figures up by rate, so 48000 and 96000 have to stay in it. Each value is a whole number, so the
// casts to int that build the map keys lose nothing.
const double sampleRates[] = {44100.0, 48000.0, 96000.0};
// Used by table 1 alone. Its target lines look up blocks of 64 and 512, and a target whose size is
// gone from this list disappears from the output without a message.
const int hostBlockSizes[] = {64, 512, 2048};

// Factors below 10 get two decimals and larger ones get one, so 1.05 reads 1.05x and 23.46 reads
// 23.5x. Only the text is rounded; the targets compare the full values.
std::string withX (double factor)
{
    return fixed (factor, factor < 10.0 ? 2 : 1) + "x";
}

std::string verdict (bool met)
{
    return met ? "met" : "MISSED";
}

// The order worker / caller / waited is fixed by the headings and notes of tables 2, 3 and 7,
// which spell it out in words. Change them together.
std::string jobsText (const TailWorker::JobCounts& jobs)
{
    return std::to_string (jobs.byWorker) + " / " + std::to_string (jobs.byCaller) + " / " +
           std::to_string (jobs.waited);
}

//==============================================================================================================
// 1. Real-time factor
struct Throughput
{
    // Per configuration, cost holds the medians over the repeats while allocations is a sum over
    // them, so the two must not be divided by one another without the number of repeats.
    StreamCost cost;
    std::int64_t allocations = 0;
};

/** Each figure's median over the measurements (the middle one, or the mean of the middle two); late blocks
    are summed. */
StreamCost medianOf (const std::vector<StreamCost>& costs)
{
    // Picks one figure out of each measurement through the accessor, sorts and takes the middle.
    // The values 3, 1, 2 sort to 1, 2, 3 and give values[1] = 2; the values 4, 1, 3, 2 give 0.5 *
    // (2 + 3) = 2.5. No measurements at all give 0, which also keeps values[n / 2] from being read
    // in an empty vector.
    const auto median = [&] (auto field)
    {
        std::vector<double> values;
        for (const auto& c : costs)
            values.push_back (field (c));
        std::sort (values.begin(), values.end());
        const auto n = values.size();
        return n == 0 ? 0.0 : n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
    };
    StreamCost m;
    // Each of the four figures has its own median, so the all-threads and the audio-thread value
    // of one result may come from different measurements.
    m.realTime.allThreads = median ([] (const StreamCost& c) { return c.realTime.allThreads; });
    m.realTime.audioThread = median ([] (const StreamCost& c) { return c.realTime.audioThread; });
    m.offline.allThreads = median ([] (const StreamCost& c) { return c.offline.allThreads; });
    m.offline.audioThread = median ([] (const StreamCost& c) { return c.offline.audioThread; });
    for (const auto& c : costs)
    {
        // A median would hide a single late block among several good measurements; the sum keeps
        // it visible.
        m.realTime.lateBlocks += c.realTime.lateBlocks;
        m.offline.lateBlocks += c.offline.lateBlocks;
    }
    return m;
}

void realTimeFactorTable (const Options& options, juce::StringArray& missingNotes)
{
    // Measuring goes by setting, then rate, then block, so that one rig can serve all block sizes,
    // whereas the table is printed by rate, block and setting. The map lets the two orders differ.
    std::map<std::tuple<int, int, Setting>, Throughput> figures;
    for (const auto setting : {Setting::defaultPreset, Setting::heavy})
        for (const double rate : sampleRates)
        {
            if (!options.wantsRate (rate) || !options.wantsSetting (settingName (setting)))
                continue;
            // One instance serves every block size of this setting and rate. Its parameters are
            // set once here, and each measurement below prepares it again.
            PluginRig rig;
            const auto missing = rig.applySetting (setting);
            // The same parameters can be missing at each rate, so the note is added only if its
            // text is not in the list yet. The notes are printed after the tables.
            if (!missing.isEmpty())
                missingNotes.addIfNotAlreadyThere ("heavy setting: no parameter " +
                                                   missing.joinIntoString (", "));
            for (const int block : hostBlockSizes)
            {
                if (!options.wantsBlockSize (block))
                    continue;
                // Each measurement starts from a prepare; the figures are the medians of the measurements
                // (each figure on its own), the allocations and late blocks their sums.
                std::vector<StreamCost> costs;
                // Created anew for each block size: the sum of allocations starts at zero here and
                // grows over the repeats.
                Throughput t;
                for (int repeat = 0; repeat < std::max (1, options.repeats); ++repeat)
                {
                    rig.prepare (rate, block);
                    // Belongs to one measurement. It lets the tally be reset once, at the first
                    // block past the warm-up, and not again at later blocks, which would throw
                    // away what had been counted.
                    bool counting = false;
                    costs.push_back (measureStream (
                        rate, block, options,
                        [&]
                        {
                            // Allocations are counted from the first measured block on.
                            if (!counting && rig.getAudioSeconds() >= options.warmUpSeconds)
                            {
                                // The reset comes before the block is processed, so the first
                                // measured block's own allocations are part of the count.
                                allocation_tally::resetAll();
                                counting = true;
                            }
                            rig.processNextBlock();
                        },
                        [&] (bool offline) { rig.getProcessor().setNonRealtime (offline); }));
                    // Read as soon as the stream has ended, before the next prepare can allocate.
                    // The tally has run through the paced and the offline stretch, so the figure
                    // covers both.
                    t.allocations += allocation_tally::read (allocation_tally::Scope::plugin).total();
                }
                t.cost = medianOf (costs);
                figures[{(int)rate, block, setting}] = t;
            }
        }

    Table table ("1. Real-time factor of the whole plug-in, stereo: seconds of audio per second of CPU ('all "
                 "threads' counts the convolution threads too)",
                 {"rate", "block", "setting", "real time: all threads", "audio thread",
                  "offline: all threads", "audio thread", "allocations", "late blocks"});
    for (const double rate : sampleRates)
        for (const int block : hostBlockSizes)
            for (const auto setting : {Setting::defaultPreset, Setting::heavy})
            {
                // Configurations excluded by --rates, --blocks or --settings were never stored.
                // Testing with count first matters because operator[] would create an empty entry
                // and print a row of meaningless factors.
                if (figures.count ({(int)rate, block, setting}) == 0)
                    continue;
                const auto& t = figures[{(int)rate, block, setting}];
                // The cells must follow the order of the headings above. Only the paced stretch's
                // late blocks are shown, since offline blocks have no due time to miss.
                table.addRow ({rateText (rate), std::to_string (block), settingName (setting),
                               withX (t.cost.realTime.realTimeFactor()),
                               withX (t.cost.realTime.audioThreadRealTimeFactor()),
                               withX (t.cost.offline.realTimeFactor()),
                               withX (t.cost.offline.audioThreadRealTimeFactor()),
                               std::to_string (t.allocations), std::to_string (t.cost.realTime.lateBlocks)});
            }
    table.addNote (
        "default = the embedded default preset; heavy = every section on, reverb tail 5.0 s, drive 100, "
        "delay blend 100, repeats 90");
    table.addNote (
        "real time: blocks released at the pace of a sound card; offline: the same stretch again, as "
        "fast as possible, with the plug-in told that the host renders offline (setNonRealtime), as a "
        "host's render does");
    table.addNote (
        "allocations: in the plug-in's audio callback during both measured stretches; late blocks: "
        "blocks that ended after the next was due (both summed over the measurements)");
    table.addNote ("each configuration measured " + std::to_string (std::max (1, options.repeats)) +
                   " times, each after a prepare; every factor is the median of its measurements (the "
                   "same stretch varies by a fifth from one measurement to the next on a shared machine)");
    // Adds one target line for a 48 kHz configuration, or nothing when that configuration was not
    // measured. Both factors must reach their targets, and the comparison uses unrounded values: a
    // factor of 19.96 is shown as 20.0x and still misses a target of 20.
    const auto target = [&] (Setting setting, int block, double wantedPaced, double wantedOffline)
    {
        const auto found = figures.find ({48000, block, setting});
        if (found == figures.end())
            return;
        const auto& real = found->second.cost.realTime;
        const auto& offline = found->second.cost.offline;
        const char* what = settingName (setting);
        table.addNote (
            std::string ("target, ") + what + ", 48 kHz, " + std::to_string (block) + ": at least " +
            withX (wantedPaced) + " real time and " + withX (wantedOffline) + " offline on all threads: " +
            withX (real.realTimeFactor()) + ", " + withX (offline.realTimeFactor()) + ": " +
            verdict (real.realTimeFactor() >= wantedPaced && offline.realTimeFactor() >= wantedOffline));
    };
    // The wanted factors are for all threads together. The smaller block has lower targets than
    // the 512-sample one under the same heavy setting.
    target (Setting::heavy, 512, 20.0, 50.0);
    target (Setting::defaultPreset, 512, 25.0, 60.0);
    target (Setting::heavy, 64, 15.0, 35.0);
    table.print();
}

//==============================================================================================================
// 7. CPU per section
void sectionTable (const Options& options)
{
    // Rate and block size are fixed for this table; --rates, --blocks and --settings do not affect
    // it.
    constexpr double rate = 48000.0;
    constexpr int block = 512;

    struct Row
    {
        const char* name;
        Setting setting;
        // Pairs of parameter id and value, applied after the setting, so they override what the
        // setting chose for the same parameter.
        std::vector<std::pair<const char*, float>> changes; // plain values on top of the setting
    };
    // The order of the rows carries meaning for the loop below. Row 0 is the baseline that others
    // are compared with, and rows 1 to 3 are the single sections for which a difference is shown.
    // A new row belongs after these four, or the index tests must change too.
    const std::vector<Row> rows = {
        {"sections off (gains, limiter)",
         Setting::heavy,
         {{"control_power", 0.0f}, {"thicken_power", 0.0f}, {"flavour_power", 0.0f}}},
        {"control alone", Setting::heavy, {{"thicken_power", 0.0f}, {"flavour_power", 0.0f}}},
        {"thicken alone", Setting::heavy, {{"control_power", 0.0f}, {"flavour_power", 0.0f}}},
        {"flavour alone", Setting::heavy, {{"control_power", 0.0f}, {"thicken_power", 0.0f}}},
        {"heavy (all three)", Setting::heavy, {}},
        {"default preset", Setting::defaultPreset, {}},
    };

    Table table (
        "7. CPU per section, 48 kHz, 512-sample blocks, heavy setting: milliseconds of CPU per second of "
        "audio (all threads / the audio thread alone)",
        {"setting", "real time: all", "audio thread", "offline: all", "audio thread", "section: real time",
         "section: offline", "tail jobs, real time / offline: worker / audio / waited"});
    // The costs are CPU seconds per second of audio, so 0.0123 becomes 12.30 milliseconds.
    const auto ms = [] (double perSecond) { return fixed (1000.0 * perSecond, 2); };
    // The baseline from row 0. It lives outside the loop because the rows after it subtract it.
    double offReal = 0.0, offOffline = 0.0;
    for (size_t r = 0; r < rows.size(); ++r)
    {
        const auto& row = rows[r];
        // A fresh instance for each row, so that no section switched off for one row stays off in
        // the next.
        PluginRig rig;
        rig.applySetting (row.setting);
        // The work here runs on the bench's audio thread, so the parameter changes are handed over
        // to the message thread. They are made before prepare, so that the instance is prepared
        // with the row's sections already on or off.
        onMessageThread (
            [&]
            {
                for (const auto& [id, value] : row.changes)
                    rig.setPlain (id, value);
            });
        rig.prepare (rate, block);
        auto* processor = dynamic_cast<quendrix::QuendrixAudioProcessor*> (&rig.getProcessor());
        // Splits the tail worker's counts between the paced and the offline stretch. It needs to
        // see the start of every block, hence the call to beforeBlock ahead of each
        // processNextBlock, and finish once the stream has ended.
        JobCountsByStretch jobs (processor->getEffect().getTailWorker(), rate, block, options);
        const auto cost = measureStream (
            rate, block, options,
            [&]
            {
                jobs.beforeBlock();
                rig.processNextBlock();
            },
            [&] (bool offline) { rig.getProcessor().setNonRealtime (offline); });
        // Filled by finish. They are read only when the row is written, after the measurement.
        TailWorker::JobCounts realTimeJobs, offlineJobs;
        jobs.finish (realTimeJobs, offlineJobs);

        // The sections-off row sets the baseline before any row uses it. With 4.00 ms here and
        // 10.50 ms for a section alone, that section's own cost is shown as 6.50 ms.
        if (r == 0)
        {
            offReal = cost.realTime.allThreads;
            offOffline = cost.offline.allThreads;
        }
        // Only the rows with a single section on get a difference. For the baseline, the heavy row
        // and the default preset it would not be the cost of one section, so their cells stay
        // empty.
        const bool section = r >= 1 && r <= 3;
        table.addRow ({row.name, ms (cost.realTime.allThreads), ms (cost.realTime.audioThread),
                       ms (cost.offline.allThreads), ms (cost.offline.audioThread),
                       section ? ms (cost.realTime.allThreads - offReal) : "",
                       section ? ms (cost.offline.allThreads - offOffline) : "",
                       jobsText (realTimeJobs) + ", " + jobsText (offlineJobs)});
    }
    table.addNote (
        "section = its row less the sections-off row (all threads): what switching that one section "
        "on costs");
    table.addNote (
        "tail jobs of each measured stretch: computed by the instance's tail thread / taken by the "
        "audio thread because the thread had not started them / waited for while the thread was "
        "running them (offline the audio thread is often ahead of the tail thread)");
    table.print();
}

//==============================================================================================================
// 2. Worst-case block time, and 6. allocations on the audio thread (the same run)
void worstCaseTables (const Options& options, juce::StringArray& missingNotes)
{
    // At 48 kHz a block of 128 samples lasts 128 / 48000 s, or about 2.667 ms. All percentages of
    // this run refer to that time.
    constexpr double rate = 48000.0;
    constexpr int block = 128;
    const double blockSeconds = block / rate;

    PluginRig rig;
    const auto missing = rig.applySetting (Setting::heavy);
    if (!missing.isEmpty())
        missingNotes.addIfNotAlreadyThere ("heavy setting: no parameter " + missing.joinIntoString (", "));
    rig.prepare (rate, block);

    // Tracing is switched on before the first block, so that block's allocations are traced as
    // well. It is switched off once the totals have been read, before the tables are built.
    allocation_tally::traceAllocations (options.traceAllocations);
    allocation_tally::resetAll();
    // Automation is sent before the fault counter and the block timer are read, so its cost is
    // left out of the first block's figures. What it allocates shows up under the host scope.
    rig.automateForCurrentBlock();
    // The two readings of the fault counter enclose just the block. The first block is kept apart
    // because it touches much of the instance's memory for the first time.
    const long firstFaultsBefore = threadMinorFaults();
    const double firstBlockSeconds = rig.processNextBlock();
    const long firstFaults = threadMinorFaults() - firstFaultsBefore;
    // Both scopes have to be read before the reset that follows, which starts the count for the
    // later blocks.
    const auto firstPlugin = allocation_tally::read (allocation_tally::Scope::plugin);
    const auto firstHost = allocation_tally::read (allocation_tally::Scope::host);

    allocation_tally::resetAll();
    // Rounded up to whole blocks: 60 s give 60 * 48000 / 128 = 22500 blocks, and the 2 s of a
    // smoke run give 750. At least one block is run, so the statistics below have a value to work
    // on.
    const int blocks = std::max (1, (int)std::ceil (options.worstCaseSeconds * rate / block));
    std::vector<double> times, settledTimes; // every block after the first; those after the first second
    std::vector<std::pair<double, double>> timedAt; // (time, position in seconds)
    // Room for every block is reserved ahead of the loop. Without it the vectors would grow on the
    // audio thread between timed blocks, copying their contents and disturbing the caches at
    // irregular moments.
    times.reserve ((std::size_t)blocks);
    settledTimes.reserve ((std::size_t)blocks);
    timedAt.reserve ((std::size_t)blocks);
    std::int64_t blocksWithAllocations = 0, firstAllocatingBlock = -1;
    // Two counters, split at the first second of audio. Faults that go on after it mean that the
    // plug-in is still reaching memory it had not touched before.
    long earlyFaults = 0, laterFaults = 0; // page faults on the audio thread inside the blocks

    auto& effect = dynamic_cast<quendrix::QuendrixAudioProcessor&> (rig.getProcessor()).getEffect();
    // The effect's counts run on from the first block, so the table subtracts this snapshot to
    // show the jobs of the paced loop alone.
    const auto jobsBefore = effect.getTailJobCounts();
    BlockPacer pacer (rate, block, true);
    // The starting points for the CPU figure. Process time covers every thread, the convolution
    // threads included; the audio thread's own time is taken too, so that its share outside the
    // blocks can be subtracted afterwards.
    const double process0 = processCpuSeconds(), thread0 = threadCpuSeconds();
    double inBlocks = 0.0;
    // Each round sends the automation, takes the readings, processes the block, takes the readings
    // again and only then waits for the next due time. The order decides what a figure contains:
    // anything moved between the readings is charged to the plug-in.
    for (int i = 0; i < blocks; ++i)
    {
        rig.automateForCurrentBlock();
        // Taken after the automation, so a change in this total can only come from the block
        // itself.
        const auto before = allocation_tally::read (allocation_tally::Scope::plugin).total();
        // Read before the block, because processing moves the position on. It therefore marks
        // where the block starts.
        const double at = rig.getAudioSeconds();
        const double cpuBefore = threadCpuSeconds();
        const long faultsBefore = threadMinorFaults();
        // This is wall-clock time, unlike the CPU time around it. A block that was preempted or
        // had to wait for the tail thread is long here even if it used little CPU.
        const double seconds = rig.processNextBlock();
        inBlocks += threadCpuSeconds() - cpuBefore;
        (at < 1.0 ? earlyFaults : laterFaults) += threadMinorFaults() - faultsBefore;
        // Counts blocks rather than calls: ten allocations in one block add one. The table shows
        // the number of calls next to it.
        if (allocation_tally::read (allocation_tally::Scope::plugin).total() != before)
        {
            ++blocksWithAllocations;
            // The loop's i = 0 is the second block of the run, hence i + 2. The smallest number
            // stored is 2, so -1 can stand for no such block, and the test for a value above 0
            // further down tells the two apart.
            if (firstAllocatingBlock < 0)
                firstAllocatingBlock = i + 2; // counting the first block as 1
        }
        times.push_back (seconds);
        timedAt.emplace_back (seconds, at);
        if (at >= 1.0)
            settledTimes.push_back (seconds);
        pacer.waitForNextBlock();
    }
    // As in table 1: the audio thread's time outside processBlock (automation, the pacer) is the host's.
    const double processCpu = processCpuSeconds() - process0 - ((threadCpuSeconds() - thread0) - inBlocks);
    // Read before the sorting and the string building below, which allocate on this same thread.
    const auto plugin = allocation_tally::read (allocation_tally::Scope::plugin);
    const auto host = allocation_tally::read (allocation_tally::Scope::host);
    allocation_tally::traceAllocations (false);

    // Percentiles and the maximum are taken from ascending lists: back() is the slowest block. The
    // pairs in timedAt are sorted the other way, slowest first, so the worst blocks stand at the
    // front with their positions.
    std::sort (times.begin(), times.end());
    std::sort (settledTimes.begin(), settledTimes.end());
    std::sort (timedAt.begin(), timedAt.end(), [] (auto& a, auto& b) { return a.first > b.first; });
    // Shows a time as a share of the block: 0.2 ms of 2.667 ms is 7.50 %.
    const auto percentOfBlock = [&] (double seconds)
    { return fixed (100.0 * seconds / blockSeconds, 2) + " %"; };
    const double p999 = percentileOf (times, 0.999);
    const double worst = times.empty() ? 0.0 : times.back();
    std::string worstBlocks;
    // Short runs can have fewer than five blocks, so the count is limited by the size of the list.
    // Each entry gives the share of the block time and where in the run it happened, which tells a
    // start-up peak from one in the middle.
    for (std::size_t i = 0; i < std::min<std::size_t> (5, timedAt.size()); ++i)
        worstBlocks += (i > 0 ? ", " : "") + fixed (100.0 * timedAt[i].first / blockSeconds, 1) + " % at " +
                       fixed (timedAt[i].second, 2) + " s";
    // Counts the blocks that took longer than the given share of the block time; a block exactly
    // on the limit is not counted. A share of 1.0 means the block took longer than the audio it
    // produced.
    const auto over = [&] (double fraction)
    {
        return std::to_string (std::count_if (times.begin(), times.end(),
                                              [&] (double t) { return t > fraction * blockSeconds; }));
    };

    // Both tables come from the run above, which takes place whichever of them was asked for; the
    // options decide only what is printed.
    if (options.wants (2))
    {
        Table table ("2. Worst-case block time: 48 kHz, 128-sample blocks (" +
                         fixed (blockSeconds * 1000.0, 3) +
                         " ms), heavy setting, every parameter automated, " +
                         fixed (blocks * blockSeconds, 1) + " s at the pace of real time",
                     {"figure", "value"});
        table.alignLeft();
        table.addRow ({"blocks", std::to_string (blocks)});
        table.addRow ({"median", percentOfBlock (percentileOf (times, 0.5))});
        table.addRow ({"p99", percentOfBlock (percentileOf (times, 0.99))});
        table.addRow ({"p99.9", percentOfBlock (p999)});
        table.addRow ({"maximum", percentOfBlock (worst)});
        table.addRow ({"the five slowest blocks", worstBlocks});
        // A run of less than a second has no settled blocks. The row is left out then, as calling
        // back() on an empty list is undefined.
        if (!settledTimes.empty())
            table.addRow ({"after the first second: p99.9 / maximum",
                           percentOfBlock (percentileOf (settledTimes, 0.999)) + " / " +
                               percentOfBlock (settledTimes.back())});
        table.addRow ({"first block (not in the figures above)", percentOfBlock (firstBlockSeconds)});
        table.addRow (
            {"blocks over 10 % / 30 % / 100 %", over (0.1) + " / " + over (0.3) + " / " + over (1.0)});
        // Seconds of audio divided by the CPU seconds of all threads. The lower bound of 1e-9
        // avoids a division by zero should the clocks show no progress.
        table.addRow (
            {"real-time factor, all threads", withX (blocks * blockSeconds / std::max (processCpu, 1e-9))});
        // Read again at the end; the row shows the difference from jobsBefore, field by field.
        const auto jobs = effect.getTailJobCounts();
        table.addRow ({"tail jobs: by the tail thread / taken by the audio thread / waited for",
                       jobsText ({jobs.byWorker - jobsBefore.byWorker, jobs.byCaller - jobsBefore.byCaller,
                                  jobs.waited - jobsBefore.waited})});
        table.addNote ("automation: " + rig.describeAutomation().toStdString());
        table.addNote (
            "times are wall-clock times of processBlock on the audio thread; the automation the host "
            "sends before each block is not in them");
        // The limits are shares of the block time: 8 % of 2.667 ms is about 0.213 ms and 20 %
        // about 0.533 ms. The first block is in neither figure.
        table.addNote ("target: p99.9 under 8 %: " + verdict (p999 < 0.08 * blockSeconds) +
                       "; maximum under 20 %: " + verdict (worst < 0.2 * blockSeconds));
        table.print();
    }

    if (options.wants (6))
    {
        Table table ("6. Heap allocations on the audio thread during the worst-case run",
                     {"where", "operator new", "malloc family", "blocks with any"});
        // The first-block figures cover exactly one block, so the last column can only be 1 or 0.
        table.addRow ({"plug-in, first block", std::to_string (firstPlugin.newCalls),
                       std::to_string (firstPlugin.mallocCalls), firstPlugin.total() > 0 ? "1" : "0"});
        table.addRow ({"plug-in, every later block", std::to_string (plugin.newCalls),
                       std::to_string (plugin.mallocCalls), std::to_string (blocksWithAllocations)});
        // The loop counts blocks with allocations for the plug-in alone, so the host rows leave
        // the last column empty.
        table.addRow ({"host automation calls, first block", std::to_string (firstHost.newCalls),
                       std::to_string (firstHost.mallocCalls), ""});
        table.addRow ({"host automation calls, later blocks", std::to_string (host.newCalls),
                       std::to_string (host.mallocCalls), ""});
        table.addNote (
            "page faults on the audio thread inside the blocks (memory touched for the first time): "
            "first block " +
            std::to_string (firstFaults) + ", rest of the first second " + std::to_string (earlyFaults) +
            ", later " + std::to_string (laterFaults));
        if (firstAllocatingBlock > 0)
            table.addNote ("first later block that allocated: block " +
                           std::to_string (firstAllocatingBlock));
        if (!allocation_tally::seesMalloc())
            table.addNote ("the malloc family is not being counted in this build (only operator new)");
        table.addNote (
            "host automation calls: setValueNotifyingHost on the audio thread before each block, as a "
            "host sends automation; counted apart from the plug-in's callback");
        // Judged by the total of the blocks after the first, new and the malloc family together.
        // Allocations of the first block are shown in their own row and do not affect the verdict.
        table.addNote ("target: zero in the plug-in after the first block: " + verdict (plugin.total() == 0));
        if (!options.traceAllocations && (plugin.total() > 0 || firstPlugin.total() > 0))
            table.addNote ("run with --trace-allocations --tables 6 to see where they happen");
        table.print();
        // The stacks follow the table whose counts they explain.
        if (options.traceAllocations)
            allocation_tally::printTraces();
    }
}

//==============================================================================================================
// 3. Convolution side by side, each convolver in a fresh process
/** The passes of each convolver's offline stretch, of which the table gives the median one, and the rounds
    of the three convolvers, each in fresh processes, of which it gives the medians: the same convolver's
    figures move by a third from one process to the next on a shared machine. */
constexpr int convolutionOfflinePasses = 7;
// An odd number, so the median is one of the measured rounds and not a mean of two. A smoke run
// uses a single round instead.
constexpr int convolutionRounds = 5;

/** Runs one convolution measurement in a fresh process: every convolver starts from the same state of the
    process (no memory or threads left by the tables before, none by the other convolvers). */
/** Runs one convolution probe (a convolver's name, or "side" for ours beside the floor) in a fresh process
   and returns its line of figures, empty when it did not give one. */
std::string convolutionProbeInChild (const std::string& probe, double seconds, int block,
                                     const Options& options)
{
    // The child is this same executable. It finds its way through parseArguments and main to
    // convolutionProbe, so the options built here and the ones parsed there have to agree.
    juce::StringArray args;
    args.add (juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName());
    args.add ("--convolution-probe");
    // One argument with three fields separated by commas, for example 2.5,512,side: the response's
    // seconds, the block size and the probe's name. The parser reads them in this order.
    args.add (juce::String (seconds) + "," + juce::String (block) + "," + probe);
    args.add ("--seconds");
    args.add (juce::String (options.measureSeconds));
    args.add ("--warm-up");
    args.add (juce::String (options.warmUpSeconds));
    args.add ("--offline-passes");
    // Passed explicitly, since the child's own default for the offline passes is not the number
    // this table wants. A smoke run makes do with one.
    args.add (juce::String (options.smoke ? 1 : convolutionOfflinePasses));

    juce::ChildProcess child;
    if (!child.start (args, juce::ChildProcess::wantStdOut))
        return {};
    // All output is read before waiting for the end. The other way round, a child that filled the
    // pipe would block on writing while the parent waited for it to exit.
    const auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish (120000);
    // Only the first line starting with conv counts; whatever else the child prints is passed
    // over. The text after the first space is what describe wrote and parse reads.
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith ("conv "))
            return line.fromFirstOccurrenceOf (" ", false, false).toStdString();
    return {};
}

/** One convolver's measurement in a fresh process: every convolver starts from the same state of the process
    (no memory or threads left by the tables before, none by the other convolvers). */
bool convolutionInChild (ConvolverKind kind, double seconds, int block, const Options& options,
                         ConvolutionCost& cost)
{
    // Fails both when the child gave no line and when its line could not be parsed. The caller
    // treats either as a failed measurement.
    const auto line = convolutionProbeInChild (convolverName (kind), seconds, block, options);
    return !line.empty() && parse (line, cost);
}

/** Ours beside the floor in a fresh process (see measureSideBySide). */
bool sideBySideInChild (double seconds, int block, const Options& options, SideBySide& result)
{
    const auto line = convolutionProbeInChild ("side", seconds, block, options);
    return !line.empty() && parse (line, result);
}

// The child's side of the exchange: it measures once, prints one line tagged conv and returns. The
// tag is what convolutionProbeInChild looks for.
void convolutionProbe (const Options& options)
{
    if (options.convolutionKind == "side")
    {
        const auto side =
            measureSideBySide (options.convolutionSeconds, 48000.0, options.convolutionBlock, options);
        std::printf ("conv %s\n", describe (side).c_str());
        std::fflush (stdout);
        return;
    }
    // Any name other than ours and floor selects JUCE's convolver, so a name misspelt by hand is
    // measured as JUCE's without an error.
    const auto kind = options.convolutionKind == "ours"    ? ConvolverKind::ours
                      : options.convolutionKind == "floor" ? ConvolverKind::floor
                                                           : ConvolverKind::juce;
    const auto cost =
        measureConvolution (kind, options.convolutionSeconds, 48000.0, options.convolutionBlock, options);
    std::printf ("conv %s\n", describe (cost).c_str());
    std::fflush (stdout);
}

/** The rounds of one convolver: each figure's median (see medianOf above); in use when it was in every round;
    the tail jobs summed. */
ConvolutionCost medianOf (const std::vector<ConvolutionCost>& rounds)
{
    std::vector<StreamCost> costs;
    ConvolutionCost m;
    // True to begin with only if there is a round at all; otherwise an empty list would count as
    // ready. Each round can then only turn it off.
    m.ready = !rounds.empty();
    for (const auto& r : rounds)
    {
        costs.push_back (r.cost);
        m.ready = m.ready && r.ready;
        // Goes over two pairs of pointers, one for the paced and one for the offline stretch, each
        // a sum and the round's counts to add to it. The same three additions thus serve both.
        for (auto [sum, jobs] :
             {std::pair{&m.realTimeJobs, &r.realTimeJobs}, {&m.offlineJobs, &r.offlineJobs}})
        {
            sum->byWorker += jobs->byWorker;
            sum->byCaller += jobs->byCaller;
            sum->waited += jobs->waited;
        }
    }
    // Calls the overload for stream costs, so convolvers and the whole plug-in get their medians
    // by the same rule.
    m.cost = medianOf (costs);
    return m;
}

void convolutionTable (const Options& options)
{
    const int rounds = options.smoke ? 1 : convolutionRounds;
    Table table (
        "3. Convolution of stereo audio at 48 kHz, zero latency, each convolver in a fresh process: CPU "
        "milliseconds per second of audio, all threads (ours: audio thread in brackets), medians of " +
            std::to_string (rounds) + " rounds",
        {"response", "block", "ours: real time", "offline", "floor", "ours / floor: real time", "offline",
         "side by side", "JUCE: real time", "offline", "JUCE / ours: real time", "offline",
         "tail jobs, real time / offline: worker / audio / waited", "in use"});
    // Filled by the rows for the 5 s response and joined into a single target note after the loop.
    std::vector<std::string> targetLines;
    bool targetMet = true;
    const auto ms = [] (double perSecond) { return fixed (1000.0 * perSecond, 2); };
    // The lower bound on the divisor keeps a floor or a measurement of zero from giving an
    // infinite ratio or a NaN.
    const auto ratio = [] (double a, double b) { return a / std::max (b, 1e-12); };
    for (const double seconds : {0.5, 2.5, 5.0})
        for (const int block : {64, 512})
        {
            // The three convolvers take turns, round after round and each round in another order, so that
            // a slow spell of the machine falls on all of them alike; each figure is the median of its
            // rounds.
            std::vector<ConvolutionCost> oursRounds, floorRounds, theirRounds;
            // Ties each convolver to the list that collects its rounds, so that the loop can
            // change their order without mixing up the results.
            const std::array<std::pair<ConvolverKind, std::vector<ConvolutionCost>*>, 3> kinds{
                {{ConvolverKind::ours, &oursRounds},
                 {ConvolverKind::floor, &floorRounds},
                 {ConvolverKind::juce, &theirRounds}}};
            bool ok = true;
            for (int round = 0; ok && round < rounds; ++round)
                for (std::size_t k = 0; ok && k < kinds.size(); ++k)
                {
                    // The round shifts the starting point. Round 0 runs ours, floor, JUCE; round 1
                    // runs floor, JUCE, ours; round 2 runs JUCE, ours, floor; round 3 starts over.
                    const auto& [kind, results] = kinds[(k + (std::size_t)round) % kinds.size()];
                    // The result is written straight into a new entry of that convolver's list.
                    // The first failure ends both loops through ok, and the lists, now of unequal
                    // length, are not used: the row reports that it could not be measured.
                    ok = convolutionInChild (kind, seconds, block, options, results->emplace_back());
                }
            // Then ours beside the floor in one process, as often: the median of the rounds' ratios.
            std::vector<double> sideRatios;
            bool sideReady = true;
            for (int round = 0; ok && round < rounds; ++round)
            {
                SideBySide side;
                ok = sideBySideInChild (seconds, block, options, side);
                // The ratio is formed within a round, where both convolvers shared one process,
                // and only then is the median taken. A ratio of medians could combine two
                // different rounds.
                sideRatios.push_back (side.ours / std::max (side.floor, 1e-12));
                sideReady = sideReady && side.ready;
            }
            // percentileOf gets its values in ascending order here, as in the worst-case run, so
            // the sort has to come first.
            std::sort (sideRatios.begin(), sideRatios.end());
            const double sideRatio = percentileOf (sideRatios, 0.5);
            const auto ours = medianOf (oursRounds), floor = medianOf (floorRounds),
                       theirs = medianOf (theirRounds);
            // Any failed child spoils the whole row, since the medians would rest on incomplete
            // rounds. It also makes the target count as missed, whichever response length it
            // happened at.
            if (!ok)
            {
                table.addRow ({fixed (seconds, 1) + " s", std::to_string (block), "could not measure"});
                targetMet = false;
                continue;
            }
            // Both of our figures are divided by the floor's offline cost. The paced ratio
            // therefore includes what running at the pace of real time adds, while the offline
            // ratio compares like with like.
            const double oursOverFloorReal =
                ratio (ours.cost.realTime.allThreads, floor.cost.offline.allThreads);
            const double oursOverFloorOffline =
                ratio (ours.cost.offline.allThreads, floor.cost.offline.allThreads);
            // Comparing doubles for equality works because seconds comes from the literal list of
            // the loop and is never computed.
            if (seconds == 5.0)
            {
                targetLines.push_back ("block " + std::to_string (block) + ": " + withX (sideRatio) +
                                       " side by side (" + withX (oursOverFloorOffline) + " apart)");
                // Four things have to hold: every earlier one, a side-by-side ratio of at most
                // 1.1, and our response being in use in the separate rounds as well as in the
                // shared ones. A convolver that had not yet loaded its response would look cheap.
                targetMet = targetMet && sideRatio <= 1.1 && ours.ready && sideReady;
            }
            table.addRow (
                {fixed (seconds, 1) + " s", std::to_string (block),
                 ms (ours.cost.realTime.allThreads) + " (" + ms (ours.cost.realTime.audioThread) + ")",
                 ms (ours.cost.offline.allThreads) + " (" + ms (ours.cost.offline.audioThread) + ")",
                 ms (floor.cost.offline.allThreads), withX (oursOverFloorReal), withX (oursOverFloorOffline),
                 withX (sideRatio), ms (theirs.cost.realTime.allThreads), ms (theirs.cost.offline.allThreads),
                 withX (ratio (theirs.cost.realTime.allThreads, ours.cost.realTime.allThreads)),
                 withX (ratio (theirs.cost.offline.allThreads, ours.cost.offline.allThreads)),
                 jobsText (ours.realTimeJobs) + ", " + jobsText (ours.offlineJobs),
                 std::string (ours.ready ? "yes" : "no") + "/" + (theirs.ready ? "yes" : "no")});
        }
    table.addNote (
        "ours = the convolution stage with its tail thread; floor = the same partition (head blocks of the "
        "host's block as a power of two from " +
        std::to_string (Convolver::smallestHeadBlockSize) + " to " +
        std::to_string (Convolver::largestHeadBlockSize) + ", under " +
        std::to_string (Convolver::headBlockSize) + " with the rest of the first 4096 samples in " +
        std::to_string (Convolver::headBlockSize) + "-sample blocks one block late; background blocks of " +
        std::to_string (Convolver::tailBlockSize) + " and " + std::to_string (Convolver::longTailBlockSize) +
        ") in our kit convolver on one thread, every job computed inline, as fast as possible: the "
        "arithmetic of the partition without a stage, a fade or a thread");
    table.addNote (
        "JUCE's convolution runs wholly on the audio thread; ours computes its background stages on the "
        "tail thread in real time, counted in 'all', and on the audio thread offline, as it does when the "
        "host renders offline; every convolver runs alone in a process of its own");
    table.addNote (
        "offline: the median of " + std::to_string (convolutionOfflinePasses) +
        " passes of the measured stretch, one after the other in the same process (one pass is a few "
        "milliseconds of CPU)");
    table.addNote (
        "side by side: ours offline over the floor, both in one fresh process, their passes taking turns "
        "(the median of each of " +
        std::to_string (convolutionOfflinePasses) +
        "), the median ratio of the rounds: the like-for-like figure; apart, each convolver's process meets "
        "the machine in another spell, and the same convolver's figures move by a third from one process to "
        "the next on a shared machine");
    table.addNote (
        "tail jobs of each measured stretch: computed by the tail thread / taken by the audio thread "
        "(the thread had not started) / waited for (the thread was running; offline the audio thread "
        "is often ahead of it), summed over the rounds (and offline over the passes); in use: the whole "
        "response was active when the measurement ended (ours/JUCE)");
    // Joins the lines with semicolons; the first gets no separator in front.
    std::string lines;
    for (const auto& line : targetLines)
        lines += (lines.empty() ? "" : "; ") + line;
    // Two lines are expected, one for each block size of the 5 s response. If the list of block
    // sizes in the loop changes, this count has to change with it, or the target can never be met.
    table.addNote ("target: ours offline within 1.1x the floor for the 5 s response, side by side: " + lines +
                   ": " + verdict (targetMet && targetLines.size() == 2));
    table.print();
}

//==============================================================================================================
// 4. and 5. Start-up cost and memory, each rate measured in a fresh process
struct ProbeFigures
{
    // Turns true once a probe line has been read. While it is false, values is empty and error
    // holds the text that the tables print in place of figures.
    bool ok = false;
    std::map<std::string, double> values;
    std::string error;
};

// Runs in a child started by probeInChild. The steps build on one another: each memory reading is
// taken straight after the step it belongs to, and the tables work with the differences between
// them. A step moved past a reading would be charged to the wrong column.
void runProbe (double rate, const Options& options)
{
    // Prints one line: "probe key=value ...".
    programmeFor (rate); // the host's test signal is not the instance's memory
    // Taken after the test signal has been made and before anything of the plug-in exists, so the
    // difference from later readings belongs to the instance.
    const auto baseline = residentKb();
    const auto start = SteadyClock::now();
    auto rig = std::make_unique<PluginRig>();
    const double constructSeconds = secondsSince (start);
    const auto constructed = residentKb();
    const double first = rig->prepare (rate, 512);
    const auto prepared = residentKb();
    // The same rate and block size as before, so this shows what a host's repeated prepare costs
    // when nothing has changed.
    const double second = rig->prepare (rate, 512);
    const auto preparedAgain = residentKb();

    // Run a while at the pace of real time, so that responses posted to the message thread are swapped in.
    const double runSeconds = options.smoke ? 0.3 : 1.5;
    BlockPacer pacer (rate, 512, true);
    while (rig->getAudioSeconds() < runSeconds)
    {
        rig->processNextBlock();
        pacer.waitForNextBlock();
    }
    const auto running = residentKb();
    // Read before the second instance is built, so the peak is that of one instance.
    const auto peak = peakResidentKb();

    // A second instance in the same process, as a host's second track: built, prepared and run the same way.
    auto secondRig = std::make_unique<PluginRig>();
    const double secondInstancePrepare = secondRig->prepare (rate, 512);
    const auto secondPrepared = residentKb();
    BlockPacer secondPacer (rate, 512, true);
    // The first instance goes on running next to the second, as two tracks would, and one pacer
    // sets the pace for both. The loop ends when the second has run as long as the first did
    // alone.
    while (secondRig->getAudioSeconds() < runSeconds)
    {
        rig->processNextBlock();
        secondRig->processNextBlock();
        secondPacer.waitForNextBlock();
    }
    const auto bothRunning = residentKb();

    // The tables look these keys up by name, so a renamed key has to be renamed there too. Values
    // must not contain spaces, because the parent splits the line at them.
    std::printf (
        "probe rate=%.0f construct_ms=%.3f first_prepare_ms=%.3f second_prepare_ms=%.3f baseline_kb=%lld "
        "constructed_kb=%lld prepared_kb=%lld prepared_again_kb=%lld running_kb=%lld peak_kb=%lld "
        "second_instance_prepare_ms=%.3f second_prepared_kb=%lld both_running_kb=%lld\n",
        rate, constructSeconds * 1000.0, first * 1000.0, second * 1000.0, (long long)baseline,
        (long long)constructed, (long long)prepared, (long long)preparedAgain, (long long)running,
        (long long)peak, secondInstancePrepare * 1000.0, (long long)secondPrepared, (long long)bothRunning);
    std::fflush (stdout);
}

// Starts this executable again with --probe and turns its line into a map. Failure does not throw:
// the result comes back with ok false and a text in error.
ProbeFigures probeInChild (double rate, const Options& options)
{
    ProbeFigures figures;
    juce::StringArray args;
    args.add (juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName());
    args.add ("--probe");
    args.add (juce::String (rate, 0));
    // Handed on because it decides how long the child runs its instances: 0.3 s instead of 1.5 s.
    if (options.smoke)
        args.add ("--smoke");

    juce::ChildProcess child;
    if (!child.start (args, juce::ChildProcess::wantStdOut))
    {
        figures.error = "could not start";
        return figures;
    }
    // Returns when the child has closed its output, so the wait that follows usually finds it
    // finished; the limit is 60 s.
    const auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish (60000);

    for (const auto& line : juce::StringArray::fromLines (output))
    {
        if (!line.startsWith ("probe "))
            continue;
        // Splits at spaces and then at the equals sign: rate=48000 becomes the entry rate with the
        // value 48000.
        for (const auto& token :
             juce::StringArray::fromTokens (line.fromFirstOccurrenceOf (" ", false, false), " ", ""))
            figures.values[token.upToFirstOccurrenceOf ("=", false, false).toStdString()] =
                token.fromFirstOccurrenceOf ("=", false, false).getDoubleValue();
        figures.ok = true;
    }
    // A child that crashed or stopped early prints no probe line. Its exit code is then the only
    // hint, so it goes into the row.
    if (!figures.ok)
        figures.error = "no figures (exit code " + std::to_string (child.getExitCode()) + ")";
    return figures;
}

// One child per rate supplies both tables, so asking for either of them runs all the probes. The
// children run one after another and do not compete for the machine.
void startUpAndMemoryTables (const Options& options)
{
    std::map<int, ProbeFigures> probes;
    for (const double rate : sampleRates)
        probes[(int)rate] = probeInChild (rate, options);

    // Uses at, which throws when a key is absent, so it may only be called for a probe whose ok is
    // true. The rows below check that first.
    const auto ms = [] (const ProbeFigures& p, const char* key)
    { return fixed (p.values.at (key), 2) + " ms"; };
    const auto mb = [] (double kb) { return fixed (kb / 1024.0, 1) + " MB"; };

    if (options.wants (4))
    {
        Table table (
            "4. Start-up cost (each rate in a fresh process; prepareToPlay with 512-sample blocks, on the "
            "message thread)",
            {"rate", "construction", "first prepare", "second prepare, same rate"});
        for (const double rate : sampleRates)
        {
            const auto& p = probes[(int)rate];
            if (!p.ok)
                table.addRow ({rateText (rate), p.error});
            else
                table.addRow ({rateText (rate), ms (p, "construct_ms"), ms (p, "first_prepare_ms"),
                               ms (p, "second_prepare_ms")});
        }
        // Refers to the entry in the map, which the loop above has filled; a failed probe leaves
        // the target note out.
        const auto& p48 = probes[48000];
        if (p48.ok)
            table.addNote ("target at 48 kHz: first prepare under 150 ms: " +
                           verdict (p48.values.at ("first_prepare_ms") < 150.0) +
                           "; second under 5 ms: " + verdict (p48.values.at ("second_prepare_ms") < 5.0));
        table.print();
    }

    if (options.wants (5))
    {
        Table table (
            "5. Resident memory of one instance and of a second one in the same process (each rate in a "
            "fresh process)",
            {"rate", "process before", "after construction", "after prepare", "after second prepare",
             "while running", "instance after prepare", "peak", "second instance: prepared", "both running"});
        // Only these two rates are shown, though the third was probed for the start-up table.
        for (const double rate : {48000.0, 96000.0})
        {
            const auto& p = probes[(int)rate];
            if (!p.ok)
            {
                table.addRow ({rateText (rate), p.error});
                continue;
            }
            const auto& v = p.values;
            // The differences have different starting points. The first instance is measured
            // against the process before construction, the second against the first instance
            // already running, so the last two columns show only what the second adds.
            table.addRow ({rateText (rate), mb (v.at ("baseline_kb")), mb (v.at ("constructed_kb")),
                           mb (v.at ("prepared_kb")), mb (v.at ("prepared_again_kb")),
                           mb (v.at ("running_kb")), mb (v.at ("prepared_kb") - v.at ("baseline_kb")),
                           mb (v.at ("peak_kb")),
                           "+" + mb (v.at ("second_prepared_kb") - v.at ("running_kb")),
                           "+" + mb (v.at ("both_running_kb") - v.at ("running_kb"))});
        }
        if (probes[48000].ok)
        {
            const auto& v = probes[48000].values;
            // Kilobytes to megabytes: 30720 KB before and 48128 KB after the prepare leave 17408
            // KB, or 17.0 MB, which is under the limit of 20.
            const double instance = (v.at ("prepared_kb") - v.at ("baseline_kb")) / 1024.0;
            const double second = (v.at ("second_prepared_kb") - v.at ("running_kb")) / 1024.0;
            table.addNote ("target at 48 kHz: an instance after prepare under 20 MB (" + fixed (instance, 1) +
                           " MB): " + verdict (instance < 20.0) + "; a second instance adds under 12 MB (" +
                           fixed (second, 1) + " MB): " + verdict (second < 12.0));
        }
        table.addNote (
            "instance after prepare = resident memory after the first prepare less the process before "
            "construction; while running = after " +
            std::string (options.smoke ? "0.3" : "1.5") +
            " s of audio; second instance = what a second instance, built and prepared after that, adds "
            "(prepared, and after both ran as long)");
        table.print();
    }
}

//==============================================================================================================
std::string firstLineOf (const char* path, const char* prefix)
{
    // A file that cannot be opened makes the first getline fail, and the result is an empty
    // string. A null prefix accepts the very first line, as is wanted for the load average.
    std::ifstream in (path);
    std::string line;
    while (std::getline (in, line))
        if (prefix == nullptr || line.rfind (prefix, 0) == 0)
            return line;
    return {};
}

void printHeader (const Options& options, const juce::String& hostScheduling)
{
    auto cpu = firstLineOf ("/proc/cpuinfo", "model name");
    // The line has the form of a name, a colon, a space and the value; skipping two characters
    // from the colon leaves the value. Where no such line was found the text stays empty.
    if (auto colon = cpu.find (':'); colon != std::string::npos)
        cpu = cpu.substr (colon + 2);
    std::cout << "Tarvolen benchmark" << (options.smoke ? " (smoke run: short, figures are rough)" : "")
              << "\n"
              << "  machine: " << cpu << ", " << std::thread::hardware_concurrency()
              << " hardware threads, load average " << firstLineOf ("/proc/loadavg", nullptr) << "\n"
              << "  pace: tables 1 and 3 at the pace of real time and again as fast as possible; table 2 at "
                 "the pace of real time\n"
              << "  audio thread: " << hostScheduling << "\n"
              << "  FFT plans: "
              << (fftconvolver::RealFFT::useMeasuredPlans()
                      ? "the shipped measured plans"
                      : "estimated (FFTW refused the shipped measured plans: ./scripts/measure-fft-plans)")
              << "\n"
              << "  per configuration: " << options.warmUpSeconds << " s warm-up, " << options.measureSeconds
              << " s measured (table 1: " << std::max (1, options.repeats) << " times, medians)\n";

    // An instance built only to ask which parameters the host sees. It is gone before the first
    // table is measured.
    PluginRig rig;
    const auto missing = rig.missingParameterIds();
    std::cout << "  host parameters: " << rig.numHostParameters() << "; of the 31 expected, "
              << (missing.isEmpty()
                      ? juce::String ("none missing")
                      : juce::String (missing.size()) + " missing: " + missing.joinIntoString (", "))
              << std::endl;
}

/** Runs tables 2 and 6 in a fresh process, as a host's first instance runs: memory recycled from the tables
    before would hide the first touches of the plug-in's buffers. Passes the child's output through. */
void worstCaseInFreshProcess (const Options& options)
{
    juce::StringArray args;
    args.add (juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName());
    // Has to come before --worst-case-seconds. The parser works from left to right, and --smoke
    // sets the length of the run to 2 s, which the later option then replaces with the length
    // wanted here.
    if (options.smoke)
        args.add ("--smoke");
    // Makes the child print the tables alone, without a second header, and keeps it from starting
    // a further process for the same run.
    args.add ("--worst-case-only");
    args.add ("--tables");
    // Called only if at least one of the two is wanted, so when both tests fail to find table 2
    // the answer must be 6.
    args.add (options.wants (2) && options.wants (6) ? "2,6" : options.wants (2) ? "2" : "6");
    args.add ("--worst-case-seconds");
    args.add (juce::String (options.worstCaseSeconds));
    if (options.traceAllocations)
        args.add ("--trace-allocations");

    juce::ChildProcess child;
    if (!child.start (args, juce::ChildProcess::wantStdOut))
    {
        std::cout << "\n2. and 6.: could not start a fresh process for the worst-case run\n";
        return;
    }
    // Relay as it comes: the run takes a minute.
    char chunk[4096];
    for (;;)
    {
        // Nothing read does not yet mean the end: the child may simply be silent during its run.
        // Only when it has also stopped does the loop end; otherwise it sleeps 20 ms and tries
        // again.
        const int got = child.readProcessOutput (chunk, (int)sizeof (chunk));
        if (got <= 0)
        {
            if (!child.isRunning())
                break;
            juce::Thread::sleep (20);
            continue;
        }
        std::cout.write (chunk, got);
        std::cout.flush();
    }
    // Output printed up to that point has already been relayed, so the message marks the tables
    // above it as possibly incomplete.
    if (child.getExitCode() != 0)
        std::cout << "\n2. and 6.: the worst-case process ended with code " << child.getExitCode() << "\n";
}

// Works on the bench's audio thread. Tables 1 and 7 are measured in this process, tables 2 to 6 in
// children, and the child of the worst-case run comes back here through the first branch.
void runTables (const Options& options, const juce::String& hostScheduling)
{
    if (options.worstCaseOnly)
    {
        // The child keeps its own list of notes and prints it itself, since a list cannot be
        // handed back to the parent's.
        juce::StringArray missingNotes;
        worstCaseTables (options, missingNotes);
        for (const auto& note : missingNotes)
            std::cout << "\nNote: " << note << " (reported as missing; the figures run without it)\n";
        std::cout << std::flush;
        return;
    }

    printHeader (options, hostScheduling);
    juce::StringArray missingNotes;

    // Runs a group of tables and prints how long it took, which for the grouped ones covers both
    // tables.
    const auto timed = [] (const char* what, auto&& body)
    {
        const auto start = SteadyClock::now();
        body();
        std::cout << "  (" << what << " took " << fixed (secondsSince (start), 1) << " s)" << std::endl;
    };

    if (options.wants (1))
        timed ("table 1", [&] { realTimeFactorTable (options, missingNotes); });
    if (options.wants (7))
        timed ("table 7", [&] { sectionTable (options); });
    if (options.wants (2) || options.wants (6))
        timed ("tables 2 and 6", [&] { worstCaseInFreshProcess (options); });
    if (options.wants (3))
        timed ("table 3", [&] { convolutionTable (options); });
    if (options.wants (4) || options.wants (5))
        timed ("tables 4 and 5", [&] { startUpAndMemoryTables (options); });
    if (options.wants (8))
        timed ("table 8", [&] { editorTable (options); });
    if (options.wants (9))
        timed ("table 9", [&] { presetBrowserTable (options); });

    // Notes collected by table 1. Those of the worst-case run have already been printed by its
    // child.
    for (const auto& note : missingNotes)
        std::cout << "\nNote: " << note << " (reported as missing; the figures run without it)\n";
    std::cout << std::flush;
}

//==============================================================================================================
class HostThread : public juce::Thread
{
public:
    // Only stores the work. The thread is started separately, because main chooses between two
    // ways of scheduling it.
    explicit HostThread (std::function<void()> w) : juce::Thread ("Bench Audio"), work (std::move (w)) {}

    /** Lets the work begin (once the starter has noted how the thread was scheduled). */
    void begin() { started.signal(); }

    // Three steps: wait without a time limit for begin, do the work, then end the message loop so
    // that main can go on. Without the last step main would stay in its dispatch loop for good.
    void run() override
    {
        started.wait (-1);
        work();
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

private:
    std::function<void()> work;
    // Remembers a signal that arrives before the thread has reached its wait, so begin may be
    // called at once after the start.
    juce::WaitableEvent started;
};

// The switches that the program passes to its own children, such as --probe, --convolution-probe
// and --worst-case-only, are parsed but not listed here.
void printUsage()
{
    std::cout
        << "tarvolen-bench [--smoke] [--tables 1,2,...] [--seconds S] [--warm-up S] [--repeats N]\n"
           "               [--worst-case-seconds S] [--rates R,..] [--blocks B,..] [--settings "
           "default,heavy]\n"
           "  --smoke               a few seconds per table (for CI); figures are printed, not judged\n"
           "  --tables              which tables to print (1 speed, 2 worst-case block, 3 convolution,\n"
           "                        4 start-up, 5 memory, 6 allocations, 7 CPU per section, 8 editor,\n"
           "                        9 preset browser); all by default\n"
           "  --seconds             audio measured per configuration of tables 1 and 3 (default 3)\n"
           "  --warm-up             audio run before each of those measurements (default 0.5)\n"
           "  --repeats             measurements per configuration of table 1, which gives their medians\n"
           "                        (default 3; 1 with --smoke)\n"
           "  --offline-passes      passes of each offline stretch, of which the median counts (default 1;\n"
           "                        table 3 runs its convolvers with "
        << convolutionOfflinePasses
        << ")\n"
           "  --worst-case-seconds  length of the worst-case run (default 60)\n"
           "  --trace-allocations   print the call stacks of the worst-case run's first allocations in the\n"
           "                        plug-in's callback (names need the program's exported symbols)\n"
           "  --rates, --blocks, --settings\n"
           "                        limit table 1 to some configurations (for profiling one of them)\n";
}

// Reads the arguments from left to right, so a later option overrides an earlier one. Returns
// false only after printing the help, which ends the program with success. Unknown options,
// missing values and numbers that cannot be read throw, and main turns that into the usage text
// and exit code 2.
bool parseArguments (int argc, char** argv, Options& options, double& probeRate)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // Moves the loop's index on as it fetches the value, so the value is not taken for an
        // option in the next round. It must be called once per option at most.
        const auto value = [&]() -> std::string
        {
            if (i + 1 >= argc)
                throw std::invalid_argument (arg + " needs a value");
            return argv[++i];
        };
        // Sets its short lengths right away, so the order counts: --smoke --seconds 1 measures 1
        // s, while --seconds 1 --smoke measures 0.1 s.
        if (arg == "--smoke")
        {
            options.smoke = true;
            options.warmUpSeconds = 0.1;
            options.measureSeconds = 0.1;
            options.worstCaseSeconds = 2.0;
            options.repeats = 1;
        }
        else if (arg == "--seconds")
            options.measureSeconds = std::stod (value());
        else if (arg == "--warm-up")
            options.warmUpSeconds = std::stod (value());
        else if (arg == "--repeats")
            options.repeats = std::max (1, std::stoi (value()));
        else if (arg == "--offline-passes")
            options.offlinePasses = std::max (1, std::stoi (value()));
        else if (arg == "--worst-case-seconds")
            options.worstCaseSeconds = std::stod (value());
        else if (arg == "--tables")
        {
            // A list such as 1,6 is split at the commas. Entries are appended, so giving the
            // option twice adds up; an empty entry makes stoi throw.
            std::stringstream list (value());
            for (std::string item; std::getline (list, item, ',');)
                options.tables.push_back (std::stoi (item));
        }
        else if (arg == "--rates" || arg == "--blocks" || arg == "--settings")
        {
            // One loop for three options that differ only in the type and the list they fill.
            std::stringstream list (value());
            for (std::string item; std::getline (list, item, ',');)
                if (arg == "--rates")
                    options.rates.push_back (std::stod (item));
                else if (arg == "--blocks")
                    options.blockSizes.push_back (std::stoi (item));
                else
                    options.settings.push_back (item);
        }
        else if (arg == "--worst-case-only")
            options.worstCaseOnly = true;
        else if (arg == "--trace-allocations")
            options.traceAllocations = true;
        else if (arg == "--probe")
            probeRate = std::stod (value());
        else if (arg == "--editor-probe")
            options.editorProbe = true;
        else if (arg == "--convolution-probe")
        {
            // Takes apart what convolutionProbeInChild put together: 2.5,512,side gives 2.5 s,
            // blocks of 512 and the kind side. A kind that is not empty is what makes main choose
            // this probe.
            std::stringstream list (value());
            std::string item;
            std::getline (list, item, ',');
            options.convolutionSeconds = std::stod (item);
            std::getline (list, item, ',');
            options.convolutionBlock = std::stoi (item);
            std::getline (list, options.convolutionKind, ',');
        }
        else if (arg == "--help" || arg == "-h")
        {
            printUsage();
            return false;
        }
        else
            throw std::invalid_argument ("unknown option " + arg);
    }
    // Applied after all options, so the limits hold whatever order they came in. A measured
    // stretch of zero or less would leave nothing to divide by; a warm-up of zero is allowed.
    options.measureSeconds = std::max (options.measureSeconds, 0.01);
    options.warmUpSeconds = std::max (options.warmUpSeconds, 0.0);
    options.worstCaseSeconds = std::max (options.worstCaseSeconds, 0.1);
    return true;
}
} // namespace
} // namespace bench

// Two threads share the work. This one becomes JUCE's message thread and runs the dispatch loop,
// while a second thread plays the host's audio thread and carries out the probe or the tables. The
// exit code is 2 for bad arguments and 1 when the display or the thread could not be had; the
// editor's probe returns a code of its own.
int main (int argc, char** argv)
{
    bench::Options options;
    // Zero means that no probe was asked for; only a positive rate selects runProbe.
    double probeRate = 0.0;
    try
    {
        if (!bench::parseArguments (argc, argv, options, probeRate))
            return 0;
    }
    catch (const std::exception& e)
    {
        std::cerr << "tarvolen-bench: " << e.what() << "\n";
        bench::printUsage();
        return 2;
    }

    // The editor's probe readies the display before JUCE connects to it.
    if (options.editorProbe && !x_server::prepare())
    {
        std::cerr << "tarvolen-bench: no X display for the editor's probe\n";
        return 1;
    }

    // Has to exist before any instance is built and to outlive the dispatch loop, hence its place
    // here at the level of main.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // The editor's probe runs on the message thread, this one.
    if (options.editorProbe)
        return bench::runEditorProbe (options);

    // Captured by reference and written below, after the thread exists but before begin lets it
    // work, so the thread never reads it while it is being written. Declared ahead of the thread,
    // it also outlives it.
    juce::String scheduling;
    bench::HostThread host (
        [&]
        {
            // The probes come first, so a child started for one of them never falls through to the
            // tables.
            if (probeRate > 0.0)
                bench::runProbe (probeRate, options);
            else if (!options.convolutionKind.empty())
                bench::convolutionProbe (options);
            else
                bench::runTables (options, scheduling);
        });

    // The audio thread of a host runs at real-time priority where the system allows it.
    juce::Thread::RealtimeOptions realtime;
    realtime.priority = 9;
    // Tries real-time scheduling first and falls back to an ordinary thread at the highest
    // priority. The text is printed in the header, because timings from the two cases are not
    // comparable.
    if (host.startRealtimeThread (realtime))
        scheduling = "real-time priority";
    else if (host.startThread (juce::Thread::Priority::highest))
        scheduling = "normal thread, highest priority (real-time scheduling was refused)";
    else
    {
        std::cerr << "tarvolen-bench: could not start the audio thread\n";
        return 1;
    }
    // Releases the thread only now that its scheduling has been recorded.
    host.begin();

    // Serves the message thread's share while the audio thread measures: the calls made through
    // onMessageThread and the messages the plug-in posts to itself. It returns once
    // HostThread::run has asked it to stop.
    juce::MessageManager::getInstance()->runDispatchLoop();
    // Waits without a time limit for the thread to finish, so that neither it nor the options it
    // refers to are destroyed while it is still running.
    host.stopThread (-1);
    return 0;
}
