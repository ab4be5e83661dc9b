/*
 * Works out where presets live on disk and turns a typed name into a preset file in the user
 * folder. The folder functions build on each other, from the shared data folder down to the user
 * folder, and an empty juce::File passed along the chain means there is no such place. Saving
 * cleans the name, checks the folder, derives the file and only then hands a fresh record to
 * PresetManager::savePreset, so each refusal is reported before anything is written.
 */
#include "framework/presets/PresetFolders.h"

#include "framework/platform/Platform.h"
#include "framework/presets/PresetManager.h"
#include "framework/platform/ProductConstants.h"

namespace quendrix
{
namespace
{
// Counted in characters, not bytes, and before the extension is added: 64 characters pass, 65 are
// refused rather than cut short.
constexpr int maxUserPresetNameLength = 64;

/** The child folder, created when nothing exists at its path (a file of that name counts as existing). */
juce::File childFolderCreatedWhenMissing (const juce::File& parent, const char* child)
{
    // A child of the empty path would lie at the root of the file system.
    if (parent.getFullPathName().isEmpty())
        return {};

    const auto folder = parent.getChildFile (child);

    if (!folder.exists())
        folder.createDirectory();

    // The path is returned even if the folder could not be created or a file stands there;
    // writeUserPreset checks for that before saving.
    return folder;
}

bool isWindowsReservedName (const juce::String& name)
{
    // Windows refuses these as the part of a file name before its first dot, in any case.
    const auto base = name.upToFirstOccurrenceOf (".", false, false).trimEnd();

    for (const char* reserved : {"CON", "PRN", "AUX", "NUL"})
        if (base.equalsIgnoreCase (reserved))
            return true;

    // Exactly four characters with a digit last: "COM7" and "lpt1" are reserved, while "COM10" and
    // "Comb" are not.
    if (base.length() == 4 && (base.startsWithIgnoreCase ("COM") || base.startsWithIgnoreCase ("LPT")))
        return juce::CharacterFunctions::isDigit (base[3]);

    return false;
}
} // namespace

juce::File getProductFolder()
{
    const auto base = platform::sharedDataFolder();

    if (base.empty())
        return {};

    return juce::File (juce::String (base))
        .getChildFile (juce::String (product::companyName))
        .getChildFile (juce::String (product::productName));
}

juce::File getPresetFolder()
{
    return childFolderCreatedWhenMissing (getProductFolder(), "Presets/");
}

juce::File getUserPresetFolder()
{
    return childFolderCreatedWhenMissing (getPresetFolder(), "User/");
}

juce::String cleanUserPresetName (const juce::String& typedName)
{
    juce::String cleaned;

    // The step lies in getAndAdvance, so the continue statements below still move on to the next
    // character.
    for (auto p = typedName.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        // Drops the control characters below 0x20 and from 0x7f to 0x9f, and the Unicode line and
        // paragraph separators.
        if (c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029)
            continue;

        if (juce::String ("/\\:*?\"<>|").containsChar (c))
            continue;

        cleaned += juce::String::charToString (c);
    }

    // Trimming comes after the removal, which can bring spaces to the ends: "? Bass" becomes "
    // Bass" and then "Bass".
    cleaned = cleaned.trim();

    // Checked on the cleaned text, since removal can create a refused name: "/.." becomes "..". A
    // leading "~" matters because JUCE takes such a path as absolute on some platforms, not as a
    // child of the folder.
    if (cleaned.isEmpty() || cleaned.startsWithChar ('.') || cleaned.startsWithChar ('~') ||
        cleaned.length() > maxUserPresetNameLength || isWindowsReservedName (cleaned))
        return {};

    return cleaned;
}

juce::File getUserPresetFile (const juce::File& userFolder, const juce::String& typedName)
{
    const auto name = cleanUserPresetName (typedName);

    if (name.isEmpty() || userFolder.getFullPathName().isEmpty())
        return {};

    // The extension is appended to the whole name, so "Vox 1.5" and "Vox 1.6" stay two files.
    const auto file = userFolder.getChildFile (name + juce::String (product::presetExtension));

    // Whatever getChildFile made of the name, the result has to lie directly in the user folder.
    if (file.getParentDirectory() != userFolder)
        return {};

    return file;
}

juce::String getDescription (UserPresetSaveResult result)
{
    switch (result)
    {
    case UserPresetSaveResult::saved:
        return "Saved.";
    case UserPresetSaveResult::nameRefused:
        return "This name cannot be used for a preset.";
    case UserPresetSaveResult::folderUnavailable:
        return "The user preset folder is missing or read-only.";
    case UserPresetSaveResult::writeFailed:
        return "The preset file could not be written.";
    }

    return {};
}

// The name is checked before the folder, so an unusable name is reported as such even when the
// folder is missing too.
UserPresetSaveResult writeUserPreset (PresetManager& presets, const juce::String& typedName,
                                      const juce::File& userFolder)
{
    if (cleanUserPresetName (typedName).isEmpty())
        return UserPresetSaveResult::nameRefused;

    if (userFolder.getFullPathName().isEmpty() || !userFolder.isDirectory() || !userFolder.hasWriteAccess())
        return UserPresetSaveResult::folderUnavailable;

    const auto file = getUserPresetFile (userFolder, typedName);

    // savePreset answers an empty file by opening a save dialog, so an empty one must not get that
    // far.
    if (file.getFullPathName().isEmpty())
        return UserPresetSaveResult::nameRefused;

    PresetManager::Preset record;
    // The name follows the file: "Vox 1.5.vmbl" gives "Vox 1.5", since just the last extension is
    // taken off.
    record.name = file.getFileNameWithoutExtension();
    record.category = "User";
    // This id lasts only for a new file; when the file already holds a readable preset, savePreset
    // normally takes over that preset's id.
    record.id = juce::Uuid();
    record.location = juce::File();
    return presets.savePreset (record, file) ? UserPresetSaveResult::saved
                                             : UserPresetSaveResult::writeFailed;
}

UserPresetSaveResult writeUserPreset (PresetManager& presets, const juce::String& typedName)
{
    return writeUserPreset (presets, typedName, getUserPresetFolder());
}
} // namespace quendrix
