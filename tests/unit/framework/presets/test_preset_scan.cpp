/*
 * Runs the preset manager on real files in a temporary folder and checks which of them are listed,
 * when listeners are told and on which thread. The manager reads its folder when it is made; later
 * changes show up after rescanPresets or, with a short interval, through its own watching. A scan
 * on the message thread calls listeners before it returns, while one on another thread posts the
 * call, so those tests must let messages be delivered before they count. Memory passed as an
 * embedded preset is referenced by address and has to stay in place while the manager uses it.
 */
#include "PresetTestHelpers.h"

#include <sys/stat.h>

#include <map>
#include <thread>

using namespace presettest;

namespace
{
struct ScanFixture : ::testing::Test
{
    // Most tests keep the default interval and call rescanPresets themselves; the watcher test
    // passes a short one so that the manager finds the changes on its own.
    std::unique_ptr<PresetManager> makeManager (int interval = quietInterval)
    {
        return std::make_unique<PresetManager> (nullptr, root, ".vmbl", interval);
    }

    /** Writes a valid preset file whose tree carries a name that the path must override. */
    Preset addPreset (const char* relative, juce::Uuid id = juce::Uuid())
    {
        // The tag and the creator exist only in the tree, so a test can tell what came from the
        // file's content and what from its path. The default id is a new random one for each call,
        // which makes each file a preset of its own.
        auto p = makeRecord ("Tree Name", "Tree Category", {"t"}, "c", id);
        writeFile (tmp / relative, presetBytes (p));
        return p;
    }

    // Presets with the same name collapse into one entry, the last in list order, so tests that
    // count through this map need distinct names.
    std::map<juce::String, Preset> listByName (PresetManager& m)
    {
        std::map<juce::String, Preset> result;
        for (const auto& p : m.getPresets())
            result[p.name] = p;
        return result;
    }

    // Must stay above root, which is built from it; members are initialised in the order of their
    // declaration.
    TempFolder tmp;
    // Only a path at this point; a test that needs the folder before any file is written creates
    // it itself.
    juce::File root = tmp / "Presets";
};

// The smaller of the two sizes is used, so a cut longer than the block does not read past its end.
juce::MemoryBlock truncated (const juce::MemoryBlock& bytes, size_t size)
{
    return juce::MemoryBlock (bytes.getData(), std::min (size, bytes.getSize()));
}

/** A preset tree type followed by a property count far beyond the bytes that follow. */
juce::MemoryBlock craftedHugeCount()
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeString ("preset_data_tree");
    // Announces 2147483647 properties, but only one name and no value follow. A reader that
    // believed the count would go on long after the data has ended.
    out.writeCompressedInt (0x7fffffff);
    out.writeString ("preset_name");
    return block;
}

/** Children nested far deeper than any real tree. */
juce::MemoryBlock craftedDeepNesting()
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeString ("preset_data_tree");
    out.writeCompressedInt (0);
    // Each round writes a child count of 1, the child's type and its property count of 0; the
    // child count of that child comes from the next round. The final 0 closes the innermost one,
    // so the bytes are consistent and the 5000 levels are what sets this tree apart.
    for (int i = 0; i < 5000; ++i)
    {
        out.writeCompressedInt (1);
        out.writeString ("c");
        out.writeCompressedInt (0);
    }
    out.writeCompressedInt (0);
    return block;
}
} // namespace

