// The preset record, its field vocabulary and the preset metadata tree.

#include "framework/presets/PresetManager.h"

#include "framework/platform/ProductConstants.h"

namespace quendrix
{
using Preset = PresetManager::Preset;
using PresetField = PresetManager::PresetField;
using PresetFieldValue = PresetManager::PresetFieldValue;

// These strings are stored in preset files and in the host state. With another type name,
// readPresetFromStream rejects what was written before; with another property name, fromValueTree
// finds nothing under it and leaves that field empty.
const juce::Identifier PresetManager::presetTreeType{"preset_data_tree"};
const juce::Identifier PresetManager::nameProperty{"preset_name"};
const juce::Identifier PresetManager::categoryProperty{"preset_cat"};
const juce::Identifier PresetManager::tagsProperty{"preset_tags"};
const juce::Identifier PresetManager::creatorProperty{"preset_creator"};
const juce::Identifier PresetManager::idProperty{"preset_id"};

// Orders two field values for getFieldValues. Values of different kinds are ordered by their
// position in the variant, so the std::get calls below can rely on b holding the same kind as a.
bool PresetManager::fieldValueLess (const PresetFieldValue& a, const PresetFieldValue& b)
{
    if (a.index() != b.index())
        return a.index() < b.index();

    if (const auto* text = std::get_if<juce::String> (&a))
        return *text < std::get<juce::String> (b);

    if (const auto* id = std::get_if<juce::Uuid> (&a))
        return *id < std::get<juce::Uuid> (b);

    // Two tag lists count as equivalent in both directions, which keeps this a valid ordering for
    // std::sort but leaves their relative order open.
    return false; // tag lists
}

PresetFieldValue Preset::getField (PresetField field) const
{
    switch (field)
    {
    case PresetField::name:
        return name;
    case PresetField::category:
        return category;
    case PresetField::tags:
        return tags;
    case PresetField::creator:
        return creator;
    case PresetField::id:
        return id;
    case PresetField::any:
    default:
        return juce::String();
    }
}

// Reduces a record to one field so that it can stand for that field's value in getFieldValues.
// PresetField::any keeps none of the five fields, and location is left alone in each case.
void Preset::clearOtherFields (PresetField keep)
{
    if (keep != PresetField::name)
        name = {};
    if (keep != PresetField::category)
        category = {};
    if (keep != PresetField::tags)
        tags.clear();
    if (keep != PresetField::creator)
        creator = {};
    // A default-constructed juce::Uuid is a new random id, so the null id has to be asked for by
    // name.
    if (keep != PresetField::id)
        id = juce::Uuid::null();
}

namespace
{
// A single text must equal the field exactly, including case. A list is a choice of alternatives:
// category "Bass" matches the list "Bass", "Lead" but not "bass", "Lead".
bool matchesText (const juce::String& fieldText, const PresetFieldValue& value)
{
    if (const auto* text = std::get_if<juce::String> (&value))
        return fieldText == *text;

    if (const auto* list = std::get_if<juce::StringArray> (&value))
        return list->contains (fieldText, false);

    return false;
}

// A text must equal one whole tag, including case; a list needs just one tag in common. Tags
// "warm", "pad" match the list "pad", "dark", while an empty list matches nothing.
bool matchesTags (const juce::StringArray& tags, const PresetFieldValue& value)
{
    if (const auto* text = std::get_if<juce::String> (&value))
        return tags.contains (*text, false);

    if (const auto* list = std::get_if<juce::StringArray> (&value))
    {
        for (const auto& element : *list)
            if (tags.contains (element, false))
                return true;
    }

    return false;
}
} // namespace

bool Preset::matches (PresetField field, const PresetFieldValue& value) const
{
    switch (field)
    {
    case PresetField::name:
        return matchesText (name, value);
    case PresetField::category:
        return matchesText (category, value);
    case PresetField::tags:
        return matchesTags (tags, value);
    case PresetField::creator:
        return matchesText (creator, value);
    case PresetField::id:
        // An id can be given as a Uuid or as text. Text is compared with the form toString gives,
        // the same form toValueTree stores.
        if (const auto* other = std::get_if<juce::Uuid> (&value))
            return id == *other;
        return matchesText (id.toString(), value);
    case PresetField::any:
        // PresetField::any is a search by text or tag list, so a Uuid value matches nothing here,
        // even when it equals this record's id.
        if (std::holds_alternative<juce::Uuid> (value))
            return false;
        return matches (PresetField::name, value) || matches (PresetField::category, value) ||
               matches (PresetField::tags, value) || matches (PresetField::creator, value) ||
               matches (PresetField::id, value);
    default:
        return false;
    }
}

// The value comes from this record and the test runs on the other one, so for tags a single shared
// tag is enough.
bool Preset::sharesField (const Preset& other, PresetField field) const
{
    return other.matches (field, getField (field));
}

// Builds the metadata that precedes the parameter state in preset files and host state. The
// location is not stored: whoever reads the tree back has to set it.
juce::ValueTree Preset::toValueTree() const
{
    juce::ValueTree tree (presetTreeType);
    tree.setProperty (nameProperty, name, nullptr);
    tree.setProperty (categoryProperty, category, nullptr);

    // Always an array, also when empty, so that the property keeps its kind through a round trip.
    juce::Array<juce::var> tagArray;
    for (const auto& tag : tags)
        tagArray.add (tag);
    tree.setProperty (tagsProperty, juce::var (tagArray), nullptr);

    tree.setProperty (creatorProperty, creator, nullptr);
    tree.setProperty (idProperty, id.toString(), nullptr);
    return tree;
}

// Tolerates incomplete trees: a missing property gives an empty text, and a tags property that is
// not an array gives no tags. The caller checks the tree's type beforehand.
Preset Preset::fromValueTree (juce::ValueTree tree)
{
    Preset record;
    record.name = tree.getProperty (nameProperty).toString();
    record.category = tree.getProperty (categoryProperty).toString();
    record.creator = tree.getProperty (creatorProperty).toString();

    if (const auto* tagArray = tree.getProperty (tagsProperty).getArray())
        for (const auto& tag : *tagArray)
            record.tags.add (tag.toString());

    const auto idText = tree.getProperty (idProperty).toString();
    record.id = idText.isEmpty() ? juce::Uuid::null() : juce::Uuid (idText);
    return record;
}

// The id is fixed so that the default preset is recognised wherever it turns up; savePreset
// compares against it and gives a file a new id instead.
juce::Uuid PresetManager::defaultPresetId()
{
    return juce::Uuid (juce::String ("049fa71d4a9048419e1115e854f9d50e"));
}

Preset PresetManager::defaultPresetRecord()
{
    Preset record;
    record.name = product::defaultPresetName;
    record.category = "Factory";
    record.id = defaultPresetId();
    return record;
}

// The layout is the metadata tree followed directly by the raw parameter state, with no length or
// separator between them. Readers depend on this: once the tree is parsed, the stream stands at
// the first byte of the state.
juce::MemoryBlock PresetManager::writePresetData (const Preset& preset,
                                                  const juce::MemoryBlock& parameterState)
{
    juce::MemoryBlock block;
    {
        // The stream brings the block to its final size when it is destroyed, so it must go out of
        // scope before the block is returned.
        juce::MemoryOutputStream out (block, true);
        preset.toValueTree().writeToStream (out);
        out.write (parameterState.getData(), parameterState.getSize());
    }
    return block;
}

juce::MemoryBlock PresetManager::writePresetData (const Preset& preset, const juce::ValueTree& parameterState)
{
    juce::MemoryBlock state;
    {
        juce::MemoryOutputStream out (state, false);
        parameterState.writeToStream (out);
    }
    return writePresetData (preset, state);
}
} // namespace quendrix
