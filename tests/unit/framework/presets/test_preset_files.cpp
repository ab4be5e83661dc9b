/*
 * Runs PresetManager's saving and loading against real files in a temporary folder. The fixture
 * joins a parameter rig, a manager on the Presets folder and a listener that counts notifications.
 * Tests move the rig's values, save through the manager or write bytes themselves, then compare
 * the values, the current preset, the preset list and the counts. Table-driven tests run their
 * rows on one manager, so a row starts from the state the previous one left. The failure tests
 * take a snapshot first and expect it unchanged.
 */
#include "PresetTestHelpers.h"
#include "support/Waiting.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <thread>

using namespace presettest;

namespace
{
// The members' order matters: root is computed from tmp, and the rig is declared before the
// manager that holds a pointer into it.
struct FileFixture : ::testing::Test
{
    FileFixture()
    {
        root.createDirectory();
        manager = std::make_unique<PresetManager> (&rig.manager, root, ".vmbl", quietInterval);
        guard = manager->addListener (&listener);
    }

    ~FileFixture() override
    {
        // Left to the members' own destruction, the listener would go before the manager, as it is
        // declared later. Resetting both here detaches the listener and ends the manager while
        // everything they refer to is alive.
        guard.reset();
        manager.reset();
    }

    /** A preset file holding the rig's state with these values; the rig's values are left as they were. */
    juce::MemoryBlock presetWithValues (const Preset& p, float gain, float mix, bool power)
    {
        // The state is taken from the live parameters, so the wanted values pass through the rig
        // for a moment. The values come back as floats in the order gain, mix, power, and the last
        // is turned back into a bool.
        const auto before = rig.values();
        rig.set (gain, mix, power);
        auto bytes = PresetManager::writePresetData (p, rig.state());
        rig.set (before[0], before[1], before[2] != 0.0f);
        return bytes;
    }

    ParameterRig rig;
    TempFolder tmp;
    juce::File root = tmp / "Presets";
    std::unique_ptr<PresetManager> manager;
    RecordingListener listener;
    juce::ErasedScopeGuard guard;
};

const std::vector<float> defaults{1.0f, 50.0f, 1.0f};

/** Lets writes to regular files fail beyond a few bytes for the scope (as a full disk would). */
struct ScopedFileSizeLimit
{
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        ::getrlimit (RLIMIT_FSIZE, &old);
        // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets
        // the write return an error instead, which is what the save has to handle.
        previousHandler = ::signal (SIGXFSZ, SIG_IGN);
        rlimit limit = old;
        // Only the soft limit is lowered. The hard limit stays, so a process without privileges
        // can raise the soft one again in the destructor.
        limit.rlim_cur = bytes;
        ::setrlimit (RLIMIT_FSIZE, &limit);
    }

    // The limit is lifted before the signal's old handling returns, so no write can meet the limit
    // with the default action in place.
    ~ScopedFileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &old);
        ::signal (SIGXFSZ, previousHandler);
    }

    rlimit old{};
    void (*previousHandler) (int) = nullptr;
};
} // namespace

TEST_F (FileFixture, LoadFromDataRegistersOnceAndAppliesParameters)
{
    // Refused input comes in two kinds here: a null pointer with a non-zero size, and a complete
    // tree of a type that is not a preset. Neither may notify the listener or set a current
    // preset.
    EXPECT_FALSE (manager->loadPresetFromData (nullptr, 10));
    const auto notAPreset = treeBytes (juce::ValueTree ("Tarvolen_state"));
    EXPECT_FALSE (manager->loadPresetFromData (notAPreset.getData(), notAPreset.getSize()));
    EXPECT_EQ (listener.currentCalls + listener.listCalls, 0);
    EXPECT_FALSE (manager->getCurrentPreset().has_value());

    const auto data = presetWithValues (PresetManager::defaultPresetRecord(), 7.0f, 20.0f, false);
    manager->addEmbeddedPreset (data.getData(), data.getSize());
    EXPECT_EQ (listener.listCalls, 1);

    // The values are moved away before each load, so the second load must really apply them again.
    // The current preset is announced each time, but the list count stays at 1 because the entry
    // was registered by addEmbeddedPreset.
    for (int load = 1; load <= 2; ++load)
    {
        rig.set (3.0f, 3.0f, true);
        ASSERT_TRUE (manager->loadPresetFromData (data.getData(), data.getSize()));
        EXPECT_EQ (rig.values(), (std::vector<float>{7.0f, 20.0f, 0.0f}));
        EXPECT_EQ (listener.currentCalls, load);
        EXPECT_EQ (listener.listCalls, 1);
        ASSERT_TRUE (listener.last.has_value());
        EXPECT_EQ (listener.last->name, "Default Preset");
    }

    const auto presets = manager->getPresets();
    ASSERT_EQ (presets.size(), 1u);
    EXPECT_TRUE (presets[0].isEmbedded());
    EXPECT_EQ (manager->getCurrentPreset()->id, PresetManager::defaultPresetId());
}