TEST_F (ScanFixture, ScanRules)
{
    const auto valid = presetBytes (makeRecord ("x"));
    juce::MemoryBlock oversized = presetBytes (makeRecord ("big"));
    // The added bytes are zeroed, so the file still starts with a complete preset and only its
    // length, one byte over the limit, rules it out.
    oversized.setSize (PresetManager::maxPresetFileSize + 1, true);

    struct Entry
    {
        const char* path;
        std::optional<juce::MemoryBlock> content; // nothing: a valid preset with a new id
        std::optional<juce::String> name;         // nothing: not listed
        juce::String category;
    };

    // The category is the name of the folder directly holding the file, without the part from the
    // dot on: Folder.v2 gives Folder, and a file in the root gets "Presets". The name loses only
    // the final extension, so "Vox 1.5.vmbl" becomes "Vox 1.5". The extension is compared with
    // case, which leaves out Upper.VMBL although its content is valid, and a folder whose own name
    // ends in .vmbl is still walked.
    const Entry entries[] = {
        {"Presets/Init.vmbl", {}, "Init", "Presets"},
        {"Presets/Bass/Deep/Sub.vmbl", {}, "Sub", "Deep"},
        {"Presets/User/Mine/Lead.vmbl", {}, "Lead", "Mine"},
        {"Presets/User/Pad.vmbl", {}, "Pad", "User"},
        {"Presets/Folder.v2/Dotted.vmbl", {}, "Dotted", "Folder"},
        {"Presets/Vox 1.5.vmbl", {}, "Vox 1.5", "Presets"},
        {"Presets/.hidden.vmbl", {}, ".hidden", "Presets"},
        {"Presets/Thing.vmbl/Inner.vmbl", {}, "Inner", "Thing"},
        {"Presets/notes.txt", valid, std::nullopt, {}},
        {"Presets/Upper.VMBL", valid, std::nullopt, {}},
        {"Presets/garbage.vmbl", juce::MemoryBlock ("\x13\x37 not a tree at all", 20), std::nullopt, {}},
        {"Presets/empty.vmbl", juce::MemoryBlock(), std::nullopt, {}},
        {"Presets/nopreset.vmbl", juce::MemoryBlock (3, true), std::nullopt, {}},
        {"Presets/truncated.vmbl", truncated (valid, 60), std::nullopt, {}},
        {"Presets/othertype.vmbl", treeBytes (juce::ValueTree ("Tarvolen_state")), std::nullopt, {}},
        {"Presets/hugecount.vmbl", craftedHugeCount(), std::nullopt, {}},
        {"Presets/deep.vmbl", craftedDeepNesting(), std::nullopt, {}},
        {"Presets/oversized.vmbl", oversized, std::nullopt, {}},
        {"Elsewhere/Outside.vmbl", {}, std::nullopt, {}},
    };

    for (const auto& e : entries)
    {
        if (e.content)
            writeFile (tmp / e.path, *e.content);
        else
            addPreset (e.path);
    }

    // Not regular files, or not to be walked: a FIFO (reading it would block), a link back up the tree (a
    // loop) and a link to a folder of presets elsewhere.
    ASSERT_EQ (::mkfifo ((tmp / "Presets/fifo.vmbl").getFullPathName().toRawUTF8(), 0600), 0);
    // Outside.vmbl must not turn up through the linked folder, whereas the link straight to that
    // file, made below, is listed under the link's own name.
    ASSERT_TRUE ((tmp / "Elsewhere").createSymbolicLink (tmp / "Presets/Linked", true));
    ASSERT_TRUE ((tmp / "Presets").createSymbolicLink (tmp / "Presets/Bass/Loop", true));
    ASSERT_TRUE ((tmp / "Elsewhere/Outside.vmbl").createSymbolicLink (tmp / "Presets/Shortcut.vmbl", true));

    auto manager = makeManager();
    auto listed = listByName (*manager);

    std::map<juce::String, juce::String> expected;
    for (const auto& e : entries)
        if (e.name)
            expected[*e.name] = e.category;
    expected["Shortcut"] = "Presets"; // a link to a regular file is read as that file

    std::map<juce::String, juce::String> actual;
    for (const auto& [name, preset] : listed)
        actual[name] = preset.category;

    // Comparing whole maps reports entries that should not be listed as well as missing ones.
    EXPECT_EQ (actual, expected);

    for (const auto& [name, preset] : listed)
    {
        ASSERT_TRUE (std::holds_alternative<juce::File> (preset.location)) << name;
        // This holds for Shortcut too: its location is the link inside the root and not the file
        // it leads to.
        EXPECT_TRUE (std::get<juce::File> (preset.location).isAChildOf (root)) << name;
        EXPECT_EQ (preset.tags, juce::StringArray{"t"}) << name; // the rest comes from the tree
    }
}

