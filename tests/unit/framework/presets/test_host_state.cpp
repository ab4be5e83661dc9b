/*
 * Tests that a host's saved state carries the current preset and the live parameters from one
 * instance to another. A test usually fills a source, saves its blob, restores it into an instance
 * with another preset folder, and compares parameter values, current preset and listener calls. A
 * blob is the preset's metadata tree followed by the parameter state, so the metadata's byte count
 * marks where the second part starts. Two tests restore on a second thread, which they join before
 * looking at the result.
 */
#include "PresetTestHelpers.h"
#include "support/Waiting.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

using namespace presettest;

namespace
{
/** What the processor holds for host state: parameters and a preset manager on an empty preset root. */
struct Instance
{
    explicit Instance (const juce::File& root)
        : presets (std::make_unique<PresetManager> (&rig.manager, root, ".vmbl", quietInterval))
    {
        guard = presets->addListener (&listener);
    }

    ~Instance()
    {
        // The guard came from addListener on this manager, so it has to run its function while the
        // manager still exists.
        guard.reset();
        presets.reset();
    }

    juce::MemoryBlock save()
    {
        // appendHostState adds to the block it gets, so it starts from an empty one to hold just
        // this state.
        juce::MemoryBlock blob;
        presets->appendHostState (blob);
        return blob;
    }

    // The preset manager keeps a pointer to this rig's manager, so the rig must stay declared
    // before it.
    ParameterRig rig;
    std::unique_ptr<PresetManager> presets;
    RecordingListener listener;
    juce::ErasedScopeGuard guard;
};

struct HostStateFixture : ::testing::Test
{
    TempFolder tmp;
    // Built from tmp, so it must stay declared after it.
    juce::File root = tmp / "Presets";
};

size_t metadataSize (const Preset& p)
{
    return treeBytes (p.toValueTree()).getSize();
}
} // namespace

TEST_F (HostStateFixture, NoCurrentPresetWritesTheEmptyTreeAndStillRestoresParameters)
{
    Instance source (root);
    source.rig.set (7.5f, 33.0f, false);

    juce::MemoryBlock presetPart;
    source.presets->getState (presetPart);
    // JUCE writes an empty tree as three zero bytes: the end of an empty type name, a property
    // count of 0 and a child count of 0.
    EXPECT_EQ (presetPart, juce::MemoryBlock (3, true));

    const auto blob = source.save();
    ASSERT_GT (blob.getSize(), 3u);
    EXPECT_EQ (juce::MemoryBlock (blob.getData(), 3), juce::MemoryBlock (3, true));

    Instance restored (root);
    // Makes a preset current first, so the empty result below shows that the restore cleared it
    // and not that there was never one.
    const auto embedded =
        PresetManager::writePresetData (PresetManager::defaultPresetRecord(), restored.rig.state());
    ASSERT_TRUE (restored.presets->loadPresetFromData (embedded.getData(), embedded.getSize()));
    // Taken after the load, so that only the restore's own call is counted.
    const int calls = restored.listener.currentCalls;

    restored.presets->restoreHostState (blob.getData(), (int)blob.getSize());
    EXPECT_EQ (restored.rig.values(), (std::vector<float>{7.5f, 33.0f, 0.0f}));
    EXPECT_FALSE (restored.presets->getCurrentPreset().has_value());
    // Checked without pumping messages, so on this thread the listener must be called before
    // restoreHostState returns.
    EXPECT_EQ (restored.listener.currentCalls, calls + 1);
    EXPECT_FALSE (restored.listener.last.has_value());
}