TEST_F (FileFixture, SaveThenLoadRoundTrip)
{
    rig.set (4.5f, 12.0f, false);
    const auto file = root / "User/Crunch.vmbl";
    auto record = makeRecord ("Crunch", "User", {"hot"}, "me");

    ASSERT_TRUE (manager->savePreset (record, file));
    EXPECT_EQ (listener.listCalls, 1);
    EXPECT_EQ (listener.currentCalls, 1);
    ASSERT_TRUE (manager->getCurrentPreset().has_value());
    EXPECT_EQ (manager->getCurrentPreset()->id, record.id);
    EXPECT_EQ (std::get<juce::File> (manager->getCurrentPreset()->location), file);

    // The file is exactly the metadata tree followed by the parameter state, and the reader stops between
    // them.
    juce::MemoryBlock onDisk;
    ASSERT_TRUE (file.loadFileAsData (onDisk));
    // The expected bytes come from the same record with its location set to the target, and from
    // the rig's state, which has not moved since the save.
    auto expectedRecord = record;
    expectedRecord.location = file;
    EXPECT_EQ (onDisk, PresetManager::writePresetData (expectedRecord, rig.state()));

    juce::MemoryInputStream in (onDisk, false);
    const auto read = PresetManager::readPresetFromStream (in);
    ASSERT_TRUE (read.has_value());
    // The reader must stop exactly at the end of the metadata tree. Reading further would take
    // bytes from the parameter state that follows in the same stream.
    EXPECT_EQ (in.getPosition(), (juce::int64)treeBytes (record.toValueTree()).getSize());

    rig.set (9.0f, 99.0f, true);
    ASSERT_TRUE (manager->loadPreset (file));
    EXPECT_EQ (rig.values(), (std::vector<float>{4.5f, 12.0f, 0.0f}));
    EXPECT_EQ (manager->getCurrentPreset()->name, "Crunch");
    EXPECT_EQ (manager->getCurrentPreset()->category, "User");
    EXPECT_EQ (listener.listCalls, 1); // already registered by the save
}

TEST_F (FileFixture, ResavingReplacesTheContentAndKeepsTheId)
{
    const auto file = root / "User/Same.vmbl";
    const auto first = makeRecord ("Same", "User");

    rig.set (2.0f, 10.0f, true);
    ASSERT_TRUE (manager->savePreset (first, file));

    // The second save must replace the file: nothing of the first may stay in front of it or behind it.
    rig.set (8.0f, 90.0f, false);
    const auto second = makeRecord ("Same", "User");
    ASSERT_TRUE (manager->savePreset (second, file));

    // Although a second record was passed in, the preset keeps the id that was stored at this path
    // by the first save.
    EXPECT_EQ (manager->getCurrentPreset()->id, first.id);
    EXPECT_EQ (file.getSize(), (juce::int64)PresetManager::writePresetData (first, rig.state()).getSize());

    rig.set (0.0f, 0.0f, true);
    ASSERT_TRUE (manager->loadPreset (file));
    EXPECT_EQ (rig.values(), (std::vector<float>{8.0f, 90.0f, 0.0f}));

    // Only the preset file itself is left in the folder.
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories |
                                                                juce::File::ignoreHiddenFiles),
               1);
    // The count above leaves out hidden files, so a hidden temporary file would escape it. This
    // search includes them.
    EXPECT_EQ (file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.tmp").size(), 0);
}

