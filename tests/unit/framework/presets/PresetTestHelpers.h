/*
 * Gives preset tests a rig of three real parameters, a listener that records its calls, and
 * builders that turn preset records into bytes and files. A test sets values on one rig, saves
 * them through a PresetManager, and compares the rounded values of a rig after loading. The data
 * folder scope changes variables of the whole process, so such scopes must nest and not overlap.
 */
#pragma once

#include "framework/params/ParameterManager.h"
#include "framework/presets/PresetManager.h"
#include "support/ParamsTestSupport.h"
#include "support/TempFolder.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace presettest
{
using quendrix::PresetManager;
using Preset = PresetManager::Preset;
using PresetField = PresetManager::PresetField;

using testwait::deliverPostedMessages;
using testwait::pumpUntil;

using testfiles::TempFolder;

inline juce::File operator/ (const juce::File& folder, const char* relative)
{
    return folder.getChildFile (relative);
}

/** Points XDG_DATA_HOME (and HOME) somewhere else for the scope, restoring both after. An empty text unsets.
 */
struct ScopedDataHome
{
    // Without a home argument HOME keeps its value, while an empty text unsets it. Both old values
    // are saved before either variable changes, so the destructor can restore both without knowing
    // which were touched.
    ScopedDataHome (const std::string& xdg, const std::optional<std::string>& home = std::nullopt)
    {
        save ("XDG_DATA_HOME", oldXdg);
        save ("HOME", oldHome);
        set ("XDG_DATA_HOME", xdg);
        if (home)
            set ("HOME", *home);
    }

    ~ScopedDataHome()
    {
        restore ("XDG_DATA_HOME", oldXdg);
        restore ("HOME", oldHome);
    }

private:
    static void save (const char* name, std::optional<std::string>& slot)
    {
        if (const char* v = std::getenv (name))
            slot = v;
    }

    static void set (const char* name, const std::string& value)
    {
        if (value.empty())
            ::unsetenv (name);
        else
            ::setenv (name, value.c_str(), 1);
    }

    static void restore (const char* name, const std::optional<std::string>& slot)
    {
        // A variable that was set but empty comes back as set and empty, which set() could not do
        // because it treats an empty text as unset.
        if (slot)
            ::setenv (name, slot->c_str(), 1);
        else
            ::unsetenv (name);
    }

    std::optional<std::string> oldXdg, oldHome;
};

using params_test::TestProcessor;

/** A parameter manager with three parameters: "gain" (0..10, default 1), "mix" (0..100, default 50) and
   "power" (a switch, default on). */
struct ParameterRig
{
    ParameterRig()
    {
        juce::Array<quendrix::ParameterManager::ParamData> records;

        auto add = [&records] (const char* id, float start, float end, float def, bool isBool)
        {
            quendrix::ParameterManager::ParamData r;
            r.kind = isBool ? quendrix::ParameterManager::ParamData::boolParam
                            : quendrix::ParameterManager::ParamData::floatParam;
            r.parameterID = id;
            r.name = id;
            // The step of 1 lets a switch hold just 0 or 1; a step of 0 leaves the other ranges
            // continuous.
            r.range = juce::NormalisableRange<float> (start, end, isBool ? 1.0f : 0.0f);
            r.defaultValue = def;
            records.add (r);
        };

        add ("gain", 0.0f, 10.0f, 1.0f, false);
        add ("mix", 0.0f, 100.0f, 50.0f, false);
        add ("power", 0.0f, 1.0f, 1.0f, true);
        // presetBytes uses the same state type name, so a change here has to be made there too.
        manager.init (records, processor, "Tarvolen_state");
    }

    // Takes plain values in each parameter's own range, not normalised ones.
    void set (float gain, float mix, bool power)
    {
        manager.setParameterValue ("gain", gain);
        manager.setParameterValue ("mix", mix);
        manager.setParameterValue ("power", power ? 1.0f : 0.0f);
    }

    /** The three values, rounded to a thousandth (the host parameters store normalised floats). */
    std::vector<float> values() const
    {
        std::vector<float> result;
        // The order is gain, mix, power, and tests compare against literals in that order. If 33
        // comes back as 32.999998, it becomes about 32999.998, rounds to 33000 and ends as 33.
        for (const char* id : {"gain", "mix", "power"})
            result.push_back (std::round (manager.getParameterValue (id) * 1000.0f) / 1000.0f);
        return result;
    }

    // Holds the parameters alone; a caller wanting a whole preset puts metadata in front with
    // writePresetData.
    juce::MemoryBlock state()
    {
        juce::MemoryBlock block;
        manager.getStateAsBinary (block);
        return block;
    }

    // Declared before the manager, which is given it in init, so it is built first and destroyed
    // last.
    TestProcessor processor;
    quendrix::ParameterManager manager;
};

/** Counts listener calls and records the thread and the last current preset. */
struct RecordingListener : PresetManager::Listener
{
    void currentPresetChanged (const std::optional<Preset>& preset) override
    {
        ++currentCalls;
        // Empty both before the first call and after a call that reports no current preset, so
        // check currentCalls to tell them apart.
        last = preset;
        // One call on another thread turns the flag false for good. It starts true, so it proves
        // something only once a call has been counted.
        onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
    }

    void presetListChanged() override
    {
        ++listCalls;
        onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
    }

    int currentCalls = 0;
    int listCalls = 0;
    bool onMessageThread = true;
    std::optional<Preset> last;
};

// Without an id each call makes a new random one, so two records with equal names are still
// different presets.
inline Preset makeRecord (const juce::String& name, const juce::String& category = "Cat",
                          juce::StringArray tags = {}, const juce::String& creator = {},
                          juce::Uuid id = juce::Uuid())
{
    Preset p;
    p.name = name;
    p.category = category;
    p.tags = std::move (tags);
    p.creator = creator;
    p.id = id;
    return p;
}

// Tests compare these bytes with the start of a saved blob and use their size to find where its
// parameters begin.
inline juce::MemoryBlock treeBytes (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    tree.writeToStream (out);
    return block;
}

/** Preset file bytes with an arbitrary (small) parameter state tree after the metadata. */
inline juce::MemoryBlock presetBytes (const Preset& p)
{
    juce::ValueTree state ("Tarvolen_state");
    return PresetManager::writePresetData (p, state);
}

inline void writeFile (const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.getParentDirectory().createDirectory();
    // The old file goes first because create() accepts an existing file and would leave its old
    // bytes in place when an empty one is wanted. A failed ASSERT below leaves this helper only,
    // and the calling test runs on.
    file.deleteFile();

    // (replaceWithData deletes the file instead of writing zero bytes)
    if (bytes.isEmpty())
        ASSERT_TRUE (file.create());
    else
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
}

/** The list entries by name, for readable comparisons. */
inline std::vector<juce::String> names (const std::vector<Preset>& presets)
{
    std::vector<juce::String> result;
    for (const auto& p : presets)
        result.push_back (p.name);
    return result;
}

/** A long rescan interval, so the watcher stays out of the way of tests that scan by hand. */
constexpr int quietInterval = 3600 * 1000;
} // namespace presettest

namespace juce
{
// GoogleTest finds these printers by the argument's namespace, so they have to be in juce to give
// readable failure messages.
inline void PrintTo (const String& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo (const Uuid& u, std::ostream* os)
{
    *os << u.toString().toStdString();
}
} // namespace juce