TEST_F (ScanFixture, DuplicateAndNullIdsListOnce)
{
    // A default-constructed Uuid is random and not null, so this is one real id given to two
    // files.
    const juce::Uuid shared;
    addPreset ("Presets/A/One.vmbl", shared);
    addPreset ("Presets/B/Two.vmbl", shared);
    addPreset ("Presets/NoId1.vmbl", juce::Uuid::null());
    addPreset ("Presets/NoId2.vmbl", juce::Uuid::null());
    addPreset ("Presets/FakeDefault.vmbl", PresetManager::defaultPresetId());

    const auto embedded = presetBytes (PresetManager::defaultPresetRecord());

    auto manager = makeManager();
    manager->addEmbeddedPreset (embedded.getData(), embedded.getSize());
    // FakeDefault.vmbl carries the embedded preset's id and was there before that preset was
    // registered; after this scan the embedded one must hold the id.
    manager->rescanPresets();

    const auto presets = manager->getPresets();
    int withShared = 0, withNull = 0, withDefault = 0;

    for (const auto& p : presets)
    {
        withShared += p.id == shared;
        withNull += p.id.isNull();

        if (p.id == PresetManager::defaultPresetId())
        {
            ++withDefault;
            EXPECT_TRUE (p.isEmbedded());
            EXPECT_EQ (p.name, "Default Preset");
        }
    }

    EXPECT_EQ (withShared, 1);
    EXPECT_EQ (withNull, 1);
    EXPECT_EQ (withDefault, 1);
    // Five files and one embedded preset carry only three different ids: the shared one, null and
    // the default. Null counts as an id like the others, so the two files without an id share one
    // entry.
    EXPECT_EQ (presets.size(), 3u);
}

TEST_F (ScanFixture, ChangesAreDetectedByTheSetOfIds)
{
    addPreset ("Presets/Old.vmbl");
    auto manager = makeManager();
    RecordingListener listener;
    // Declared after the manager and the listener, so it is destroyed first and unregisters while
    // both still exist.
    auto guard = manager->addListener (&listener);

    // Same ids: a rename leaves the entry as it was and tells nobody.
    ASSERT_TRUE ((tmp / "Presets/Old.vmbl").moveFileTo (tmp / "Presets/Renamed.vmbl"));
    manager->rescanPresets();
    // The old name can still be listed because the manager read the folder when it was made, and
    // an unchanged set of ids leaves that list alone.
    EXPECT_EQ (names (manager->getPresets()), std::vector<juce::String>{"Old"});
    EXPECT_EQ (listener.listCalls, 0);

    // A new id: the list is rebuilt and the renamed file shows its new name.
    addPreset ("Presets/Sub/New.vmbl");
    manager->rescanPresets();
    EXPECT_EQ (names (manager->getPresets()), (std::vector<juce::String>{"New", "Renamed"}));
    // No messages are pumped before this check: the scan ran on the message thread and had called
    // the listener by the time it returned.
    EXPECT_EQ (listener.listCalls, 1);

    // A removed id.
    (tmp / "Presets/Sub/New.vmbl").deleteFile();
    manager->rescanPresets();
    EXPECT_EQ (names (manager->getPresets()), std::vector<juce::String>{"Renamed"});
    EXPECT_EQ (listener.listCalls, 2);
    EXPECT_TRUE (listener.onMessageThread);
}

TEST_F (ScanFixture, MissingOrEmptyRootGivesOnlyEmbeddedPresets)
{
    const auto embedded = presetBytes (PresetManager::defaultPresetRecord());

    for (const auto& folder : {root.getChildFile ("does-not-exist"), juce::File()})
    {
        PresetManager manager (nullptr, folder, ".vmbl", quietInterval);
        EXPECT_TRUE (manager.getPresets().empty());

        manager.addEmbeddedPreset (embedded.getData(), embedded.getSize());
        // A scan that finds no files must keep the embedded presets, since they come from
        // registration and not from the folder.
        manager.rescanPresets();
        ASSERT_EQ (manager.getPresets().size(), 1u);
        EXPECT_TRUE (manager.getPresets()[0].isEmbedded());
    }

    // Without a root there is no user folder either.
    PresetManager noRoot (nullptr, juce::File(), ".vmbl", quietInterval);
    EXPECT_EQ (noRoot.getUserFolder(), juce::File());
    EXPECT_EQ (makeManager()->getUserFolder(), root.getChildFile ("User"));
}

