// Table 7: the editor's cost on an X display. A fresh process opens the editor as a host does (a top-level
// window of its own around it), at scale 1 and 1.5, measures an idle stretch with audio running so that the
// meters move, and resizes it step by step as a drag of its corner does.

#include "EditorBench.h"

#include "PluginRig.h"
#include "editor/QuendrixAudioProcessorEditor.h"
#include "plugin/QuendrixAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iostream>
#include <map>
#include <thread>

namespace juce
{
// The platform's message dispatch step: the probe runs the message loop itself, a little at a time.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace bench
{
namespace
{
/** The host's window around the editor: black behind it, its size, and a count of the frames painted (its
    paintOverChildren runs once the editor's part of a frame is drawn). */
class HostFrame : public juce::Component
{
public:
    HostFrame() { setOpaque (true); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    void paintOverChildren (juce::Graphics&) override { ++frames; }

    void childBoundsChanged (juce::Component* child) override
    {
        if (child != nullptr)
            setSize (child->getWidth(), child->getHeight());
    }

    int frames = 0;
};

/** Runs the message loop until the condition holds or the time is up; returns the condition. */
bool pumpUntil (const std::function<bool()>& condition, double seconds)
{
    const auto end = SteadyClock::now() + std::chrono::duration<double> (seconds);
    while (!condition())
    {
        if (SteadyClock::now() > end)
            return condition();
        juce::dispatchNextMessageOnSystemQueue (true);
        std::this_thread::sleep_for (std::chrono::microseconds (100));
    }
    return true;
}

/** Runs the message loop for a while, sleeping in it whenever nothing is due (as a host's loop does). */
void idleFor (double seconds)
{
    struct Stop : juce::Timer
    {
        bool done = false;
        void timerCallback() override
        {
            done = true;
            stopTimer();
        }
    } stop;

    stop.startTimer (juce::jmax (1, (int)(seconds * 1000.0)));
    while (!stop.done)
        juce::dispatchNextMessageOnSystemQueue (false);
}

struct OpenedEditor
{
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<HostFrame> frame;
    double constructMs = 0.0;
    double firstPaintMs = 0.0;
    bool painted = false;

    void close()
    {
        // As hosts do: the editor goes while its window is still on the screen.
        editor.reset();
        frame.reset();
    }
};

/** Opens the editor with the scale stored in the state: construction, then a window of its own on the
    display, up to the end of its first painted frame. */
OpenedEditor open (PluginRig& rig, double scale)
{
    auto& processor = dynamic_cast<quendrix::QuendrixAudioProcessor&> (rig.getProcessor());
    processor.getParameterManager()->setStateProperty ("scale_fac_id", scale);

    OpenedEditor opened;
    const auto start = SteadyClock::now();
    opened.editor.reset (processor.createEditorIfNeeded());
    opened.constructMs = secondsSince (start) * 1000.0;

    const auto shown = SteadyClock::now();
    opened.frame = std::make_unique<HostFrame>();
    opened.frame->addAndMakeVisible (*opened.editor);
    opened.frame->setBounds (0, 0, opened.editor->getWidth(), opened.editor->getHeight());
    opened.frame->addToDesktop (0);
    opened.frame->setVisible (true);
    opened.painted = pumpUntil ([&] { return opened.frame->frames > 0; }, 10.0);
    opened.firstPaintMs = secondsSince (shown) * 1000.0;
    return opened;
}

double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    return percentileOf (values, 0.5);
}

double maximum (const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::max_element (values.begin(), values.end());
}

double mean (const std::vector<double>& values)
{
    double sum = 0.0;
    for (auto v : values)
        sum += v;
    return values.empty() ? 0.0 : sum / (double)values.size();
}

/** Processes the test programme at the pace of real time on a thread of its own, so that the meters move;
    keeps its own CPU time where the message thread can read it. */
class AudioRunner
{
public:
    explicit AudioRunner (PluginRig& r) : rig (r), thread ([this] { run(); }) {}

    ~AudioRunner() { stop(); }

    void stop()
    {
        if (running.exchange (false))
            thread.join();
    }

    double cpuSeconds() const { return cpu.load(); }

private:
    void run()
    {
        BlockPacer pacer (rig.getSampleRate(), rig.getBlockSize(), true);
        const auto start = threadCpuSeconds();
        while (running.load())
        {
            rig.processNextBlock();
            cpu.store (threadCpuSeconds() - start);
            pacer.waitForNextBlock();
        }
    }

    PluginRig& rig;
    std::atomic<bool> running{true};
    std::atomic<double> cpu{0.0};
    std::thread thread;
};

std::string ms (double value)
{
    return fixed (value, value < 10.0 ? 2 : 1) + " ms";
}

std::string verdict (bool met)
{
    return met ? "met" : "MISSED";
}

juce::String findXvfbRun()
{
    for (const auto& folder :
         juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", ""))
        if (const auto candidate = juce::File (folder).getChildFile ("xvfb-run"); candidate.existsAsFile())
            return candidate.getFullPathName();
    return {};
}
} // namespace

//==============================================================================================================
int runEditorProbe (const Options& options)
{
    juce::Desktop::getInstance(); // the display connection, before anything is timed
    const int repeats = options.smoke ? 2 : 7;
    std::map<std::string, double> figures;

    PluginRig rig;
    rig.prepare (48000.0, 512);

    // Opening: the first in the process (fonts and images decoded for the first time), then the two scales
    // in turn.
    {
        auto first = open (rig, 1.0);
        if (!first.painted)
        {
            std::printf ("editor error=no_frame_painted\n");
            return 1;
        }
        figures["first_construct_ms"] = first.constructMs;
        figures["first_paint_ms"] = first.firstPaintMs;
        figures["width_1"] = first.editor->getWidth();
        figures["height_1"] = first.editor->getHeight();
        first.close();
    }

    std::map<double, std::vector<double>> construct, paint;
    for (int i = 0; i < repeats; ++i)
        for (const double scale : {1.5, 1.0})
        {
            auto opened = open (rig, scale);
            construct[scale].push_back (opened.constructMs);
            paint[scale].push_back (opened.firstPaintMs);
            if (scale == 1.5)
            {
                figures["width_15"] = opened.editor->getWidth();
                figures["height_15"] = opened.editor->getHeight();
                if (i == 0)
                {
                    figures["first_15_construct_ms"] = opened.constructMs;
                    figures["first_15_paint_ms"] = opened.firstPaintMs;
                }
            }
            opened.close();
        }
    figures["open_1_construct_ms"] = median (construct[1.0]);
    figures["open_1_paint_ms"] = median (paint[1.0]);
    figures["open_15_construct_ms"] = median (construct[1.5]);
    figures["open_15_paint_ms"] = median (paint[1.5]);
    figures["open_repeats"] = repeats;

    // Idle with audio running: the meters poll and repaint at 30 Hz.
    auto opened = open (rig, 1.0);
    {
        AudioRunner audio (rig);
        idleFor (0.5);

        const double seconds = 1.0;
        const auto frames = opened.frame->frames;
        const auto messageCpu = threadCpuSeconds();
        const auto processCpu = processCpuSeconds();
        const auto audioCpu = audio.cpuSeconds();
        const auto start = SteadyClock::now();
        idleFor (seconds);
        const auto wall = secondsSince (start);
        figures["idle_message_pct"] = 100.0 * (threadCpuSeconds() - messageCpu) / wall;
        figures["idle_process_less_audio_pct"] =
            100.0 * ((processCpuSeconds() - processCpu) - (audio.cpuSeconds() - audioCpu)) / wall;
        figures["idle_frames_per_s"] = (opened.frame->frames - frames) / wall;
        figures["idle_audio_pct"] = 100.0 * (audio.cpuSeconds() - audioCpu) / wall;
        audio.stop();
    }

    // A drag of the corner: small steps, each one resize and the frame painted after it.
    {
        idleFor (0.2);
        std::vector<double> stepCpu, stepWall;
        auto& editor = *opened.editor;
        const int steps = 20;
        for (int k = 1; k <= steps; ++k)
        {
            const int width = 832 + 8 * k;
            const int height = juce::roundToInt (width * 504.0 / 832.0);
            const auto frames = opened.frame->frames;
            const auto cpu = threadCpuSeconds();
            const auto start = SteadyClock::now();
            editor.setSize (width, height);
            pumpUntil ([&] { return opened.frame->frames > frames; }, 5.0);
            stepCpu.push_back ((threadCpuSeconds() - cpu) * 1000.0);
            stepWall.push_back (secondsSince (start) * 1000.0);
        }
        figures["resize_cpu_mean_ms"] = mean (stepCpu);
        figures["resize_cpu_max_ms"] = maximum (stepCpu);
        figures["resize_wall_mean_ms"] = mean (stepWall);
        figures["resize_wall_max_ms"] = maximum (stepWall);
        figures["resize_steps"] = steps;

        // Once the size stays: the background is rescaled to it, and painted.
        if (auto* window = dynamic_cast<quendrix::QuendrixAudioProcessorEditor*> (&editor))
        {
            const auto cpu = threadCpuSeconds();
            pumpUntil ([&] { return window->isBackgroundAtPictureSize(); }, 5.0);
            const auto frames = opened.frame->frames;
            pumpUntil ([&] { return opened.frame->frames > frames; }, 5.0);
            figures["settle_cpu_ms"] = (threadCpuSeconds() - cpu) * 1000.0;
        }
    }
    opened.close();

    std::printf ("editor");
    for (const auto& [key, value] : figures)
        std::printf (" %s=%.4f", key.c_str(), value);
    std::printf ("\n");
    std::fflush (stdout);
    return 0;
}

void editorTable (const Options& options)
{
    Table table ("8. The editor on an X display (a fresh process; the window opened as a host opens it, "
                 "the plug-in prepared at 48 kHz)",
                 {"figure", "value"});
    table.alignLeft();

    juce::StringArray args;
    const bool haveDisplay = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
    std::string displayNote = "the display of DISPLAY";
    if (!haveDisplay)
    {
        const auto xvfbRun = findXvfbRun();
        if (xvfbRun.isEmpty())
        {
            table.addRow ({"skipped", "no X display and no xvfb-run"});
            table.print();
            return;
        }
        args.addArray ({xvfbRun, "-a", "-s", "-screen 0 1920x1080x24 -dpi 96 -noreset"});
        displayNote = "a virtual display from xvfb-run, 1920 x 1080 at 96 DPI";
    }
    args.add (juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName());
    args.add ("--editor-probe");
    if (options.smoke)
        args.add ("--smoke");

    juce::ChildProcess child;
    if (!child.start (args, juce::ChildProcess::wantStdOut))
    {
        table.addRow ({"skipped", "could not start the probe"});
        table.print();
        return;
    }
    const auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish (120000);

    std::map<std::string, double> v;
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith ("editor "))
            for (const auto& token :
                 juce::StringArray::fromTokens (line.fromFirstOccurrenceOf (" ", false, false), " ", ""))
                v[token.upToFirstOccurrenceOf ("=", false, false).toStdString()] =
                    token.fromFirstOccurrenceOf ("=", false, false).getDoubleValue();

    if (v.count ("settle_cpu_ms") == 0)
    {
        table.addRow ({"failed", "no figures from the probe (exit code " +
                                     std::to_string (child.getExitCode()) +
                                     "): " + output.trim().toStdString()});
        table.print();
        return;
    }

    const auto size = [&] (const char* w, const char* h)
    { return std::to_string ((int)v[w]) + " x " + std::to_string ((int)v[h]); };
    const auto open = [&] (const std::string& prefix)
    {
        const auto c = v[prefix + "_construct_ms"], p = v[prefix + "_paint_ms"];
        return ms (c + p) + " (construction " + ms (c) + ", to the first frame painted " + ms (p) + ")";
    };
    const auto repeats = std::to_string ((int)v["open_repeats"]);

    table.addRow (
        {"open at scale 1 (" + size ("width_1", "height_1") + "), first in the process", open ("first")});
    table.addRow ({"open at scale 1, median of " + repeats, open ("open_1")});
    table.addRow ({"open at scale 1.5 (" + size ("width_15", "height_15") + "), first", open ("first_15")});
    table.addRow ({"open at scale 1.5, median of " + repeats, open ("open_15")});
    table.addRow ({"idle second, meters running: message thread",
                   fixed (v["idle_message_pct"], 2) + " % of one core, " + fixed (v["idle_frames_per_s"], 1) +
                       " frames painted per second"});
    table.addRow ({"idle second: the whole process less the audio thread (message and convolution threads)",
                   fixed (v["idle_process_less_audio_pct"], 2) + " % of one core (audio thread " +
                       fixed (v["idle_audio_pct"], 2) + " %)"});
    table.addRow ({"resize step (8 pixels wider, then its frame): CPU, mean / max of " +
                       std::to_string ((int)v["resize_steps"]),
                   ms (v["resize_cpu_mean_ms"]) + " / " + ms (v["resize_cpu_max_ms"])});
    table.addRow ({"resize step: wall time, mean / max",
                   ms (v["resize_wall_mean_ms"]) + " / " + ms (v["resize_wall_max_ms"])});
    table.addRow ({"once the size stays: background rescaled and painted (CPU)", ms (v["settle_cpu_ms"])});

    const auto worstOpen = std::max (
        {v["first_construct_ms"] + v["first_paint_ms"], v["first_15_construct_ms"] + v["first_15_paint_ms"]});
    table.addNote ("on " + displayNote +
                   "; the X server's own work is not counted; wall times include the wait "
                   "for JUCE's next repaint of the window");
    table.addNote (
        "targets: open under 100 ms (the slower first open): " + verdict (worstOpen < 100.0) +
        "; idle under 3 % of one core (message thread): " + verdict (v["idle_message_pct"] < 3.0) +
        "; a resize step under 16 ms (CPU, the slowest): " + verdict (v["resize_cpu_max_ms"] < 16.0));
    table.print();
}
} // namespace bench
