#include "HostFixture.h"
#include "support/ParameterTable.h"

using namespace tarvolen::testing;
using tarvolen::host::findParameter;

namespace
{
/** The parameters a validator randomises: every automatable one except the host's bypass. */
juce::Array<juce::AudioProcessorParameter*> randomisedParameters (juce::AudioPluginInstance& plugin)
{
    juce::Array<juce::AudioProcessorParameter*> result;
    auto* bypass = plugin.getBypassParameter();

    for (auto* p : plugin.getParameters())
        if (p->isAutomatable() && p != bypass)
            result.add (p);

    return result;
}

bool isSwitchOrChoice (const juce::AudioProcessorParameter& p)
{
    return p.isBoolean() || p.isDiscrete();
}

/** The value a switch or choice of n steps takes for a host value v. */
float snapped (const juce::AudioProcessorParameter& p, float v)
{
    const int steps = juce::jmax (2, p.getNumSteps());
    return (float)juce::roundToInt (v * (float)(steps - 1)) / (float)(steps - 1);
}

/** Runs the message loop until every switch and choice reads a value of its own grid, or the deadline. */
bool waitUntilDiscreteValuesAreSnapped (juce::AudioPluginInstance& plugin)
{
    return pumpUntil (
        [&]
        {
            for (auto* p : randomisedParameters (plugin))
                if (isSwitchOrChoice (*p) && p->getValue() != snapped (*p, p->getValue()))
                    return false;
            return true;
        });
}

juce::MemoryBlock stateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    return state;
}
} // namespace

TEST_P (HostTest, SwitchesAndChoicesReadTheirSnappedValueWhateverTheHostWrote)
{
    auto plugin = loadPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);

    struct Case
    {
        const char* id;
        float written;
        float reads;
    };
    const Case cases[] = {
        {"safety_limiter", 0.867f, 1.0f}, {"thicken_solo", 0.3f, 0.0f},       {"power", 0.81f, 1.0f},
        {"control_power", 0.2f, 0.0f},    {"control_drive_type", 0.7f, 0.5f},
    };

    for (const auto& c : cases)
    {
        auto* p = findParameter (*plugin, c.id);
        ASSERT_NE (p, nullptr) << c.id;
        p->setValue (c.written);
        EXPECT_TRUE (pumpUntil ([&] { return p->getValue() == c.reads; }))
            << c.id << " reads " << p->getValue();
    }
}

TEST_P (HostTest, AfterARestoreEveryParameterReadsWhatTheStateHolds)
{
    // What a validator does, in random orders: parameters at random values, the state saved, then for each
    // parameter in turn another random value and a restore of the saved state.
    for (int seed = 1; seed <= 4; ++seed)
    {
        auto plugin = loadPlugin (GetParam());
        ASSERT_NE (plugin, nullptr);
        juce::Random random (seed);

        for (auto* p : randomisedParameters (*plugin))
            p->setValue (random.nextFloat());
        ASSERT_TRUE (waitUntilDiscreteValuesAreSnapped (*plugin));

        const auto saved = stateOf (*plugin);

        // A fresh instance that restores the state shows what the state holds.
        auto reference = loadPlugin (GetParam());
        ASSERT_NE (reference, nullptr);
        reference->setStateInformation (saved.getData(), (int)saved.getSize());
        juce::Array<float> held;
        for (auto* p : randomisedParameters (*reference))
            held.add (p->getValue());

        const auto parameters = randomisedParameters (*plugin);
        ASSERT_EQ (parameters.size(), held.size());

        for (int i = 0; i < parameters.size(); ++i)
        {
            auto* p = parameters[i];
            const auto before = p->getValue();
            p->setValue (random.nextFloat());
            plugin->setStateInformation (saved.getData(), (int)saved.getSize());

            EXPECT_EQ (p->getValue(), held[i]) << "seed " << seed << ": " << p->getName (64);
            if (isSwitchOrChoice (*p))
                EXPECT_EQ (p->getValue(), before) << "seed " << seed << ": " << p->getName (64);
            else
                EXPECT_NEAR (p->getValue(), before, 0.01f) << "seed " << seed << ": " << p->getName (64);
        }

        // Saved again, the state is the one the host gave.
        EXPECT_TRUE (stateOf (*plugin) == saved) << "seed " << seed;
    }
}

// A VST 2.4 host has no way to hand the plug-in a typed text, so this is a VST3 question.
TEST (HostVst3, SwitchesReadTheWordsPeopleTypeForThem)
{
    auto plugin = loadPlugin (Format::vst3);
    ASSERT_NE (plugin, nullptr);

    struct Case
    {
        const char* text;
        float value;
    };
    const Case cases[] = {{"yes", 1.0f}, {"true", 1.0f},  {"1", 1.0f}, {"On", 1.0f},
                          {"no", 0.0f},  {"false", 0.0f}, {"0", 0.0f}, {"Off", 0.0f}};

    for (const auto& entry : parameter_table::parameters)
    {
        if (entry.role != parameter_table::Role::switchParameter)
            continue;

        const auto* id = entry.id;
        auto* p = findParameter (*plugin, id);
        ASSERT_NE (p, nullptr) << id;
        for (const auto& c : cases)
            EXPECT_EQ (p->getValueForText (c.text), c.value) << id << " \"" << c.text << "\"";
    }

    // What a switch shows reads back as what it showed.
    auto* solo = findParameter (*plugin, "thicken_solo");
    EXPECT_EQ (solo->getValueForText (solo->getText (1.0f, 64)), 1.0f);
    EXPECT_EQ (solo->getValueForText (solo->getText (0.0f, 64)), 0.0f);
}