TEST_F (FileFixture, SavingWithoutARecord)
{
    // The folder's name has a dot on purpose: a category taken from the name without its extension
    // would come out as "Bank".
    const auto file = root / "Bank.alt/Fresh.vmbl";

    ASSERT_TRUE (manager->savePreset ({}, file));
    const auto saved = *manager->getCurrentPreset();
    EXPECT_EQ (saved.name, "Fresh");
    EXPECT_EQ (saved.category, "Bank.alt"); // the folder's full name
    EXPECT_FALSE (saved.id.isNull());

    // Again no record is given, so the id can only be kept by taking it over from the earlier
    // save.
    ASSERT_TRUE (manager->savePreset ({}, file));
    EXPECT_EQ (manager->getCurrentPreset()->id, saved.id);
}

TEST_F (FileFixture, SavingOverAFileThatIsNotAPresetReplacesIt)
{
    const auto file = root / "Junk.vmbl";
    // The old file holds no preset and so no id to keep, which is why the new record's own id is
    // expected below.
    writeFile (file, juce::MemoryBlock ("just some text that is not a preset", 35));
    const auto record = makeRecord ("Junk", "Presets");

    ASSERT_TRUE (manager->savePreset (record, file));
    const auto read = PresetManager::readPresetFromFile (file);
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (read->id, record.id);
}

TEST_F (FileFixture, SavingNeverTakesTheIdOfAnEmbeddedPreset)
{
    const auto embedded = presetWithValues (PresetManager::defaultPresetRecord(), 1.0f, 50.0f, true);
    manager->addEmbeddedPreset (embedded.getData(), embedded.getSize());
    ASSERT_TRUE (manager->loadPresetFromData (embedded.getData(), embedded.getSize()));

    // A copy of the default preset in the user folder, and the default preset as the record to save.
    const auto copy = root / "User/Copy.vmbl";
    writeFile (copy, embedded);
    const auto fromFile = makeRecord ("Copy", "User");
    const auto current = *manager->getCurrentPreset();
    const auto other = root / "User/Other.vmbl";

    // The default preset's id could slip in by two routes: from the file being replaced in the
    // first save, and from the record passed in the second. Both files must end up with another id
    // that is not null.
    ASSERT_TRUE (manager->savePreset (fromFile, copy));
    ASSERT_TRUE (manager->savePreset (current, other));

    for (const auto& file : std::vector<juce::File>{copy, other})
    {
        const auto read = PresetManager::readPresetFromFile (file);
        ASSERT_TRUE (read.has_value());
        EXPECT_NE (read->id, PresetManager::defaultPresetId()) << file.getFileName();
        EXPECT_FALSE (read->id.isNull());
    }

    // The embedded entry must still be listed exactly once: the saves may neither replace it nor
    // add a second one.
    int embeddedEntries = 0;
    for (const auto& p : manager->getPresets())
        embeddedEntries += p.id == PresetManager::defaultPresetId() && p.isEmbedded();
    EXPECT_EQ (embeddedEntries, 1);
}

