// Everything that runs at once in a host, for a bounded time: the audio thread processing blocks, a host
// thread saving and restoring the state, the message thread moving parameters and loading and saving presets,
// and preset files appearing, changing and disappearing in the preset folder while it is scanned. Afterwards
// the plug-in must be consistent: a state that restores to itself, every parameter's last value delivered to
// the audio thread, a preset list that matches the folder, no half-written files and no threads left behind.
//
// TARVOLEN_SOAK_SECONDS sets the running time (3 seconds when unset).

#include "framework/presets/PresetManager.h"
#include "plugin/QuendrixAudioProcessor.h"
#include "framework/params/SafeValueTree.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <type_traits>
#include <vector>

namespace
{
using quendrix::PresetManager;
using Preset = PresetManager::Preset;

double soakSeconds()
{
    if (const char* text = std::getenv ("TARVOLEN_SOAK_SECONDS"))
        if (const auto seconds = std::atof (text); seconds > 0.0)
            return seconds;

    return 3.0;
}

/** The ids of the process's threads that are running now. */
std::set<juce::String> threadsInProcess()
{
    std::set<juce::String> ids;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*",
                                                            juce::File::findDirectories))
        ids.insert (entry.getFile().getFileName());
    return ids;
}

/** The threads running now that are not among those given, by name and id, for the message of a failure. */
juce::String threadsBesides (const std::set<juce::String>& earlier)
{
    juce::StringArray names;
    for (const auto& id : threadsInProcess())
        if (earlier.count (id) == 0)
            names.add (juce::File ("/proc/self/task/" + id + "/comm").loadFileAsString().trim() + " (" + id +
                       ")");
    return names.joinIntoString (", ");
}

/** The processor's own preset manager once it has one; until then the soak makes one over its parameters. */
template <typename P, typename = void> struct HasPresetManager : std::false_type
{
};

template <typename P>
struct HasPresetManager<P, std::void_t<decltype (std::declval<P&>().getPresetManager())>> : std::true_type
{
};

template <typename P> PresetManager* ownPresetManager (P& processor)
{
    if constexpr (HasPresetManager<P>::value)
    {
        auto&& manager = processor.getPresetManager();

        if constexpr (std::is_same_v<std::decay_t<decltype (manager)>, PresetManager>)
            return &manager;
        else
            return &*manager;
    }
    else
    {
        juce::ignoreUnused (processor);
        return nullptr;
    }
}

struct Random
{
    std::uint32_t state;

    std::uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }

    int below (int n) { return (int)(next() % (std::uint32_t)n); }
    float unit() { return (float)(next() % 1000001u) / 1000000.0f; }
};

/** Counts the preset listeners' calls and notes any that arrive away from the message thread. */
struct CountingListener : PresetManager::Listener
{
    void currentPresetChanged (const std::optional<Preset>&) override { note(); }
    void presetListChanged() override { note(); }

    void note()
    {
        ++calls;
        if (!juce::MessageManager::existsAndIsCurrentThread())
            ++callsOffMessageThread;
    }

    std::atomic<int> calls{0};
    std::atomic<int> callsOffMessageThread{0};
};

/** The first fault a worker thread saw; workers cannot use gtest's assertions. */
struct Faults
{
    void note (const std::string& fault)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if (first.empty())
            first = fault;
        ++count;
    }

    std::mutex mutex;
    std::string first;
    std::atomic<int> count{0};
};

/** The parameter state part of a host state blob: the bytes behind the first tree, read as one tree. */
juce::ValueTree parameterTreeOf (const juce::MemoryBlock& blob)
{
    juce::MemoryInputStream in (blob, false);
    const auto* bytes = static_cast<const juce::uint8*> (blob.getData());

    if (blob.getSize() >= 3 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0)
        in.setPosition (3);
    else if (!quendrix::readValueTreeSafely (in).isValid())
        return {};

    return quendrix::readValueTreeSafely (in);
}