TEST_F (HostStateFixture, CurrentPresetTravelsAndIsNotAddedToTheList)
{
    Instance source (root);
    source.rig.set (2.0f, 80.0f, true);
    const auto record = makeRecord ("Stored", "User", {"a"}, "me");
    ASSERT_TRUE (source.presets->savePreset (record, root / "User/Stored.vmbl"));
    source.rig.set (3.0f, 81.0f, false); // changed after the save: the blob carries the live values

    const auto blob = source.save();
    EXPECT_EQ (juce::MemoryBlock (blob.getData(), metadataSize (*source.presets->getCurrentPreset())),
               treeBytes (source.presets->getCurrentPreset()->toValueTree()));

    // This folder never held Stored.vmbl, so the restored record can come only from the blob.
    TempFolder otherMachine;
    Instance restored (otherMachine / "Presets");
    restored.presets->restoreHostState (blob.getData(), (int)blob.getSize());

    EXPECT_EQ (restored.rig.values(), (std::vector<float>{3.0f, 81.0f, 0.0f}));
    const auto current = restored.presets->getCurrentPreset();
    ASSERT_TRUE (current.has_value());
    EXPECT_EQ (current->id, record.id);
    EXPECT_EQ (current->name, "Stored");
    EXPECT_EQ (current->tags, juce::StringArray{"a"});
    EXPECT_TRUE (restored.presets->getPresets().empty());
    ASSERT_TRUE (restored.listener.last.has_value());
    EXPECT_EQ (restored.listener.last->id, record.id);
}

TEST_F (HostStateFixture, ABlobWithAPresetIsAPresetFile)
{
    Instance source (root);
    source.rig.set (6.0f, 6.0f, true);
    // Saved outside root, so a scan of root can find only the two files written from blobs.
    ASSERT_TRUE (source.presets->savePreset (makeRecord ("Origin"), tmp / "Elsewhere/Origin.vmbl"));
    writeFile (root / "FromHost.vmbl", source.save());

    // With no preset current, the blob begins with the empty tree and is not a preset.
    Instance empty (tmp / "Unused");
    writeFile (root / "NoPreset.vmbl", empty.save());

    // Created after both files are written: the rescan interval is long, so the list has to come
    // from what is there at construction.
    Instance reader (root);
    const auto listed = reader.presets->getPresets();
    ASSERT_EQ (names (listed), std::vector<juce::String>{"FromHost"});
    ASSERT_TRUE (reader.presets->loadPreset (listed[0]));
    EXPECT_EQ (reader.rig.values(), (std::vector<float>{6.0f, 6.0f, 1.0f}));
}

TEST_F (HostStateFixture, BadBlobsNeitherCrashNorChangeParameters)
{
    Instance source (root);
    source.rig.set (4.0f, 44.0f, false);
    ASSERT_TRUE (source.presets->savePreset (makeRecord ("Good"), root / "Good.vmbl"));
    const auto good = source.save();
    const auto goodMetadata = metadataSize (*source.presets->getCurrentPreset());

    // The metadata stays readable and only the parameter part is spoilt, so a good preset record
    // alone must not cause parameters to change.
    auto overwritten = good;
    for (size_t i = goodMetadata; i < overwritten.getSize(); ++i)
        overwritten[i] = (char)0xff;

    // Valid metadata and the right state type, then a count of 2147483632 properties with no data
    // behind it. Reading must stop at the end of the data and not believe the count.
    juce::MemoryBlock hugeCount;
    {
        // The stream trims the block to the bytes written when it is destroyed, so this scope must
        // end before the block is copied into a case.
        juce::MemoryOutputStream out (hugeCount, false);
        out.write (good.getData(), goodMetadata);
        out.writeString ("Tarvolen_state");
        out.writeCompressedInt (0x7ffffff0);
    }

    juce::MemoryBlock random (4096);
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    juce::Random rng (1234);
    rng.fillBitsRandomly (random.getData(), random.getSize());

    struct Case
    {
        const char* what;
        juce::MemoryBlock blob;
        bool nullData;
        std::optional<int> size; // nothing: the blob's size
    };

    // The zero and negative sizes come with good bytes, so the size alone has to stop the restore.
    // Three zero bytes are a proper start for a state without a preset, but no parameters follow,
    // so the values must stay.
    const std::vector<Case> cases = {
        {"null data", {}, true, 100},
        {"zero size", good, false, 0},
        {"negative size", good, false, -5},
        {"one byte", juce::MemoryBlock (1, true), false, std::nullopt},
        {"empty tree only", juce::MemoryBlock (3, true), false, std::nullopt},
        {"metadata only", juce::MemoryBlock (good.getData(), goodMetadata), false, std::nullopt},
        {"truncated in the metadata", juce::MemoryBlock (good.getData(), goodMetadata / 2), false,
         std::nullopt},
        {"truncated in the parameters", juce::MemoryBlock (good.getData(), good.getSize() - 9), false,
         std::nullopt},
        {"parameter bytes overwritten", overwritten, false, std::nullopt},
        {"crafted property count", hugeCount, false, std::nullopt},
        {"random bytes", random, false, std::nullopt},
    };

    for (const auto& c : cases)
    {
        Instance target (tmp / "Target");
        // All three values differ from the source's 4, 44 and off, so even one parameter applied
        // from a bad blob would show below.
        target.rig.set (9.0f, 1.0f, true);
        const int size = c.size.value_or ((int)c.blob.getSize());

        target.presets->restoreHostState (c.nullData ? nullptr : c.blob.getData(), size);

        EXPECT_EQ (target.rig.values(), (std::vector<float>{9.0f, 1.0f, 1.0f})) << c.what;

        // The state still saves and restores afterwards.
        target.rig.set (5.0f, 5.0f, false);
        const auto after = target.save();
        // A third instance reads the new blob, so the values must have gone through the saved
        // bytes and not just stayed in the target.
        Instance check (tmp / "Check");
        check.presets->restoreHostState (after.getData(), (int)after.getSize());
        EXPECT_EQ (check.rig.values(), (std::vector<float>{5.0f, 5.0f, 0.0f})) << c.what;
    }
}