TEST_F (FileFixture, FailedSavesReportFailureAndChangeNothing)
{
    const auto existing = root / "User/Keep.vmbl";
    rig.set (6.0f, 6.0f, true);
    ASSERT_TRUE (manager->savePreset (makeRecord ("Keep", "User"), existing));
    juce::MemoryBlock before;
    ASSERT_TRUE (existing.loadFileAsData (before));

    // A successful save came first, so there is a current preset, a listed entry and a set of
    // counts that a failed save could disturb.
    const auto currentBefore = manager->getCurrentPreset();
    const int listCalls = listener.listCalls, currentCalls = listener.currentCalls;
    const auto blocker = root / "NotAFolder";
    // A plain file stands where the first case needs a folder, so the target's parent cannot be
    // created.
    writeFile (blocker, juce::MemoryBlock ("x", 1));
    (root / "IsAFolder.vmbl").createDirectory();

    struct Case
    {
        const char* what;
        juce::File target;
        bool limitWrites;
    };

    const Case cases[] = {
        {"parent is a file", blocker.getChildFile ("x.vmbl"), false},
        {"target is a folder", root / "IsAFolder.vmbl", false},
        {"write fails over an existing preset", existing, true},
    };

    for (const auto& c : cases)
    {
        // These values differ from the stored 6, 6, on, so any new content reaching the existing
        // file would show in the byte comparison.
        rig.set (1.0f, 2.0f, false);
        bool saved = true;

        {
            // The limit applies to the whole process, so it ends with this block, before the
            // checks, whose own output may go to a file. Sixteen bytes are too few for a preset,
            // so the write breaks off partway.
            std::optional<ScopedFileSizeLimit> limit;
            if (c.limitWrites)
                limit.emplace (16);
            saved = manager->savePreset (makeRecord ("Lost", "User"), c.target);
        }

        EXPECT_FALSE (saved) << c.what;
        EXPECT_EQ (listener.listCalls, listCalls) << c.what;
        EXPECT_EQ (listener.currentCalls, currentCalls) << c.what;
        EXPECT_EQ (manager->getCurrentPreset()->id, currentBefore->id) << c.what;
    }

    juce::MemoryBlock after;
    ASSERT_TRUE (existing.loadFileAsData (after));
    EXPECT_EQ (after, before);
    EXPECT_TRUE ((root / "IsAFolder.vmbl").isDirectory());
    EXPECT_EQ (names (manager->getPresets()), std::vector<juce::String>{"Keep"});
    // The search goes through all subfolders and includes hidden files, so a temporary file left
    // behind by a failed save is found wherever it lies below the root.
    EXPECT_EQ (root.findChildFiles (juce::File::findFiles, true, "*.tmp").size(), 0);
}

TEST_F (FileFixture, LoadFailuresChangeNothing)
{
    // Loading a good preset first gives the failures something to damage: a current preset and
    // known parameter values.
    const auto start = presetWithValues (makeRecord ("Start"), 3.0f, 30.0f, true);
    ASSERT_TRUE (manager->loadPresetFromData (start.getData(), start.getSize()));
    const auto current = manager->getCurrentPreset();
    const int currentCalls = listener.currentCalls, listCalls = listener.listCalls;
    rig.set (3.0f, 30.0f, true);

    writeFile (root / "Other.vmbl", treeBytes (juce::ValueTree ("Tarvolen_state")));
    writeFile (root / "Empty.vmbl", {});
    // Keeps only the first 40 bytes of a preset. The new block copies them before the temporary it
    // reads from goes away.
    writeFile (root / "Trunc.vmbl", juce::MemoryBlock (presetBytes (makeRecord ("t")).getData(), 40));
    // Opening a FIFO for reading blocks until a writer appears. The load must turn it down without
    // such an open, or the test would hang here.
    ASSERT_EQ (::mkfifo ((root / "Fifo.vmbl").getFullPathName().toRawUTF8(), 0600), 0);

    for (const char* name : {"Missing.vmbl", "Other.vmbl", "Empty.vmbl", "Trunc.vmbl", "Fifo.vmbl"})
    {
        EXPECT_FALSE (manager->loadPreset (root.getChildFile (name))) << name;
        EXPECT_EQ (rig.values(), (std::vector<float>{3.0f, 30.0f, 1.0f})) << name;
    }

    EXPECT_EQ (listener.currentCalls, currentCalls);
    EXPECT_EQ (listener.listCalls, listCalls);
    EXPECT_EQ (manager->getCurrentPreset()->id, current->id);
}

TEST_F (FileFixture, DamagedParameterPartStillLoadsTheRecord)
{
    const auto record = makeRecord ("Damaged");
    auto bytes = treeBytes (record.toValueTree());
    // The metadata tree is complete, and only what follows it is unreadable. The hex escape ends
    // before "g", which is no hex digit, so there are 1 + 7 = 8 bytes.
    bytes.append ("\x05garbage", 8);
    writeFile (root / "Damaged.vmbl", bytes);
    rig.set (5.0f, 5.0f, false);

    ASSERT_TRUE (manager->loadPreset (root / "Damaged.vmbl"));
    EXPECT_EQ (manager->getCurrentPreset()->id, record.id);
    // The record becomes the current preset, yet the parameters keep the values set just before
    // the load.
    EXPECT_EQ (rig.values(), (std::vector<float>{5.0f, 5.0f, 0.0f}));
}