/** The ids of the preset files below the folder, read the way a scan reads them. */
std::set<juce::Uuid> idsOfPresetFiles (const juce::File& folder)
{
    std::set<juce::Uuid> ids;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*.vmbl", juce::File::findFiles))
        if (const auto preset = PresetManager::readPresetFromFile (entry.getFile()))
            ids.insert (preset->id);

    return ids;
}

class ConcurrencySoak : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Threads that JUCE starts once per process (its timer thread) are running before the soak's
        // threads are noted. (A first processor's own threads may still be on their way out: threads that
        // were running before do not count at the end.)
        {
            quendrix::QuendrixAudioProcessor warmUp;
            deliverPendingMessages(); // JUCE starts its timer thread from the message loop
        }
        threadsBefore = threadsInProcess();

        processor = std::make_unique<quendrix::QuendrixAudioProcessor>();
        parameters = processor->getParameterManager();
        hostParameters = processor->getParameters();

        if (auto* own = ownPresetManager (*processor))
        {
            presets = own;
        }
        else
        {
            // Scans continually, so that files are found while they come and go.
            const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getNonexistentChildFile ("tarvolen-soak", {}, false)
                                  .getChildFile ("Presets");
            root.createDirectory();
            ownManager = std::make_unique<PresetManager> (parameters, root, ".vmbl", 10);
            presets = ownManager.get();
        }

        // Every change handler notes the value it was given (on the audio thread), to be compared at the end.
        const auto& ids = parameters->getRegisteredIds();
        lastHandled = std::make_unique<std::atomic<float>[]> ((size_t)ids.size());
        for (int i = 0; i < ids.size(); ++i)
        {
            lastHandled[(size_t)i] = std::numeric_limits<float>::quiet_NaN();
            auto& record = parameters->getParamData (ids[i]);
            record.onChange = [original = record.onChange, slot = &lastHandled[(size_t)i]] (float value)
            {
                slot->store (value);
                if (original)
                    original (value);
            };
        }

        root = presets->getRootFolder();
        ASSERT_TRUE (root.isDirectory() || root.createDirectory());
        userFolder = root.getChildFile ("User");
        userFolder.createDirectory();
        listenerGuard = presets->addListener (&listener);
    }

    void TearDown() override
    {
        listenerGuard = {};
        ownManager.reset();
        processor.reset();

        if (root.getFullPathName().contains ("tarvolen-soak"))
        {
            root.getParentDirectory().deleteRecursively();
        }
        else
        {
            // The processor's own preset folder: only what the soak wrote goes.
            root.getChildFile ("Soak").deleteRecursively();
            for (int i = 0; i < 5; ++i)
                userFolder.getChildFile ("User " + juce::String (i) + ".vmbl").deleteFile();
        }
    }

    //==============================================================================================================
    void audioThread()
    {
        Random random{0xa0d10u};
        constexpr int maxBlock = 512;
        juce::AudioBuffer<float> buffer (2, maxBlock);
        juce::MidiBuffer midi;
        std::uint64_t position = 0;

        while (!stop)
        {
            const int n = random.below (maxBlock + 1);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (ch, i, ((position + (std::uint64_t)i) / 50) % 2 == 0 ? 1.0f : -1.0f);

            position += (std::uint64_t)n;
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
            processor->processBlock (block, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    if (!std::isfinite (block.getSample (ch, i)))
                        faults.note ("a non-finite output sample");

            ++blocks;
        }
    }

    void hostThread()
    {
        Random random{0x4057u};
        std::vector<juce::MemoryBlock> saved;

        while (!stop)
        {
            juce::MemoryBlock blob;
            processor->getStateInformation (blob);
            ++stateSaves;

            // A blob taken while others change the state is still whole: one complete parameter tree.
            const auto tree = parameterTreeOf (blob);
            if (!tree.isValid() || tree.getNumChildren() < hostParameters.size())
                faults.note ("a torn state blob of " + std::to_string (blob.getSize()) + " bytes");

            if (saved.size() < 8)
                saved.push_back (blob);
            else
                saved[(size_t)random.below (8)] = blob;

            const auto& restore = saved[(size_t)random.below ((int)saved.size())];
            processor->setStateInformation (restore.getData(), (int)restore.getSize());
            ++stateRestores;
        }
    }

    /** Preset files come and go below the root folder: new ones, rewritten ones, renamed, deleted and
        damaged ones, with a scan from this thread now and then. */
    void fileThread()
    {
        Random random{0xf11e5u};
        std::vector<juce::File> written;
        int serial = 0;

        while (!stop)
        {
            const auto choice = random.below (10);

            if (choice < 4 || written.empty())
            {
                Preset record;
                record.name = "Soak " + juce::String (serial);
                record.category = "Soak";
                record.id = juce::Uuid();
                juce::MemoryBlock state;
                parameters->getStateAsBinary (state);
                const auto folder = root.getChildFile (random.below (2) == 0 ? "Soak" : "Soak/Deeper");
                folder.createDirectory();
                const auto file = folder.getChildFile ("soak-" + juce::String (serial++) + ".vmbl");
                const auto bytes = PresetManager::writePresetData (record, state);
                file.replaceWithData (bytes.getData(), bytes.getSize());
                written.push_back (file);
            }
            else if (choice < 6)
            {
                const auto index = (size_t)random.below ((int)written.size());
                written[index].deleteFile();
                written.erase (written.begin() + (long)index);
            }
            else if (choice < 7)
            {
                auto& file = written[(size_t)random.below ((int)written.size())];
                const auto moved = file.getSiblingFile ("moved-" + juce::String (serial++) + ".vmbl");
                if (file.moveFileTo (moved))
                    file = moved;
            }
            else if (choice < 8)
            {
                // Damaged: cut short, or not a preset at all.
                auto& file = written[(size_t)random.below ((int)written.size())];
                juce::MemoryBlock bytes;
                file.loadFileAsData (bytes);
                bytes.setSize (bytes.getSize() / (size_t)(2 + random.below (4)));
                file.replaceWithData (bytes.getData(), bytes.getSize());
            }
            else
            {
                presets->rescanPresets();
                ++scans;
            }

            std::this_thread::yield();
        }
    }

    /** The message thread: parameter gestures, preset loads from the list and user preset saves, and the
        delivery of posted messages. */
    void messageThreadFor (double seconds)
    {
        Random random{0x3e55a6eu};
        const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
        int saves = 0;

        while (juce::Time::getMillisecondCounterHiRes() < end)
        {
            const auto choice = random.below (10);

            if (choice < 6)
            {
                auto* parameter = hostParameters[random.below (hostParameters.size())];
                parameter->beginChangeGesture();
                parameter->setValueNotifyingHost (random.unit());
                parameter->endChangeGesture();
                ++parameterMoves;
            }
            else if (choice < 8)
            {
                const auto list = presets->getPresets();

                if (!list.empty())
                {
                    presets->loadPreset (list[(size_t)random.below ((int)list.size())]);
                    ++presetLoads;
                }
            }
            else if (choice < 9)
            {
                Preset record;
                record.name = "User " + juce::String (saves % 5);
                record.category = "User";
                record.id = juce::Uuid();
                presets->savePreset (record, userFolder.getChildFile (record.name + ".vmbl"));
                ++saves;
                ++presetSaves;
            }
            else
            {
                for (int i = 0; i < 8 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
                {
                }
            }
        }
    }

    void deliverPendingMessages()
    {
        for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
        {
        }
    }

    //==============================================================================================================
    std::set<juce::String> threadsBefore;
    std::unique_ptr<quendrix::QuendrixAudioProcessor> processor;
    quendrix::ParameterManager* parameters = nullptr;
    juce::Array<juce::AudioProcessorParameter*> hostParameters;
    std::unique_ptr<PresetManager> ownManager;
    PresetManager* presets = nullptr;
    juce::File root, userFolder;
    CountingListener listener;
    juce::ErasedScopeGuard listenerGuard;

    std::unique_ptr<std::atomic<float>[]> lastHandled;
    std::atomic<bool> stop{false};
    Faults faults;
    std::atomic<long> blocks{0}, stateSaves{0}, stateRestores{0}, scans{0};
    long parameterMoves = 0, presetLoads = 0, presetSaves = 0;
};
} // namespace

