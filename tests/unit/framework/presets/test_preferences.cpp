#include "PresetTestHelpers.h"

#include "framework/presets/Preferences.h"

#include <utility>

using namespace presettest;

namespace
{
const juce::Identifier prefsType ("test_prefs");

juce::ValueTree readFileTree (const juce::File& file)
{
    juce::FileInputStream in (file);
    return juce::ValueTree::readFromStream (in);
}

struct PreferencesFixture : ::testing::Test
{
    TempFolder tmp;
    juce::File file = tmp / "settings/prefs.bin";
};

juce::MemoryBlock prefsBytes (const juce::var& value)
{
    juce::ValueTree tree (prefsType);
    tree.setProperty ("value", value, nullptr);
    return treeBytes (tree);
}

/** Moves the file's time away from the one the store last saw, as another process's write would. */
void touchFromElsewhere (const juce::File& file, double secondsAhead = 5.0)
{
    file.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (secondsAhead));
}

/** Replaces the file in one step, as another process's store does (a sibling is written and then takes the
    file's place), with a time away from the one the store last saw. */
void replaceFromElsewhere (const juce::File& file, const juce::MemoryBlock& bytes)
{
    const auto sibling = file.getSiblingFile ("from-elsewhere.tmp");
    writeFile (sibling, bytes);
    touchFromElsewhere (sibling);
    ASSERT_TRUE (sibling.replaceFileIn (file));
}
} // namespace

TEST_F (PreferencesFixture, CreatesTheFileAndSavesEveryChangeAtOnce)
{
    quendrix::Preferences prefs (file, prefsType, false);

    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (readFileTree (file).isEquivalentTo (juce::ValueTree (prefsType)));

    prefs.getTree().setProperty ("volume", 3, nullptr);
    EXPECT_EQ ((int)readFileTree (file)["volume"], 3);

    prefs.getTree().appendChild (juce::ValueTree ("child"), nullptr);
    EXPECT_EQ (readFileTree (file).getNumChildren(), 1);

    // Nothing but the file is left in its folder.
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (PreferencesFixture, ReloadTakesOnlyACompleteTreeOfItsType)
{
    writeFile (file, prefsBytes ("original"));
    quendrix::Preferences prefs (file, prefsType, false);
    ASSERT_EQ (prefs.getTree()["value"].toString(), "original");

    auto trailing = prefsBytes ("trailing");
    trailing.append ("xx", 2);
    const auto good = prefsBytes ("good");

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        bool taken;
    };

    const Case cases[] = {
        {"another type", treeBytes (juce::ValueTree ("other")), false},
        {"truncated", juce::MemoryBlock (good.getData(), good.getSize() - 3), false},
        {"trailing bytes", trailing, false},
        {"empty", juce::MemoryBlock(), false},
        {"garbage", juce::MemoryBlock ("\xff\xfe garbage", 10), false},
        {"valid", good, true},
    };

    for (const auto& c : cases)
    {
        const auto before = prefs.getTree()["value"].toString();
        writeFile (file, c.bytes);
        EXPECT_EQ (prefs.reload(), c.taken) << c.what;
        EXPECT_EQ (prefs.getTree()["value"].toString(), c.taken ? "good" : before) << c.what;
    }

    // The store keeps listening to the tree it took over.
    prefs.getTree().setProperty ("value", "changed", nullptr);
    EXPECT_EQ (readFileTree (file)["value"].toString(), "changed");
}

TEST_F (PreferencesFixture, UnwritableLocationsFailCleanly)
{
    const auto folderInTheWay = tmp / "folder";
    folderInTheWay.createDirectory();

    for (const auto& location : {juce::File(), folderInTheWay})
    {
        quendrix::Preferences prefs (location, prefsType, false);
        EXPECT_FALSE (prefs.save());
        EXPECT_FALSE (prefs.reload());
        prefs.getTree().setProperty ("x", 1, nullptr); // saving fails quietly
    }

    EXPECT_TRUE (folderInTheWay.isDirectory());
}

TEST_F (PreferencesFixture, AWriteFromElsewhereWhileTheFileIsReadIsReadNextTime)
{
    // The store looks at the file's time (by hand here, as its thread does twice a second). Another process
    // writes the file again while the store is reading its last write: the next look takes that one up too.
    quendrix::Preferences prefs (file, prefsType, false);
    writeFile (file, prefsBytes ("first"));
    touchFromElsewhere (file);

    struct WriteDuringTheRead : juce::ValueTree::Listener
    {
        explicit WriteDuringTheRead (const juce::File& f) : target (f) {}

        // The store's tree takes on what was read.
        void valueTreeRedirected (juce::ValueTree&) override
        {
            if (std::exchange (written, true))
                return;
            writeFile (target, prefsBytes ("second"));
            touchFromElsewhere (target, 10.0);
        }

        juce::File target;
        bool written = false;
    } secondWrite (file);
    prefs.getTree().addListener (&secondWrite);

    prefs.useTimeSlice();
    EXPECT_TRUE (secondWrite.written);
    EXPECT_EQ (prefs.getTree()["value"].toString(), "first");

    prefs.useTimeSlice();
    EXPECT_EQ (prefs.getTree()["value"].toString(), "second");
    prefs.getTree().removeListener (&secondWrite);
}

TEST_F (PreferencesFixture, BackgroundThreadSavesAndFollowsTheFile)
{
    quendrix::Preferences prefs (file, prefsType, true);

    {
        const juce::ScopedWriteLock sl (prefs.getLock());
        prefs.getTree().setProperty ("deferred", 7, nullptr);
    }

    ASSERT_TRUE (pumpUntil ([&] { return (int)readFileTree (file)["deferred"] == 7; }));

    // Another process replaces the file. (Deleted first and then written, the file would be missing for a
    // moment, and a store that finds it missing writes its own tree back.)
    replaceFromElsewhere (file, prefsBytes ("from elsewhere"));

    ASSERT_TRUE (pumpUntil (
        [&]
        {
            const juce::ScopedReadLock sl (prefs.getLock());
            return prefs.getTree()["value"].toString() == "from elsewhere";
        }));
}
