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

/** What saving a user preset came to. */
enum class UserPresetSaveResult
{
    saved,
    nameRefused,       // empty once cleaned, or a name no file may have
    folderUnavailable, // the user folder is missing, not a folder, or cannot be written to
    writeFailed        // the file could not be written in full
};

/** A short sentence for the user: what happened, or why nothing was saved. */
juce::String getDescription (UserPresetSaveResult result);

/** Saves the current parameter state as a user preset (category "User", a new id) in userFolder, and tells
   whether it saved and, if not, why. */
UserPresetSaveResult writeUserPreset (PresetManager& presets, const juce::String& typedName,
                                      const juce::File& userFolder);

/** As above, into getUserPresetFolder(). */
UserPresetSaveResult writeUserPreset (PresetManager& presets, const juce::String& typedName);
} // namespace quendrix
