/*
 * Checks the parameters from the host's side: their names, order, defaults, saved state and effect
 * on audio. Most audio tests set values by text, then let a helper prepare the plug-in and process
 * noise while it keeps an untouched copy of the input to compare with. Texts that start with @
 * carry the normalised value from 0 to 1, so on the gain range @0.625 is 0.625 * 48 - 24 = 6 dB.
 * Loops that change settings load a new instance per case, so that nothing leaks into the next.
 */
#include "HostFixture.h"
#include "support/ParameterTable.h"

using namespace tarvolen::testing;
using tarvolen::host::findParameter;
using tarvolen::host::setParameterFromText;

namespace
{
/** Feeds the same deterministic noise through the plug-in and returns the input and the output. */
struct Run
{
    juce::AudioBuffer<float> input, output;
};

// Prepares the plug-in but does not release it; the caller does that once it has the result.
Run runNoise (juce::AudioPluginInstance& plugin, double seconds, int block = 512, double rate = 48000.0)
{
    plugin.prepareToPlay (rate, block);
    auto input = tarvolen::host::makeSignal ("noise", 2, rate, seconds);
    Run run{*input, *input};
    tarvolen::host::processInBlocks (plugin, run.output, block);
    return run;
}

// A failed ASSERT leaves only this helper: the test is marked as failed, but its caller goes on
// with the next line.
void set (juce::AudioPluginInstance& plugin, const char* id, const char* text)
{
    auto* parameter = findParameter (plugin, id);
    ASSERT_NE (parameter, nullptr) << id;
    ASSERT_TRUE (setParameterFromText (*parameter, text)) << id << "=" << text;
}

// Scans backwards and returns the index after the last sample that differs in either channel, so
// from there on the output equals the input. With the last difference at sample 1679 it returns
// 1680; identical buffers give 0.
int firstDifference (const Run& run)
{
    for (int i = run.output.getNumSamples() - 1; i >= 0; --i)
        for (int ch = 0; ch < 2; ++ch)
            if (run.output.getSample (ch, i) != run.input.getSample (ch, i))
                return i + 1;
    return 0;
}
} // namespace

TEST_P (HostTest, ListsTheCoreParametersWithTheirDefaults)
{
    auto plugin = loadPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);

    struct Case
    {
        const char* id;
        const char* name;
        const char* defaultText;
    };
    const Case cases[] = {
        {"power", "Power", "On"},
        {"host_bypass", "Host Bypass", "Off"},
        {"input_gain", "Input Gain", "0.0dB"},
        {"output_gain", "Output Gain", "0.0dB"},
        {"mix", "Mix", "100%"},
        {"safety_limiter", "Safety Limiter", "On"},
    };
    for (const auto& c : cases)
    {
        auto* p = findParameter (*plugin, c.id);
        ASSERT_NE (p, nullptr) << c.id;
        EXPECT_EQ (p->getName (64), c.name);
        // VST 2.4 hosts learn no defaults; their current value is the default in a fresh instance.
        EXPECT_EQ (GetParam() == Format::vst3 ? p->getText (p->getDefaultValue(), 64)
                                              : p->getCurrentValueAsText(),
                   c.defaultText)
            << c.id;
    }
}

TEST_P (HostTest, PowerOffAndHostBypassPassAudioBitExactlyAfterTheFade)
{
    for (const char* id : {"power", "host_bypass"})
    {
        auto plugin = loadPlugin (GetParam());
        ASSERT_NE (plugin, nullptr);
        set (*plugin, "input_gain", "@0.625"); // +6 dB
        set (*plugin, id, std::string (id) == "power" ? "@0" : "@1");

        const auto run = runNoise (*plugin, 0.5);
        // 35 ms of fade at 48 kHz, then the input unchanged (the gain stages are switched off with the
        // effect).
        const int changedUntil = firstDifference (run);
        // 1680 samples are 35 ms and 960 another 20 ms, so from sample 2640 of the 24000 on, both
        // channels must match exactly.
        EXPECT_LE (changedUntil, 1680 + 960) << id;
        plugin->releaseResources();
    }
}

