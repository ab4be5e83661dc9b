#pragma once

#include <juce_core/juce_core.h>

namespace quendrix
{
class PresetManager;

/** <shared data folder>/Vemblor/Tarvolen. Nothing is created. An empty file when the machine has no shared
   data folder (never a folder at the root of the file system). */
juce::File getProductFolder();

/** The product folder's "Presets" folder, created when missing; an empty file when there is no product
 * folder. */
juce::File getPresetFolder();

/** The preset folder's "User" folder, created when missing; an empty file when there is no preset folder. */
juce::File getUserPresetFolder();

/** The name a user preset is saved under: path separators, control characters and the characters that Windows
    forbids in file names are removed and the ends trimmed. Gives an empty text for a name that cannot be a
   file in the user folder: empty, "." or "..", starting with "." or "~", a name Windows reserves, or over 64
   characters. */
juce::String cleanUserPresetName (const juce::String& typedName);

/** The file a user preset of that name goes to: the cleaned name with ".vmbl" appended, directly in
   userFolder. An empty file when the name is rejected or userFolder is empty. */
juce::File getUserPresetFile (const juce::File& userFolder, const juce::String& typedName);

/** Saves the current parameter state as a user preset (category "User", a new id) in userFolder. Returns
   false when the name is rejected, the folder does not exist or nothing was written. */
bool writeUserPreset (PresetManager& presets, const juce::String& typedName, const juce::File& userFolder);

/** As above, into getUserPresetFolder(). */
bool writeUserPreset (PresetManager& presets, const juce::String& typedName);
} // namespace quendrix