TEST_F (FileFixture, LoadingFromOutsideTheFolder)
{
    const auto outside = tmp / "Downloads/Gift.vmbl";
    const auto record = makeRecord ("Gift");
    writeFile (outside, presetWithValues (record, 2.5f, 75.0f, true));

    ASSERT_TRUE (manager->loadPreset (outside));
    EXPECT_EQ (listener.listCalls, 1);
    EXPECT_EQ (rig.values(), (std::vector<float>{2.5f, 75.0f, 1.0f}));
    auto listed = manager->getPresets();
    ASSERT_EQ (listed.size(), 1u);
    EXPECT_EQ (std::get<juce::File> (listed[0].location), outside);
    // The category is the name of the folder the file was loaded from.
    EXPECT_EQ (listed[0].category, "Downloads");

    // A rescan lists what lies under the root, so the outside file drops out of the list. The
    // current preset does not depend on the list and stays.
    manager->rescanPresets();
    EXPECT_TRUE (manager->getPresets().empty());
    EXPECT_EQ (manager->getCurrentPreset()->id, record.id);
}

TEST_F (FileFixture, LoadingARecord)
{
    const auto embedded = presetWithValues (PresetManager::defaultPresetRecord(), 1.0f, 50.0f, true);
    manager->addEmbeddedPreset (embedded.getData(), embedded.getSize());

    const auto moved = makeRecord ("Moved");
    writeFile (root / "Moved.vmbl", presetWithValues (moved, 9.0f, 1.0f, false));
    const auto noId = makeRecord ("NoId", "Presets", {}, {}, juce::Uuid::null());
    writeFile (root / "NoId.vmbl", presetWithValues (noId, 4.0f, 4.0f, false));
    manager->rescanPresets();

    // Points a record at a file that does not exist, so the load can succeed only by finding a
    // listed entry with the same id.
    auto stale = [] (Preset p)
    {
        p.location = juce::File ("/nonexistent/elsewhere.vmbl");
        return p;
    };

    // The default preset's id is in the list, but its entry is embedded rather than a file. The
    // fallback by id must not accept it.
    auto defaultStale = PresetManager::defaultPresetRecord();
    defaultStale.location = juce::File();

    struct Case
    {
        const char* what;
        Preset record;
        bool loads;
        std::vector<float> values;
    };

    // In the first row the path fails, the id leads to Moved.vmbl and its 9, 1, off are applied.
    // The second row relies on the embedded preset being first in the list. A null id identifies
    // nothing, so it must not match the listed NoId entry, which has a null id too.
    const std::vector<Case> cases = {
        {"stale file, entry by id", stale (moved), true, {9.0f, 1.0f, 0.0f}},
        {"embedded location", manager->getPresets()[0], true, defaults},
        {"stale, entry is embedded", defaultStale, false, {}},
        {"null id never falls back", stale (noId), false, {}},
        {"unknown id", stale (makeRecord ("Unknown")), false, {}},
    };

    for (const auto& c : cases)
    {
        // No loading row expects these values, so an applied preset and an untouched rig can be
        // told apart.
        rig.set (0.5f, 0.5f, true);
        const int calls = listener.currentCalls;
        EXPECT_EQ (manager->loadPreset (c.record), c.loads) << c.what;

        if (c.loads)
            EXPECT_EQ (rig.values(), c.values) << c.what;
        else
        {
            EXPECT_EQ (rig.values(), (std::vector<float>{0.5f, 0.5f, 1.0f})) << c.what;
            EXPECT_EQ (listener.currentCalls, calls) << c.what;
        }
    }
}

TEST_F (FileFixture, NoChooserOpensAwayFromTheMessageThread)
{
    // Both start as true, so the false results below can come only from the two calls.
    bool saved = true, loaded = true;
    testwait::Thread other (
        [&]
        {
            saved = manager->savePreset ({}, juce::File());
            loaded = manager->loadPreset (juce::File());
        });
    // The thread writes to locals of this function, so it must have finished before they are read
    // or go out of scope.
    other.join();

    EXPECT_FALSE (saved);
    EXPECT_FALSE (loaded);
    EXPECT_FALSE (manager->getCurrentPreset().has_value());
}
