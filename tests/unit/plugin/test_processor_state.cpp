/*
 * Checks what a processor starts with, how its state survives a trip through the host's bytes, and
 * where user presets are written. A state is two parts in a fixed order, a preset tree and then
 * the parameters, and the tests build, cut and scramble such bytes before handing them to
 * setStateInformation. Restores are judged by reading parameters and the current preset back,
 * mostly from a second processor.
 */
#include "framework/presets/PresetFolders.h"
#include "plugin/QuendrixAudioProcessor.h"
#include "resources/EmbeddedResources.h"

#include <gtest/gtest.h>

using quendrix::QuendrixAudioProcessor;

TEST (ProcessorState, StartsOnTheEmbeddedDefaultPresetWithEveryParameterAtItsDefault)
{
    ASSERT_GT (tarvolen::resources::defaultPresetSize, 0u);

    QuendrixAudioProcessor processor;
    auto current = processor.getPresetManager()->getCurrentPreset();
    ASSERT_TRUE (current.has_value());
    EXPECT_EQ (current->name, "Default Preset");
    EXPECT_EQ (current->category, "Factory");

    auto& manager = *processor.getParameterManager();
    for (const auto& id : manager.getRegisteredIds())
    {
        const auto& record = manager.getParamData (id);
        // The default is snapped first because a parameter holds only legal values: with steps of
        // 0.1, a default of 0.33 would read back as 0.3.
        EXPECT_EQ (manager.getParameterValue (id), record.range.snapToLegalValue (record.defaultValue)) << id;
    }
    EXPECT_EQ (manager.getValueTreeState().state.getType().toString(), "Tarvoln_state");
}

TEST (ProcessorState, HostStateRoundTripsWithAndWithoutACurrentPreset)
{
    // Declared outside the scope below because the output stream gives its block the final size
    // only when it is flushed or destroyed; the blobs are read after that.
    juce::MemoryBlock withPreset, withoutPreset;
    {
        QuendrixAudioProcessor processor;
        processor.getParameterManager()->setParameterValue ("mix", 37.0f);
        processor.getParameterManager()->setParameterValue ("control_drive", 80.0f);
        processor.getStateInformation (withPreset);

        // A state whose first tree is empty: no preset is current.
        juce::MemoryOutputStream out (withoutPreset, false);
        juce::ValueTree().writeToStream (out);
        juce::MemoryBlock params;
        processor.getParameterManager()->appendLiveState (params);
        out.write (params.getData(), params.getSize());
    }

    for (auto* blob : {&withPreset, &withoutPreset})
    {
        QuendrixAudioProcessor restored;
        restored.setStateInformation (blob->getData(), (int)blob->getSize());
        EXPECT_EQ (restored.getParameterManager()->getParameterValue ("mix"), 37.0f);
        EXPECT_EQ (restored.getParameterManager()->getParameterValue ("control_drive"), 80.0f);
        // A new processor starts with a current preset, so for the second blob this shows that the
        // restore cleared it. Comparing addresses tells which blob is in use.
        EXPECT_EQ (restored.getPresetManager()->getCurrentPreset().has_value(), blob == &withPreset);
    }
}

TEST (ProcessorState, BadStateBytesChangeNothing)
{
    QuendrixAudioProcessor processor;
    processor.getParameterManager()->setParameterValue ("mix", 12.0f);

    juce::MemoryBlock good;
    processor.getStateInformation (good);

    juce::Random random (3);
    std::vector<juce::MemoryBlock> blobs;
    blobs.emplace_back();
    blobs.emplace_back (good.getData(), good.getSize() / 2); // truncated inside the parameter tree
    // Noise of 1 to 400 bytes, the same on every run because the seed is fixed.
    for (int i = 0; i < 20; ++i)
    {
        juce::MemoryBlock noise ((size_t)random.nextInt (400) + 1);
        random.fillBitsRandomly (noise.getData(), noise.getSize());
        blobs.push_back (noise);
    }

    for (const auto& blob : blobs)
    {
        processor.setStateInformation (blob.getData(), (int)blob.getSize());
        // Checked after each blob, so a failure names the size of the one that got through.
        ASSERT_EQ (processor.getParameterManager()->getParameterValue ("mix"), 12.0f) << blob.getSize();
    }
    processor.setStateInformation (nullptr, 0);

    // The state saved after all the bad input must still load elsewhere, which reading the live
    // value alone would not show.
    juce::MemoryBlock after;
    processor.getStateInformation (after);
    QuendrixAudioProcessor fresh;
    fresh.setStateInformation (after.getData(), (int)after.getSize());
    EXPECT_EQ (fresh.getParameterManager()->getParameterValue ("mix"), 12.0f);
}

TEST (ProcessorState, SaveUserPresetWritesIntoTheUserFolderOnly)
{
    QuendrixAudioProcessor processor;
    const auto user = quendrix::getUserPresetFolder();
    ASSERT_TRUE (user.isDirectory());

    EXPECT_EQ (processor.saveUserPreset ("Crunch"), quendrix::UserPresetSaveResult::saved);
    EXPECT_TRUE (user.getChildFile ("Crunch.vmbl").existsAsFile());
    EXPECT_EQ (processor.getPresetManager()->getCurrentPreset()->category, "User");

    // A refused name comes back as such, up to the editor.
    EXPECT_EQ (processor.saveUserPreset (".."), quendrix::UserPresetSaveResult::nameRefused);
    EXPECT_EQ (processor.getPresetManager()->getCurrentPreset()->name, "Crunch");

    // The result is left unchecked: what counts is where a file lands, whether the name is refused
    // or altered.
    processor.saveUserPreset ("../../escape");
    EXPECT_FALSE (user.getParentDirectory().getParentDirectory().getChildFile ("escape.vmbl").exists());
    // The search does not descend, so Crunch.vmbl inside the user folder is not counted. It covers
    // the folder one level up, while the check above covers two.
    for (const auto& f : user.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.vmbl"))
        ADD_FAILURE() << "written outside the user folder: " << f.getFullPathName();
}
