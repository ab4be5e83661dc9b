/*
 * Checks where the preset folders are placed, how a typed name is turned into a file name, and
 * what writeUserPreset does with both. The fixture points the data home at a temporary folder, so
 * the folder functions and the saves work inside it. A typed name is cleaned or refused, the file
 * is written to the user folder through a PresetManager, and the result says which step failed.
 * The tests then compare the files on disk, the manager's current preset and its list.
 */
#include "PresetTestHelpers.h"

#include "framework/presets/PresetFolders.h"

using namespace presettest;

namespace
{
struct FolderFixture : ::testing::Test
{
    TempFolder tmp;
    // Declared after tmp because it takes its path, and so undone before the temporary folder goes
    // away.
    ScopedDataHome home{tmp.folder.getFullPathName().toStdString()};
    juce::File product = tmp / "Vemblor/Tarvolen";
};

/** Every file below the folder, as paths relative to it. */
juce::StringArray filesBelow (const juce::File& folder)
{
    juce::StringArray result;
    // Walks all subfolders and does not skip hidden files, so leftover temporary files show up in
    // the result as well.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        result.add (entry.getFile().getRelativePathFrom (folder));
    // Directory order is not defined, so the list is sorted before it is compared.
    result.sort (false);
    return result;
}
} // namespace

TEST_F (FolderFixture, FoldersLiveUnderTheSharedDataFolder)
{
    EXPECT_EQ (quendrix::getProductFolder(), product);
    // This has to come before getPresetFolder(), which creates Presets and with it the product
    // folder.
    EXPECT_FALSE (product.exists()); // the product folder alone is never created

    EXPECT_EQ (quendrix::getPresetFolder(), product.getChildFile ("Presets"));
    EXPECT_TRUE (product.getChildFile ("Presets").isDirectory());

    EXPECT_EQ (quendrix::getUserPresetFolder(), product.getChildFile ("Presets/User"));
    EXPECT_TRUE (product.getChildFile ("Presets/User").isDirectory());
}

TEST_F (FolderFixture, AFileInTheWayCountsAsExisting)
{
    // With a plain file in place of Presets, no User folder can be made below it. The path is
    // returned all the same, and the file must not be removed to make room.
    writeFile (product.getChildFile ("Presets"), juce::MemoryBlock ("x", 1));
    EXPECT_EQ (quendrix::getUserPresetFolder(), product.getChildFile ("Presets/User"));
    EXPECT_TRUE (product.getChildFile ("Presets").existsAsFile());
}

TEST (PresetFoldersWithoutData, NothingIsCreatedAndSavingFails)
{
    ScopedDataHome home ("", std::string());

    EXPECT_EQ (quendrix::getProductFolder(), juce::File());
    EXPECT_EQ (quendrix::getPresetFolder(), juce::File());
    EXPECT_EQ (quendrix::getUserPresetFolder(), juce::File());
    // Joining the folder's name to an empty base could produce this path at the root of the file
    // system.
    EXPECT_FALSE (juce::File ("/Vemblor").exists());

    ParameterRig rig;
    PresetManager manager (&rig.manager, quendrix::getPresetFolder(), ".vmbl", quietInterval);
    EXPECT_EQ (quendrix::writeUserPreset (manager, "Crunch"),
               quendrix::UserPresetSaveResult::folderUnavailable);
    EXPECT_FALSE (manager.getCurrentPreset().has_value());
    EXPECT_TRUE (manager.getPresets().empty());
}

// Device names are refused without regard to case and by the part before the first dot:
// "con.backup" is out, while "CONSOLE" and "COMA" only begin like one and pass. "COM" needs a
// digit to be reserved.
TEST (PresetNames, CleaningTable)
{
    struct Case
    {
        juce::String typed;
        juce::String expected; // empty: rejected
    };

    // Separators are dropped rather than treated as path steps, so "a/../../b" keeps its four dots
    // as "a....b". Spaces are trimmed after the forbidden characters go: without "|" and "*" the
    // "What?" row ends in two spaces. Up to 64 characters pass and 65 are refused, not shortened.
    // The UTF-8 literals are split before "e" because it is a hex digit and would be read as part
    // of the escape.
    const Case cases[] = {
        {"Crunch", "Crunch"},
        {"  Crunch  ", "Crunch"},
        {"Vox 1.5", "Vox 1.5"},
        {"Crunch.alt", "Crunch.alt"},
        {"a/../../b", "a....b"},
        {"/etc/x", "etcx"},
        {"..\\..\\win", ""}, // starts with a dot once the separators are gone
        {"Lead\tSynth\n", "LeadSynth"},
        {"What? <Now>: \"Yes\" | *", "What Now Yes"},
        {juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f"
                                 "e"),
         juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f"
                                 "e")},
        {juce::String::repeatedString ("x", 64), juce::String::repeatedString ("x", 64)},
        {juce::String::repeatedString ("x", 65), ""},
        {"", ""},
        {"   ", ""},
        {"/", ""},
        {".", ""},
        {"..", ""},
        {".hidden", ""},
        {"~/x", ""},
        {"~root", ""},
        {"CON", ""},
        {"con.backup", ""},
        {"Nul ", ""},
        {"COM1", ""},
        {"lpt9", ""},
        {"COM", "COM"},
        {"CONSOLE", "CONSOLE"},
        {"COMA", "COMA"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (quendrix::cleanUserPresetName (c.typed), c.expected) << c.typed;
}

