// The tail through the built bundles, as hosts ask for it (VST3 getTailSamples, VST 2.4 effGetTailSize): long
// enough for what the settings really play after the input stops, and finite.

#include "HostFixture.h"
#include "Vst2Direct.h"
#include "support/ParameterTable.h"

#include <cstring>

#include <utility>
#include <vector>

using namespace tarvolen::testing;
using tarvolen::host::findParameter;
using tarvolen::host::setParameterFromText;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

/** Normalised values, which both formats take (VST 2.4 hosts have no text entry). */
using Settings = std::vector<std::pair<const char*, const char*>>;

std::unique_ptr<juce::AudioPluginInstance> loadWith (Format format, const Settings& settings)
{
    auto plugin = loadPlugin (format, rate, blockSize);
    if (plugin == nullptr)
        return plugin;

    for (const auto& [id, value] : settings)
    {
        auto* parameter = findParameter (*plugin, id);
        EXPECT_NE (parameter, nullptr) << id;
        if (parameter != nullptr)
            EXPECT_TRUE (setParameterFromText (*parameter, value)) << id << "=" << value;
    }

    // Offline, so that the selected response is loaded in the first block; that block also hands the
    // settings over (a VST3 host passes its changes with the audio).
    plugin->setNonRealtime (true);
    plugin->prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> block (2, blockSize);
    block.clear();
    juce::MidiBuffer midi;
    plugin->processBlock (block, midi);
    return plugin;
}

/** The tail the plug-in reports, once it satisfies the condition (the plug-in works it out on its message
    thread); the last value asked for when it never does. */
double tailOnce (juce::AudioPluginInstance& plugin, const std::function<bool (double)>& condition)
{
    pumpUntil ([&] { return condition (plugin.getTailLengthSeconds()); });
    return plugin.getTailLengthSeconds();
}
} // namespace

TEST_P (HostTest, ReportsAFiniteTailThatCoversTheResponseAndTheEchoes)
{
    struct Case
    {
        const char* name;
        Settings settings;
        double atLeast;
    };

    // At least the selected response; with full repeats the echoes never fall, and the tail stays finite.
    const Case cases[] = {
        {"the default preset (2.5 s response)", {}, 2.5},
        {"the longest response (5.0 s)", {{"flavour_reverb_tail", "@1"}}, 5.0},
        {"full repeats", {{"flavour_delay_repeats", "@1"}}, 5.0},
        {"full repeats on the longest pattern, the longest response",
         {{"flavour_delay_repeats", "@1"},
          {"flavour_delay_repeats_type", "@1"},
          {"flavour_reverb_tail", "@1"}},
         5.0},
    };

    for (const auto& c : cases)
    {
        auto plugin = loadWith (GetParam(), c.settings);
        ASSERT_NE (plugin, nullptr);
        const double seconds = tailOnce (*plugin, [&] (double s) { return s >= c.atLeast; });
        EXPECT_GE (seconds, c.atLeast) << c.name;
        EXPECT_TRUE (std::isfinite (seconds)) << c.name;
        EXPECT_LE (seconds, 600.0) << c.name;
    }
}

TEST_P (HostTest, ARenderLosesNothingAboveMinus60dBAfterTheReportedTail)
{
    struct Case
    {
        const char* name;
        Settings settings;
        double atLeast; // the reported tail once the settings have reached it
    };

    const Case cases[] = {
        {"the default preset", {}, 2.5},
        {"the longest response at full level",
         {{"flavour_reverb_tail", "@1"}, {"flavour_detune", "@1"}},
         5.0},
        {"90 % repeats on the longest pattern at full level",
         {{"flavour_delay_repeats", "@0.9"},
          {"flavour_delay_repeats_type", "@1"},
          {"flavour_delay_blend", "@1"}},
         30.0},
    };

    for (const auto& c : cases)
    {
        auto plugin = loadWith (GetParam(), c.settings);
        ASSERT_NE (plugin, nullptr);
        const double reported = tailOnce (*plugin, [&] (double s) { return s >= c.atLeast; });
        ASSERT_GE (reported, c.atLeast) << c.name;
        ASSERT_TRUE (std::isfinite (reported)) << c.name;

        // Half a second of silence for the settings to settle, a second of noise peaking at -6 dBFS, then
        // silence for the reported tail and two seconds more. "Above -60 dB" is relative to the output's peak
        // while the noise played.
        const int settle = (int)(0.5 * rate), end = settle + (int)rate;
        const int total = end + (int)((reported + 2.0) * rate);
        juce::AudioBuffer<float> audio (2, total);
        audio.clear();
        juce::Random random (31);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = settle; i < end; ++i)
                audio.setSample (ch, i, random.nextFloat() - 0.5f);
        tarvolen::host::processInBlocks (*plugin, audio, blockSize);

        const float peakWhilePlaying = std::max (audio.getMagnitude (0, settle, end - settle),
                                                 audio.getMagnitude (1, settle, end - settle));
        ASSERT_GT (peakWhilePlaying, 0.01f) << c.name;
        int last = end - 1;
        for (int i = total - 1; i >= end && last < end; --i)
            if (std::max (std::abs (audio.getSample (0, i)), std::abs (audio.getSample (1, i))) >
                peakWhilePlaying * 0.001f)
                last = i;

        const double heard = (last + 1 - end) / rate;
        EXPECT_LE (heard, reported) << c.name;
        EXPECT_GT (heard, 0.5) << c.name << ": there is a tail to lose";
        EXPECT_TRUE (allFinite (audio)) << c.name;
        RecordProperty (c.name,
                        (juce::String (heard, 2) + " s heard, " + juce::String (reported, 2) + " s reported")
                            .toStdString());
    }
}

// Through the VST 2.4 module as a host that sends the interface's own numbers sees it (JUCE's hosting classes
// share the plug-in's interface headers, so they would agree with it on a wrong number).
TEST (HostVst2, AnswersTheTailSizeAndTellsTheHostWhenItChanges)
{
    Vst2Direct plugin (modulePath (Format::vst2), (float)rate, blockSize);
    ASSERT_TRUE (plugin.isLoaded());

    // A plug-in with a tail does not tell hosts that it is silent once its input stops.
    EXPECT_EQ (plugin.effect->flags & fst::effFlagsNoSoundInStop, 0);

    // At least the default preset's 2.5 s response, in samples.
    const auto byDefault = plugin.dispatch (Vst2Direct::effGetTailSize);
    EXPECT_GE (byDefault, (std::intptr_t) (2.5 * rate));

    // The host moves the response to the longest (5.0 s): the plug-in's message thread tells it with
    // audioMasterIOChanged, and the host asks again.
    int index = -1;
    for (size_t i = 0; i < std::size (parameter_table::parameters); ++i)
        if (std::strcmp (parameter_table::parameters[i].id, "flavour_reverb_tail") == 0)
            index = (int)i;
    ASSERT_GE (index, 0);
    ASSERT_EQ (plugin.effect->numParams, (int)std::size (parameter_table::parameters));

    const int told = plugin.callsOf (Vst2Direct::audioMasterIOChanged);
    plugin.setParameter (index, 1.0f);
    ASSERT_TRUE (testwait::until ([&] { return plugin.callsOf (Vst2Direct::audioMasterIOChanged) > told; }));
    EXPECT_GE (plugin.dispatch (Vst2Direct::effGetTailSize), byDefault + (std::intptr_t) (2.5 * rate));
}