TEST_F (ConcurrencySoak, AudioHostMessageAndFileThreadsTogetherLeaveAConsistentPlugin)
{
    processor->prepareToPlay (48000.0, 512);

    testwait::Thread audio ([this] { audioThread(); });
    testwait::Thread host ([this] { hostThread(); });
    testwait::Thread files ([this] { fileThread(); });

    messageThreadFor (soakSeconds());

    stop = true;
    audio.join ("the audio thread");
    host.join ("the host thread");
    files.join ("the file thread");
    deliverPendingMessages();

    EXPECT_EQ (faults.count.load(), 0) << faults.first;
    EXPECT_GT (blocks.load(), 0);
    EXPECT_GT (stateSaves.load(), 0);
    EXPECT_GT (parameterMoves, 0);
    EXPECT_GT (presetLoads + presetSaves, 0);
    EXPECT_EQ (listener.callsOffMessageThread.load(), 0);

    // Every parameter holds a value within its range.
    for (auto* parameter : hostParameters)
    {
        const auto value = parameter->getValue();
        EXPECT_TRUE (std::isfinite (value) && value >= 0.0f && value <= 1.0f) << parameter->getName (64);
    }

    // With everything quiet, one more block delivers what is still queued; then every parameter's change
    // handler has been given the parameter's value: no change was lost on the way to the audio thread.
    testwait::Thread lastBlock (
        [this]
        {
            juce::AudioBuffer<float> buffer (2, 64);
            buffer.clear();
            juce::MidiBuffer midi;
            processor->processBlock (buffer, midi);
        });
    lastBlock.join ("the last block");

    const auto& ids = parameters->getRegisteredIds();
    for (int i = 0; i < ids.size(); ++i)
        if (parameters->getParamData (ids[i]).onChange)
            EXPECT_EQ (lastHandled[(size_t)i].load(), parameters->getParameterValue (ids[i]))
                << ids[i] << ": the last change did not reach the audio thread";

    // The state restores to exactly itself.
    juce::MemoryBlock saved, again;
    processor->getStateInformation (saved);
    processor->setStateInformation (saved.getData(), (int)saved.getSize());
    processor->getStateInformation (again);
    EXPECT_TRUE (saved == again) << "a state of " << saved.getSize() << " bytes restored as one of "
                                 << again.getSize();

    // A scan of the quiet folder lists exactly its readable presets (and the presets held in memory).
    presets->rescanPresets();
    deliverPendingMessages();
    std::set<juce::Uuid> listed, inMemory;
    for (const auto& preset : presets->getPresets())
        (preset.isEmbedded() ? inMemory : listed).insert (preset.id);
    EXPECT_TRUE (listed == idsOfPresetFiles (root)) << listed.size() << " listed";

    // No save left a temporary file behind.
    for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFiles))
        EXPECT_TRUE (entry.getFile().hasFileExtension ("vmbl")) << entry.getFile().getFullPathName();

    std::cout << "[ soak     ] " << soakSeconds() << " s: " << blocks.load() << " blocks, "
              << stateSaves.load() << " state saves, " << stateRestores.load() << " restores, "
              << parameterMoves << " parameter moves, " << presetLoads << " preset loads, " << presetSaves
              << " saves, " << scans.load() << " scans, " << listener.calls.load() << " listener calls\n";

    // Nothing of the plug-in keeps running once it is gone: every thread started since the soak's set-up
    // ends (a stopped thread leaves the process's list a moment after it has been joined).
    listenerGuard = {};
    ownManager.reset();
    processor.reset();
    const auto noneLeft = [this]
    {
        const auto now = threadsInProcess();
        return std::includes (threadsBefore.begin(), threadsBefore.end(), now.begin(), now.end());
    };
    EXPECT_TRUE (testwait::until (noneLeft)) << "threads left running: " << threadsBesides (threadsBefore);
}