TEST_P (HostTest, GainsFollowTheDecibelLaw)
{
    // factor is 10^(dB / 20): -6 dB gives 0.501187 and 12 dB gives 3.981072.
    struct Case
    {
        const char* id;
        float dB;
        double factor;
    };
    const Case cases[] = {
        {"input_gain", -6.0f, 0.501187}, {"input_gain", 12.0f, 3.981072}, {"output_gain", -24.0f, 0.063096},
        {"output_gain", 3.5f, 1.496236}, {"output_gain", 0.0f, 1.0},
    };

    for (const auto& c : cases)
    {
        auto plugin = loadPlugin (GetParam());
        ASSERT_NE (plugin, nullptr);
        // The limiter and the effect sections could change the level too, so they are off and the
        // ratio shows the gain alone.
        set (*plugin, "safety_limiter", "@0");
        for (const char* section : {"control_power", "thicken_power", "flavour_power"})
            if (findParameter (*plugin, section) != nullptr)
                set (*plugin, section, "@0");
        // The range is -24 to +24 dB, linear; the VST3 build also takes the text as typed.
        const auto text =
            GetParam() == Format::vst3 ? juce::String (c.dB) : "@" + juce::String ((c.dB + 24.0f) / 48.0f, 6);
        // For VST2, -6 dB becomes (-6 + 24) / 48, sent as @0.375000. Rounding to six decimals
        // shifts the gain by about 0.000024 dB at most, far less than the tolerance below.
        set (*plugin, c.id, text.toRawUTF8());
        const auto run = runNoise (*plugin, 0.25);

        // 4800 samples are 100 ms, which leaves 7200 of the 12000 for the RMS.
        const int start = 4800; // past the 20 ms gain ramp
        const int n = run.output.getNumSamples() - start;
        const double ratio = run.output.getRMSLevel (0, start, n) / run.input.getRMSLevel (0, start, n);
        // The tolerance is relative, so -24 dB is held as tightly as +12 dB.
        EXPECT_NEAR (ratio, c.factor, c.factor * 1e-4) << c.id << " " << c.dB;
        plugin->releaseResources();
    }
}

TEST_P (HostTest, StateRestoresParametersInAFreshInstance)
{
    juce::MemoryBlock state;
    {
        // This instance is gone before the next is loaded, so the values have to travel in the
        // bytes of state.
        auto plugin = loadPlugin (GetParam());
        ASSERT_NE (plugin, nullptr);
        set (*plugin, "mix", "@0.4");
        set (*plugin, "output_gain", "@0.427083"); // -3.5 dB
        plugin->getStateInformation (state);
    }
    auto fresh = loadPlugin (GetParam());
    ASSERT_NE (fresh, nullptr);
    fresh->setStateInformation (state.getData(), (int)state.getSize());
    EXPECT_EQ (findParameter (*fresh, "mix")->getCurrentValueAsText(), "40%");
    EXPECT_EQ (findParameter (*fresh, "output_gain")->getCurrentValueAsText(), "-3.5dB");

    // Garbage keeps what is there.
    juce::MemoryBlock garbage (100);
    juce::Random (5).fillBitsRandomly (garbage.getData(), garbage.getSize());
    fresh->setStateInformation (garbage.getData(), (int)garbage.getSize());
    EXPECT_EQ (findParameter (*fresh, "mix")->getCurrentValueAsText(), "40%");
}

TEST_P (HostTest, PublishesAll31ParametersInOrder)
{
    auto plugin = loadPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);
    // An ASSERT, since the loop indexes the table by the plug-in's own count.
    ASSERT_EQ (plugin->getParameters().size(), (int)parameter_table::numParameters);
    for (int i = 0; i < plugin->getParameters().size(); ++i)
    {
        const auto* id = parameter_table::parameters[i].id;
        // Compares pointers: the parameter found by its id must be the one at that index. For VST2
        // only the count is checked.
        if (GetParam() == Format::vst3)
            EXPECT_EQ (tarvolen::host::findParameter (*plugin, id), plugin->getParameters()[i]) << id;
    }
}

TEST_P (HostTest, SafetyLimiterHoldsTheOutputAtFullScaleWhateverTheSettings)
{
    auto plugin = loadPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);
    // Everything up: +24 dB in, full drive, both added sections on and loud, +24 dB out.
    const std::pair<const char*, const char*> settings[] = {
        {"input_gain", "@1"},          {"output_gain", "@1"},           {"control_drive", "@1"},
        {"control_gain", "@1"},        {"thicken_power", "@1"},         {"thicken_gain", "@1"},
        {"flavour_power", "@1"},       {"flavour_gain", "@1"},          {"flavour_detune", "@1"},
        {"flavour_delay_blend", "@1"}, {"flavour_delay_repeats", "@1"}, {"control_chop", "@0"},
    };
    for (const auto& [id, value] : settings)
        set (*plugin, id, value);

    plugin->prepareToPlay (48000.0, 512);
    auto audio = tarvolen::host::makeSignal ("square:110", 2, 48000.0, 1.0);
    audio->applyGain (2.0f); // full scale
    tarvolen::host::processInBlocks (*plugin, *audio, 512);
    EXPECT_TRUE (allFinite (*audio));
    EXPECT_LE (audio->getMagnitude (0, audio->getNumSamples()), 1.0f);
    // Without a lower bound, a muted output would pass as well.
    EXPECT_GT (audio->getMagnitude (0, audio->getNumSamples()), 0.5f);
}
