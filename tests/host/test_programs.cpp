#include "HostFixture.h"
#include "Vst3Direct.h"

#include <pluginterfaces/fst/aeffectx.h>
#include <public.sdk/source/common/memorystream.h>

using namespace tarvolen::testing;

namespace
{
/** A host state that names a current preset and carries no parameter state: restoring it makes that preset
    current and leaves the parameters as they are. */
juce::MemoryBlock stateNamingPreset (const juce::String& name)
{
    juce::ValueTree preset ("preset_data_tree");
    preset.setProperty ("preset_name", name, nullptr);
    preset.setProperty ("preset_cat", "User", nullptr);
    preset.setProperty ("preset_tags", juce::Array<juce::var>(), nullptr);
    preset.setProperty ("preset_creator", "", nullptr);
    preset.setProperty ("preset_id", "0123456789abcdef0123456789abcdef", nullptr);

    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    preset.writeToStream (out);
    out.flush();
    return blob;
}

/** The three zero bytes of a state without a current preset. */
juce::MemoryBlock stateWithoutPreset()
{
    return juce::MemoryBlock (3, true);
}

/** The name of program 0 as Steinberg's validator asks for it: through the program list of IUnitInfo. */
juce::String programNameOf (Vst3Direct& plugin)
{
    auto* units = plugin.getUnits();

    if (units == nullptr || units->getProgramListCount() < 1)
        return "<no program list>";

    Steinberg::Vst::ProgramListInfo list;

    if (units->getProgramListInfo (0, list) != Steinberg::kResultOk || list.programCount < 1)
        return "<no program>";

    Steinberg::Vst::String128 name{};

    if (units->getProgramName (list.id, 0, name) != Steinberg::kResultOk)
        return "<no name>";

    return Vst3Direct::toString (name);
}

bool restore (Vst3Direct& plugin, juce::MemoryBlock blob)
{
    auto* stream = new Steinberg::MemoryStream (blob.getData(), (Steinberg::TSize)blob.getSize());
    const auto result = plugin.getComponent()->setState (stream);
    stream->release();
    return result == Steinberg::kResultOk || result == Steinberg::kResultTrue;
}

/** The VST 2.4 module behind a hosted instance. */
AEffect* effectOf (juce::AudioPluginInstance& plugin)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVSTClient (const VSTClient& client) override
        {
            effect = static_cast<AEffect*> (client.getAEffectPtr());
        }

        AEffect* effect = nullptr;
    } visitor;

    plugin.getExtensions (visitor);
    return visitor.effect;
}

/** Restores a host state as a VST 2.4 host does: the plug-in's chunk as it is. */
void restore (AEffect& effect, juce::MemoryBlock blob)
{
    effect.dispatcher (&effect, effSetChunk, 0, (t_fstPtrInt)blob.getSize(), blob.getData(), 0.0f);
}

juce::String programNameOf (AEffect& effect)
{
    char name[kVstMaxProgNameLen + 1] = {};
    effect.dispatcher (&effect, effGetProgramName, 0, 0, name, 0.0f);
    return name;
}
} // namespace

TEST (HostVst3, ProgramZeroIsNamedAfterTheCurrentPreset)
{
    Vst3Direct plugin (modulePath (Format::vst3));
    ASSERT_TRUE (plugin.isLoaded());

    EXPECT_EQ (programNameOf (plugin), "Default Preset");

    ASSERT_TRUE (restore (plugin, stateNamingPreset ("Crunch")));
    EXPECT_EQ (programNameOf (plugin), "Crunch");

    // With no current preset, the program keeps a name: the default preset's.
    ASSERT_TRUE (restore (plugin, stateWithoutPreset()));
    EXPECT_EQ (programNameOf (plugin), "Default Preset");
}

TEST (HostVst2, ProgramZeroIsNamedAfterTheCurrentPreset)
{
    auto plugin = loadPlugin (Format::vst2);
    ASSERT_NE (plugin, nullptr);
    auto* effect = effectOf (*plugin);
    ASSERT_NE (effect, nullptr);

    EXPECT_EQ (programNameOf (*effect), "Default Preset");
    EXPECT_EQ (plugin->getProgramName (0), "Default Preset");

    restore (*effect, stateNamingPreset ("Crunch"));
    EXPECT_EQ (programNameOf (*effect), "Crunch");

    restore (*effect, stateWithoutPreset());
    EXPECT_EQ (programNameOf (*effect), "Default Preset");
}
