#pragma once

#include "editor/base/ListBases.h"
#include "framework/presets/PresetFolders.h"
#include "framework/presets/PresetManager.h"
#include "support/EditorTestSupport.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

/** Fixtures for the tests of the preset widgets: a preset folder of the test's own with files written from
   the product's parameters, a preset manager on it, and a processor interface whose user-preset save writes
   into the folder's "User" folder. */
namespace preset_widget_test
{
using quendrix::PresetManager;
using Preset = PresetManager::Preset;
using PresetField = PresetManager::PresetField;

using testfiles::TempFolder;

/** The product's parameters and a preset manager on a temporary root folder (rescans only when asked). */
struct PresetRig
{
    PresetRig() : manager (&parameters.manager, root.folder, ".vmbl", 3600 * 1000) {}

    /** Writes <root>/<category>/<name>.vmbl holding the given mix value; call rescan() to list it. */
    juce::File writePreset (const juce::String& category, const juce::String& name, float mix)
    {
        const auto file = root.folder.getChildFile (category).getChildFile (name + ".vmbl");
        file.getParentDirectory().createDirectory();

        Preset record;
        record.name = name;
        record.category = category;
        record.id = juce::Uuid();

        const auto before = parameters.value ("mix");
        parameters.manager.setParameterValue ("mix", mix);
        juce::MemoryBlock state;
        parameters.manager.getStateAsBinary (state);
        parameters.manager.setParameterValue ("mix", before);

        const auto bytes = PresetManager::writePresetData (record, state);
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    }

    void rescan() { manager.rescanPresets(); }

    /** The listed preset of that category and name. */
    std::optional<Preset> find (const juce::String& category, const juce::String& name) const
    {
        for (const auto& p : manager.getPresets())
            if (p.category == category && p.name == name)
                return p;

        return std::nullopt;
    }

    /** <root>/User, made when missing, as the processor's user folder is. */
    juce::File userFolder() const
    {
        const auto folder = root.folder.getChildFile ("User");
        folder.createDirectory();
        return folder;
    }

    TempFolder root;
    editor_test::ParameterRig parameters;
    PresetManager manager;
};

/** The processor interface of the editor, saving user presets as the processor does but into the rig's user
    folder; it records every name it was given and what the save came to. */
struct SavingProcessor : editor_test::MeterSource
{
    explicit SavingProcessor (PresetRig& r) : rig (r) {}

    quendrix::UserPresetSaveResult saveUserPreset (juce::String name) override
    {
        names.push_back (name);
        results.push_back (quendrix::writeUserPreset (rig.manager, name, rig.userFolder()));
        return results.back();
    }

    PresetRig& rig;
    std::vector<juce::String> names;
    std::vector<quendrix::UserPresetSaveResult> results;
};

/** A record's text in the field (empty for a tag list or an id). */
inline juce::String textOf (const Preset& preset, PresetField field)
{
    const auto value = preset.getField (field);
    const auto* text = std::get_if<juce::String> (&value);
    return text != nullptr ? *text : juce::String();
}

/** The texts of a list's rows, in order. */
inline std::vector<juce::String> rowTexts (quendrix::ListComponentBase& list)
{
    std::vector<juce::String> texts;
    auto* wrapper = list.getWrapper();

    for (int i = 0; wrapper != nullptr && i < wrapper->getNumEntries(); ++i)
        texts.push_back (textOf (wrapper->getEntry (i)->getPreset(), list.getField()));

    return texts;
}

/** The texts of the selected rows of a list, in order. */
inline std::vector<juce::String> selectedTexts (quendrix::ListComponentBase& list)
{
    std::vector<juce::String> texts;
    auto* wrapper = list.getWrapper();

    for (int i = 0; wrapper != nullptr && i < wrapper->getNumEntries(); ++i)
        if (const auto* entry = wrapper->getEntry (i); entry->isSelected())
            texts.push_back (textOf (entry->getPreset(), list.getField()));

    return texts;
}

/** The row of a list that shows the text, or null. */
inline quendrix::ListEntryComponentBase* rowOf (quendrix::ListComponentBase& list, const juce::String& text)
{
    auto* wrapper = list.getWrapper();

    for (int i = 0; wrapper != nullptr && i < wrapper->getNumEntries(); ++i)
    {
        auto* entry = wrapper->getEntry (i);

        if (textOf (entry->getPreset(), list.getField()) == text)
            return entry;
    }

    return nullptr;
}

/** A click on a row, as its mouse handling receives it. */
inline void click (juce::Component& component, juce::Point<float> at = {5.0f, 5.0f})
{
    component.mouseDown (widget_test::mouseAt (component, at, widget_test::leftButton, at));
}
} // namespace preset_widget_test

namespace juce
{
inline void PrintTo (const String& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
} // namespace juce