TEST_F (FolderFixture, UserPresetsStayInTheUserFolder)
{
    ParameterRig rig;
    PresetManager manager (&rig.manager, quendrix::getPresetFolder(), ".vmbl", quietInterval);
    const auto user = quendrix::getUserPresetFolder();

    struct Case
    {
        juce::String typed;
        bool saves;
        juce::String file;
    };

    // "Vox 1.5" and "Vox 1.6" must stay two files. Were the extension replaced instead of
    // appended, both would become "Vox 1.vmbl" and the second would overwrite the first.
    const Case cases[] = {
        {"Crunch", true, "Crunch.vmbl"},
        {"Crunch.alt", true, "Crunch.alt.vmbl"},
        {"Vox 1.5", true, "Vox 1.5.vmbl"},
        {"Vox 1.6", true, "Vox 1.6.vmbl"},
        {"a/../../b", true, "a....b.vmbl"},
        {"..", false, {}},
        {"/etc/x", true, "etcx.vmbl"},
        {"~/x", false, {}},
        {"", false, {}},
    };

    juce::StringArray expectedFiles;

    for (const auto& c : cases)
    {
        EXPECT_EQ (quendrix::writeUserPreset (manager, c.typed) == quendrix::UserPresetSaveResult::saved,
                   c.saves)
            << c.typed;

        if (!c.saves)
            continue;

        // Paths are relative to the whole temporary folder, so a file written outside User would
        // appear in the final comparison as an extra entry.
        expectedFiles.add ("Vemblor/Tarvolen/Presets/User/" + c.file);
        const auto current = manager.getCurrentPreset();
        ASSERT_TRUE (current.has_value());
        EXPECT_EQ (current->category, "User");
        EXPECT_EQ (std::get<juce::File> (current->location), user.getChildFile (c.file));
        // Removes the 5 characters of ".vmbl", so "Crunch.alt.vmbl" must give the name
        // "Crunch.alt", with its inner dot kept.
        EXPECT_EQ (current->name, c.file.dropLastCharacters (5));
    }

    expectedFiles.sort (false);
    EXPECT_EQ (filesBelow (tmp.folder), expectedFiles);
}

TEST_F (FolderFixture, ResavingAUserPresetKeepsItsId)
{
    ParameterRig rig;
    PresetManager manager (&rig.manager, quendrix::getPresetFolder(), ".vmbl", quietInterval);

    ASSERT_EQ (quendrix::writeUserPreset (manager, "Twice"), quendrix::UserPresetSaveResult::saved);
    const auto first = *manager.getCurrentPreset();
    rig.set (8.0f, 8.0f, false);
    ASSERT_EQ (quendrix::writeUserPreset (manager, "Twice"), quendrix::UserPresetSaveResult::saved);

    EXPECT_EQ (manager.getCurrentPreset()->id, first.id);
    EXPECT_EQ (names (manager.getPresets()), std::vector<juce::String>{"Twice"});

    // A second manager on the same folder knows nothing of the saves, so the id and category it
    // lists must come from the disk.
    PresetManager fresh (&rig.manager, quendrix::getPresetFolder(), ".vmbl", quietInterval);
    const auto listed = fresh.getPresets();
    ASSERT_EQ (listed.size(), 1u);
    EXPECT_EQ (listed[0].id, first.id);
    EXPECT_EQ (listed[0].category, "User");
}

TEST_F (FolderFixture, AFailedSaveSaysWhyAndChangesNothing)
{
    using Result = quendrix::UserPresetSaveResult;
    ParameterRig rig;
    PresetManager manager (&rig.manager, quendrix::getPresetFolder(), ".vmbl", quietInterval);
    const auto user = quendrix::getUserPresetFolder();
    const auto notAFolder = tmp / "plain-file";
    writeFile (notAFolder, juce::MemoryBlock ("x", 1));
    // The name is valid and the folder exists, so this case gets past both checks and fails only
    // at the write.
    user.getChildFile ("Taken.vmbl").createDirectory(); // a folder where the file would go

    struct Case
    {
        const char* what;
        juce::String typed;
        juce::File folder;
        Result expected;
    };

    const Case cases[] = {
        {"empty name", "", user, Result::nameRefused},
        {"name of dots", "..", user, Result::nameRefused},
        {"reserved name", "CON", user, Result::nameRefused},
        {"missing folder", "Crunch", tmp / "nowhere/User", Result::folderUnavailable},
        {"a file, not a folder", "Crunch", notAFolder, Result::folderUnavailable},
        {"no folder at all", "Crunch", juce::File(), Result::folderUnavailable},
        {"the file cannot be written", "Taken", user, Result::writeFailed},
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (quendrix::writeUserPreset (manager, c.typed, c.folder), c.expected) << c.what;
        // The manager starts without a current preset and each row is meant to fail, so one stays
        // absent through the whole loop.
        EXPECT_FALSE (manager.getCurrentPreset().has_value()) << c.what;
        EXPECT_TRUE (quendrix::getDescription (c.expected).isNotEmpty());
    }

    EXPECT_TRUE (manager.getPresets().empty());
    // The same manager and the same name work once the folder is usable, so the failures left
    // nothing behind that blocks a later save.
    EXPECT_EQ (quendrix::writeUserPreset (manager, "Crunch", user), Result::saved);

    // Every result has its own text.
    juce::StringArray texts;
    // Equal texts are added only once, so a count of 4 means that all four differ.
    for (auto r : {Result::saved, Result::nameRefused, Result::folderUnavailable, Result::writeFailed})
        texts.addIfNotAlreadyThere (quendrix::getDescription (r));
    EXPECT_EQ (texts.size(), 4);
}