TEST_F (HostStateFixture, RestoreOnAHostThreadTellsListenersOnTheMessageThread)
{
    Instance source (root);
    ASSERT_TRUE (source.presets->savePreset (makeRecord ("Threaded"), root / "Threaded.vmbl"));
    const auto blob = source.save();

    Instance target (tmp / "Target");
    testwait::Thread host ([&] { target.presets->restoreHostState (blob.getData(), (int)blob.getSize()); });
    host.join();

    // The restore is over, yet no messages have been delivered here since, so the listener has
    // heard nothing. The current preset is already the new one: it changes on the calling thread
    // and only the notice is passed on.
    EXPECT_EQ (target.listener.currentCalls, 0);
    EXPECT_EQ (target.presets->getCurrentPreset()->name, "Threaded");
    // Delivers the posted notice; the listener's thread flag means something only after this call
    // has been counted.
    ASSERT_TRUE (pumpUntil ([&] { return target.listener.currentCalls == 1; }));
    EXPECT_TRUE (target.listener.onMessageThread);
    EXPECT_EQ (target.listener.last->name, "Threaded");
}

TEST_F (HostStateFixture, DefaultPresetIsMadeFromTheDefaultsAndStartsTheState)
{
    // The build-time generator: a parameter manager right after registration.
    ParameterRig generator;
    // A property of the state that is not one of the three parameters; the check further down
    // expects the default preset to leave it out.
    generator.manager.getValueTreeState().state.setProperty ("scale_fac_id", 1.5, nullptr);
    const auto data = PresetManager::writeDefaultPresetData (generator.manager);

    const auto metadata = treeBytes (PresetManager::defaultPresetRecord().toValueTree());
    ASSERT_EQ (metadata.getSize(), 153u);
    ASSERT_GT (data.getSize(), metadata.getSize());
    EXPECT_EQ (juce::MemoryBlock (data.getData(), metadata.getSize()), metadata);

    juce::MemoryInputStream in (data, false);
    // The parameter state begins right after the metadata. Reading it must use up the stream, so
    // extra bytes at the end would fail the test.
    in.setPosition ((juce::int64)metadata.getSize());
    const auto state = juce::ValueTree::readFromStream (in);
    EXPECT_EQ (state.getType().toString(), "Tarvoln_state");
    EXPECT_FALSE (state.hasProperty ("scale_fac_id"));
    EXPECT_TRUE (in.isExhausted());

    // Start-up as the processor does it: scan, register the default preset, set the user folder, load it.
    Instance fresh (root);
    // Moves the values away from the defaults, so the load has to bring back 1, 50 and on itself.
    fresh.rig.set (9.0f, 9.0f, false);
    fresh.presets->addEmbeddedPreset (data.getData(), data.getSize());
    fresh.presets->setUserFolder (root / "User");
    ASSERT_TRUE (fresh.presets->loadPresetFromData (data.getData(), data.getSize()));

    EXPECT_EQ (fresh.rig.values(), (std::vector<float>{1.0f, 50.0f, 1.0f}));
    EXPECT_EQ (fresh.presets->getCurrentPreset()->id, PresetManager::defaultPresetId());

    const auto blob = fresh.save();
    EXPECT_EQ (juce::MemoryBlock (blob.getData(), metadata.getSize()), metadata);
}

