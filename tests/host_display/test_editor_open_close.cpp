// The editor opened and closed many times through the built bundles while the audio thread runs, as a user
// does in a host during playback.

#include "DisplayFixture.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using namespace tarvolen::testing;
namespace host = tarvolen::host;
namespace x11 = tarvolen::host::x11;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** Calls processBlock on a thread of its own, at about the pace of real time, with a sine in, from its
    construction to stop(); counts the blocks and the blocks that came out with a sample that is not finite.
 */
class AudioThread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& p) : plugin (p), thread ([this] { run(); }) {}

    ~AudioThread() { stop(); }

    void stop()
    {
        if (running.exchange (false))
            thread.join ("the audio thread");
    }

    long blocks() const { return blockCount.load(); }
    long blocksNotFinite() const { return notFinite.load(); }

private:
    void run()
    {
        using Clock = std::chrono::steady_clock;
        const auto period = std::chrono::microseconds ((long long)(1.0e6 * blockSize / sampleRate));
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        double phase = 0.0;
        auto next = Clock::now();

        while (running.load())
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto v = 0.25f * (float)std::sin (phase);
                phase = std::fmod (phase + 2.0 * juce::MathConstants<double>::pi * 440.0 / sampleRate,
                                   2.0 * juce::MathConstants<double>::pi);
                buffer.setSample (0, i, v);
                buffer.setSample (1, i, v);
            }
            plugin.processBlock (buffer, midi);
            midi.clear();
            if (!allFinite (buffer))
                notFinite.fetch_add (1);
            blockCount.fetch_add (1);

            // Real time, without catching up on a backlog after the machine was busy.
            next = std::max (next + period, Clock::now() - 4 * period);
            std::this_thread::sleep_until (next);
        }
    }

    juce::AudioPluginInstance& plugin;
    std::atomic<bool> running{true};
    std::atomic<long> blockCount{0};
    std::atomic<long> notFinite{0};
    testwait::Thread thread;
};

struct Round
{
    x11::WindowId hostWindow = 0;   // the host's window around the editor
    x11::WindowId pluginWindow = 0; // the plug-in's window in it
    int windowsWhileOpen = 0;       // the windows of the host's and the plug-in's connections then

    /** The windows on the display of this process: of the host's and the plug-in's connections. */
    int windowsOfThisProcess (const x11::Display& display) const
    {
        return display.countWindows ({hostWindow, pluginWindow});
    }
};

/** Opens the editor, waits until the display shows the plug-in's window in the host's, closes the editor and
    waits until that window is gone. */
Round openAndClose (juce::AudioPluginInstance& plugin, const x11::Display& display)
{
    Round round;
    {
        host::EditorWindow window (plugin);
        EXPECT_NE (window.getEditor(), nullptr);
        if (window.getEditor() == nullptr)
            return round;
        EXPECT_EQ (plugin.getActiveEditor(), window.getEditor());

        const bool shown = pumpUntil (
            [&]
            {
                const auto editor = host::shownEditor (display, window);
                if (editor && editor->fillsHost && editor->info.viewable)
                    round.pluginWindow = editor->window;
                return round.pluginWindow != 0;
            });
        EXPECT_TRUE (shown) << "the plug-in's window was not shown";
        round.hostWindow = window.getHostWindow();
        round.windowsWhileOpen = round.windowsOfThisProcess (display);
    }

    EXPECT_EQ (plugin.getActiveEditor(), nullptr);
    if (round.pluginWindow != 0)
        EXPECT_TRUE (pumpUntil ([&] { return !display.info (round.pluginWindow).has_value(); }))
            << "the plug-in's window outlived its editor";
    return round;
}
} // namespace

class EditorOpenClose : public HostTest
{
};

TEST_P (EditorOpenClose, FiftyTimesWhileTheAudioThreadRuns)
{
    TARVOLEN_SKIP_WITHOUT_DISPLAY();
    const x11::Display display;
    ASSERT_TRUE (display.isOpen());

    auto plugin = loadPlugin (GetParam(), sampleRate, blockSize);
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (
        plugin->setBusesLayout (layout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo())));
    plugin->prepareToPlay (sampleRate, blockSize);

    {
        AudioThread audio (*plugin);
        ASSERT_TRUE (testwait::until ([&] { return audio.blocks() > 0; }));

        // A first round: the toolkits make some windows once per process and keep them. What this process has
        // on the display after it (other processes may use the display too) is what every later round must
        // leave.
        const auto first = openAndClose (*plugin, display);
        ASSERT_NE (first.pluginWindow, 0u);
        ASSERT_TRUE (testwait::deliverPostedMessages());
        const int windowsBetweenRounds = first.windowsOfThisProcess (display);
        // The count sees an open editor's windows.
        EXPECT_GT (first.windowsWhileOpen, windowsBetweenRounds);

        for (int i = 0; i < 50 && !::testing::Test::HasFailure(); ++i)
        {
            SCOPED_TRACE ("round " + std::to_string (i + 1));
            const auto round = openAndClose (*plugin, display);
            EXPECT_EQ (round.windowsWhileOpen, first.windowsWhileOpen)
                << "windows pile up while the editor is open";
        }
        const long blocksAfter = audio.blocks();

        EXPECT_TRUE (pumpUntil ([&] { return first.windowsOfThisProcess (display) <= windowsBetweenRounds; }))
            << first.windowsOfThisProcess (display) - windowsBetweenRounds << " windows left behind";

        // The audio thread ran through all rounds and still runs.
        EXPECT_TRUE (testwait::until ([&] { return audio.blocks() > blocksAfter; }));
        audio.stop();
        EXPECT_EQ (audio.blocksNotFinite(), 0);
    }

    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Formats, EditorOpenClose, ::testing::Values (Format::vst3, Format::vst2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