TEST_F (ScanFixture, EmbeddedPresetRegistration)
{
    auto manager = makeManager();
    RecordingListener listener;
    auto guard = manager->addListener (&listener);

    const auto embedded = presetBytes (PresetManager::defaultPresetRecord());
    const juce::MemoryBlock notAPreset (treeBytes (juce::ValueTree ("Tarvolen_state")));

    // Null data and a tree of another type are turned away quietly: no entry is made and no
    // listener is called.
    manager->addEmbeddedPreset (nullptr, 100);
    manager->addEmbeddedPreset (notAPreset.getData(), notAPreset.getSize());
    EXPECT_TRUE (manager->getPresets().empty());
    EXPECT_EQ (listener.listCalls, 0);

    manager->addEmbeddedPreset (embedded.getData(), embedded.getSize());
    const auto presets = manager->getPresets();
    ASSERT_EQ (presets.size(), 1u);
    const auto& location = std::get<PresetManager::EmbeddedData> (presets[0].location);
    // The location holds the caller's own address, so the caller has to keep these bytes in place
    // for as long as the location is used.
    EXPECT_EQ (location.data, embedded.getData());
    EXPECT_EQ (location.size, embedded.getSize());
    EXPECT_EQ (listener.listCalls, 1);
}

TEST_F (ScanFixture, ListenerRegistration)
{
    auto manager = makeManager();
    RecordingListener listener;
    const auto embedded = presetBytes (PresetManager::defaultPresetRecord());

    {
        auto first = manager->addListener (&listener);
        auto second = manager->addListener (&listener); // already registered: one call per event
        manager->addEmbeddedPreset (embedded.getData(), embedded.getSize());
        EXPECT_EQ (listener.listCalls, 1);

        // The listener is registered once however many guards exist, so dropping one ends the
        // calls even though the first guard is still alive. That guard is destroyed later, when
        // the listener is already gone from the manager.
        second.reset(); // either guard unregisters
        manager->addEmbeddedPreset (embedded.getData(), embedded.getSize());
        EXPECT_EQ (listener.listCalls, 1);
    }

    // A null listener is accepted, and the registration that follows must get by without calling
    // it.
    auto none = manager->addListener (nullptr);
    manager->addEmbeddedPreset (embedded.getData(), embedded.getSize());
    EXPECT_EQ (listener.listCalls, 1);
}

TEST_F (ScanFixture, PresetsRegisteredDuringAWalkSurviveIt)
{
    for (int i = 0; i < 5; ++i)
        addPreset (("Presets/Bank/P" + juce::String (i) + ".vmbl").toRawUTF8());

    auto manager = makeManager();
    ASSERT_EQ (manager->getPresets().size(), 5u);

    const auto outsider = makeRecord ("Outsider");
    const auto outsiderFile = tmp / "Elsewhere/Outsider.vmbl";
    writeFile (outsiderFile, presetBytes (outsider));
    const auto embedded = presetBytes (PresetManager::defaultPresetRecord());

    // While the next walk is under way, a load from outside the folder and the embedded preset register.
    bool registered = false;
    manager->onFileScanned = [&] (const juce::File&)
    {
        // exchange returns the previous value: false for the first scanned file, which lets the
        // registrations below run, and true afterwards. Without it they would be repeated for each
        // file of the walk.
        if (std::exchange (registered, true))
            return;

        EXPECT_TRUE (manager->loadPreset (outsiderFile));
        manager->addEmbeddedPreset (embedded.getData(), embedded.getSize());
    };

    // A new file gives the walk a changed set of ids, so the list really is rebuilt while the two
    // registrations come in.
    addPreset ("Presets/Bank/P5.vmbl");
    manager->rescanPresets();
    // The hook refers to locals that are destroyed before the manager, so it is removed as soon as
    // its walk is over.
    manager->onFileScanned = nullptr;

    auto listed = listByName (*manager);
    // Six files P0 to P5, the outsider and the embedded preset make eight.
    EXPECT_EQ (listed.size(), 8u);
    EXPECT_EQ (listed.count ("Outsider"), 1u);
    EXPECT_EQ (listed.count ("Default Preset"), 1u);
    EXPECT_EQ (listed.count ("P5"), 1u);

    // The next walk starts after the load, so it drops the outsider; the loaded preset stays current.
    manager->rescanPresets();
    listed = listByName (*manager);
    EXPECT_EQ (listed.count ("Outsider"), 0u);
    EXPECT_EQ (listed.count ("Default Preset"), 1u);
    ASSERT_TRUE (manager->getCurrentPreset().has_value());
    EXPECT_EQ (manager->getCurrentPreset()->id, outsider.id);
}