TEST_F (HostStateFixture, AHostRestoreAndAPresetLoadAtOnceLeaveOneOfThemWhole)
{
    // Two presets, each with parameters of its own: "Hosted" travels in a host state, "Picked" is a file.
    Instance source (root);
    source.rig.set (2.0f, 20.0f, false);
    ASSERT_TRUE (source.presets->savePreset (makeRecord ("Hosted"), root / "Hosted.vmbl"));
    // Taken while "Hosted" is current with 2, 20 and off; the changes to the rig after this do not
    // reach the blob.
    const auto hostState = source.save();
    source.rig.set (8.0f, 80.0f, true);
    ASSERT_TRUE (source.presets->savePreset (makeRecord ("Picked"), root / "Picked.vmbl"));

    Instance target (tmp / "Target");

    // The message thread loads "Picked"; between its parameters and its becoming current, the host restores
    // its state on a thread of its own (given up to two seconds to do it all).
    std::optional<testwait::Thread> host;
    std::mutex mutex;
    std::condition_variable cv;
    bool restored = false;
    bool inBetween = true;
    target.presets->onParametersApplied = [&]
    {
        // Lets only the first call through. If the hook is called again, for instance during the
        // host's restore, it must not start a second thread or wait for itself.
        if (!std::exchange (inBetween, false))
            return;

        host.emplace (
            [&]
            {
                target.presets->restoreHostState (hostState.getData(), (int)hostState.getSize());
                // Locked only after the restore, and the flag is set under the lock so that the
                // waiting thread cannot miss it.
                const std::lock_guard<std::mutex> lock (mutex);
                restored = true;
                cv.notify_all();
            });
        std::unique_lock<std::mutex> lock (mutex);
        // The limit matters: if the restore has to wait for this load to finish, waiting without
        // end would block both threads. After two seconds the load goes on and the restore comes
        // second.
        cv.wait_for (lock, std::chrono::seconds (2), [&] { return restored; });
    };

    ASSERT_TRUE (target.presets->loadPreset (root / "Picked.vmbl"));
    ASSERT_TRUE (host.has_value());
    // The wait may have timed out with the restore still running, so the thread must end before
    // the hook is cleared and the result is read.
    host->join ("the host's restore");
    target.presets->onParametersApplied = nullptr;

    // Whichever came last is current, with its own parameters, and the next save holds that pair.
    const auto current = target.presets->getCurrentPreset();
    ASSERT_TRUE (current.has_value());
    // Either winner is accepted, but its name picks the values: "Hosted" needs 2, 20 and 0. A mix
    // such as "Hosted" with 8, 80 and 1 fails.
    const auto expected = current->name == "Hosted" ? std::vector<float>{2.0f, 20.0f, 0.0f}
                                                    : std::vector<float>{8.0f, 80.0f, 1.0f};
    EXPECT_EQ (target.rig.values(), expected) << current->name;

    const auto saved = target.save();
    Instance check (tmp / "Check");
    check.presets->restoreHostState (saved.getData(), (int)saved.getSize());
    ASSERT_TRUE (check.presets->getCurrentPreset().has_value());
    EXPECT_EQ (check.presets->getCurrentPreset()->name, current->name);
    EXPECT_EQ (check.rig.values(), expected);
}