TEST_F (ScanFixture, WatcherFindsNewAndRemovedFilesOnTheMessageThread)
{
    root.createDirectory();
    // With this short interval the manager looks at the folder by itself; the test never calls
    // rescanPresets.
    auto manager = makeManager (50);
    const auto embedded = presetBytes (PresetManager::defaultPresetRecord());
    manager->addEmbeddedPreset (embedded.getData(), embedded.getSize());

    RecordingListener listener;
    auto guard = manager->addListener (&listener);

    addPreset ("Presets/Two/Levels/Fresh.vmbl");
    // Waits for the list and the listener together, because the list can already be updated while
    // the notification is still on its way to the message thread.
    ASSERT_TRUE (
        pumpUntil ([&] { return listByName (*manager).count ("Fresh") == 1 && listener.listCalls > 0; }));
    EXPECT_EQ (listByName (*manager)["Fresh"].category, "Levels");
    // One change gives one call, however many looks at the folder the wait has covered.
    EXPECT_EQ (listener.listCalls, 1);

    (tmp / "Presets/Two/Levels/Fresh.vmbl").deleteFile();
    ASSERT_TRUE (
        pumpUntil ([&] { return listByName (*manager).count ("Fresh") == 0 && listener.listCalls > 1; }));
    EXPECT_EQ (names (manager->getPresets()), std::vector<juce::String>{"Default Preset"});
    EXPECT_TRUE (listener.onMessageThread);
}

TEST_F (ScanFixture, NotificationsPostedFromAnotherThreadAreDroppedWithTheManager)
{
    // A scan away from the message thread posts its notification. Once every message posted before has been
    // delivered, it has reached the listener of a manager that is still there (the case that shows the wait
    // is long enough) and is dropped when the manager went before its delivery.
    root.createDirectory();

    for (const bool managerGoes : {false, true})
    {
        RecordingListener listener;
        auto manager = makeManager();
        auto guard = manager->addListener (&listener);
        // Written after the manager made its first list, so the scan finds a new id and has
        // something to announce. The second round needs another file name because Kept.vmbl is
        // already there when its manager starts.
        addPreset (managerGoes ? "Presets/Late.vmbl" : "Presets/Kept.vmbl");

        testwait::onOwnThread ([&] { manager->rescanPresets(); }, "the scan");
        // The call has been posted but not delivered, since this thread has not handled messages
        // yet.
        EXPECT_EQ (listener.listCalls, 0);

        if (managerGoes)
        {
            // Gives the guard up without running its clean-up, which would otherwise reach for the
            // manager destroyed on the next line. The listener also stays registered until then,
            // so a missing call is due to the manager's end and not to an unregistration.
            guard.release();
            manager.reset();
        }

        ASSERT_TRUE (deliverPostedMessages());
        EXPECT_EQ (listener.listCalls, managerGoes ? 0 : 1)
            << (managerGoes ? "manager gone" : "manager kept");
    }
}

TEST_F (ScanFixture, NotificationsFromAnotherThreadArriveOnTheMessageThread)
{
    root.createDirectory();
    auto manager = makeManager();
    RecordingListener listener;
    auto guard = manager->addListener (&listener);
    addPreset ("Presets/Posted.vmbl");

    testwait::onOwnThread ([&] { manager->rescanPresets(); }, "the scan");
    EXPECT_EQ (listener.listCalls, 0);

    // The call arrives only while this thread handles messages, so the test pumps them until it
    // has come.
    ASSERT_TRUE (pumpUntil ([&] { return listener.listCalls == 1; }));
    EXPECT_TRUE (listener.onMessageThread);
}
