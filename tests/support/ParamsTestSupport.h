/*
 * Lets parameter tests drive a ParameterManager without a host: records describe the parameters, a
 * bare processor owns them and a second thread plays the audio side. A test passes records to
 * Harness::init, changes values through the manager and calls block(), which runs
 * processPendingChanges on that thread. Handlers that init filled in append to a HandlerLog, which
 * the test reads once block() has returned. State travels through save() and load() as bytes, and
 * a tree is serialised first so that it takes the same path.
 */
#pragma once

#include "framework/params/ParameterManager.h"
#include "framework/platform/Platform.h"
#include "framework/params/SafeValueTree.h"
#include "support/Waiting.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace params_test
{
using ParamData = quendrix::ParameterManager::ParamData;
using LinkedGroup = quendrix::ParameterManager::LinkedParameterGroup;

/** The smallest processor that can own host parameters. */
class TestProcessor : public juce::AudioProcessor
{
public:
    const juce::String getName() const override { return "params test"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    // Both state calls do nothing, because the tests save and load through the manager itself (see
    // Harness::save and load).
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

/** A long-lived thread that stands in for the host's audio thread: run() hands it a task and waits for it (a
    task that does not finish in time fails the test and ends the program, see testwait::abandon). */
class AudioThread
{
public:
    AudioThread() : worker ([this] { loop(); }) {}

    ~AudioThread()
    {
        {
            // quit changes under the mutex so that the worker cannot miss it between testing its
            // wait condition and going to sleep.
            const std::lock_guard<std::mutex> lock (mutex);
            quit = true;
        }
        wake.notify_all();
        worker.join();
    }

    // There is one task slot, so calls must come from one thread at a time, and never from inside
    // a task, which would wait for the very worker it runs on. fn must not be empty: the worker
    // takes an empty task for no task, and finished would stay false.
    void run (std::function<void()> fn)
    {
        std::unique_lock<std::mutex> lock (mutex);
        task = std::move (fn);
        finished = false;
        wake.notify_all();
        // Waiting releases the mutex, which the worker needs before it can pick up the task. The
        // predicate keeps a spurious wake-up from ending the wait early.
        if (!done.wait_for (lock, testwait::generous, [this] { return finished; }))
            testwait::abandon ("a task on the audio thread");
    }

    // Valid once a run() has returned: the worker stores its id before it first takes the mutex,
    // so that hand-over makes the value visible here. Before that it may still be 0.
    std::uintptr_t id() const { return threadId; }

private:
    void loop()
    {
        threadId = quendrix::platform::currentThreadId();
        std::unique_lock<std::mutex> lock (mutex);

        for (;;)
        {
            // The condition is tested before sleeping, so a task handed over before the worker got
            // here is not lost.
            wake.wait (lock, [this] { return quit || task != nullptr; });

            // Awake without a task means quit. A task that is still waiting when quit is set runs
            // first, and the next round ends the loop.
            if (task == nullptr)
                return;

            auto fn = std::move (task);
            // A moved-from std::function has an unspecified value, so it is cleared explicitly;
            // otherwise the wait could see the same task again.
            task = nullptr;
            fn();
            finished = true;
            done.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable wake, done;
    std::function<void()> task;
    bool finished = true;
    bool quit = false;
    std::uintptr_t threadId = 0;
    // Declared last because members are initialised in order: the thread starts running loop() at
    // once and uses all the members above.
    std::thread worker;
};

/** Every change handler call, in order. Handlers run on the audio thread while the test thread waits. */
struct HandlerLog
{
    struct Call
    {
        juce::String id;
        float value;
    };

    // Has no lock of its own: the mutex in AudioThread::run orders the handler's writes before the
    // test's reads.
    std::vector<Call> calls;

    std::function<void (float)> handlerFor (const juce::String& id)
    {
        // The handler keeps a pointer to this log, so the log must stay alive and in place for as
        // long as the handler can be called.
        return [this, id] (float v) { calls.push_back ({id, v}); };
    }

    int count (const juce::String& id) const
    {
        int n = 0;

        for (const auto& c : calls)
            n += c.id == id ? 1 : 0;

        return n;
    }

    float last (const juce::String& id) const
    {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->id == id)
                return it->value;

        // Stands for "never called"; it lies outside the ranges of the core records, and count()
        // tells the cases apart for certain.
        return -12345.0f;
    }

    void clear() { calls.clear(); }
};

/** A parameter listener that records what it was told and on which thread. */
struct RecordingListener : quendrix::ParameterManager::Listener
{
    struct Change
    {
        juce::String id;
        float value;
        std::uintptr_t thread;
    };

    struct Assignment
    {
        juce::String id;
        int index;
        float depth;
    };

    void parameterValueChanged (const juce::String& id, float value) override
    {
        // Lets several threads notify at the same time. The thread id is taken here, on the
        // notifying thread, which is what countOn() compares.
        const std::lock_guard<std::mutex> lock (mutex);
        changes.push_back ({id, value, quendrix::platform::currentThreadId()});
    }

    void lfoAssignmentChanged (const juce::String& id, int index, float depth) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        assignments.push_back ({id, index, depth});
    }

    // Reads without the lock, so call it when no notification can be under way.
    int countOn (std::uintptr_t thread) const
    {
        int n = 0;

        for (const auto& c : changes)
            n += c.thread == thread ? 1 : 0;

        return n;
    }

    std::mutex mutex;
    std::vector<Change> changes;
    std::vector<Assignment> assignments;
};

//==================================================================================================================
inline ParamData floatRecord (const juce::String& id, float start, float end, float defaultValue,
                              float interval = 0.0f, const juce::String& label = {})
{
    ParamData r;
    r.kind = ParamData::floatParam;
    r.parameterID = id;
    r.name = id;
    // The range and the default are in plain units, not normalised; an interval of 0 means no
    // snapping to steps.
    r.range = juce::NormalisableRange<float> (start, end, interval);
    r.defaultValue = defaultValue;
    r.label = label;
    return r;
}

inline ParamData boolRecord (const juce::String& id, bool defaultValue)
{
    ParamData r;
    r.kind = ParamData::boolParam;
    r.parameterID = id;
    r.name = id;
    r.defaultValue = defaultValue ? 1.0f : 0.0f;
    return r;
}

inline ParamData choiceRecord (const juce::String& id, const juce::StringArray& choices, int defaultIndex)
{
    ParamData r;
    r.kind = ParamData::choiceParam;
    r.parameterID = id;
    r.name = id;
    r.choices = choices;
    // The value is the choice's index: three choices give 0 to 2. The lower bound of 1 keeps the
    // range from collapsing to 0 to 0 when there is one choice or none.
    r.range = juce::NormalisableRange<float> (0.0f, (float)juce::jmax (1, choices.size() - 1));
    r.defaultValue = (float)defaultIndex;
    return r;
}

inline ParamData intRecord (const juce::String& id, float start, float end, float defaultValue)
{
    ParamData r;
    r.kind = ParamData::intParam;
    r.parameterID = id;
    r.name = id;
    r.range = juce::NormalisableRange<float> (start, end);
    r.defaultValue = defaultValue;
    return r;
}

inline juce::String gainText (float v, int)
{
    // Only positive values need a sign added: 3 gives "+3.0dB", 0 gives "0.0dB" and -3.5 gives
    // "-3.5dB".
    return (v > 0.0f ? "+" : "") + juce::String (v, 1) + "dB";
}

/** The processor's six core parameters, in their order. */
inline juce::Array<ParamData> coreRecords()
{
    juce::Array<ParamData> list;

    // An on/off parameter as a two-step choice, unlike the bool records below; index 1 makes "On"
    // the default.
    list.add (choiceRecord ("power", {"Off", "On"}, 1));
    list.add (boolRecord ("host_bypass", false));

    auto inputGain = floatRecord ("input_gain", -24.0f, 24.0f, 0.0f, 0.1f, "db");
    inputGain.floatToText = gainText;
    list.add (inputGain);

    auto outputGain = floatRecord ("output_gain", -24.0f, 24.0f, 0.0f, 0.1f, "db");
    outputGain.floatToText = gainText;
    list.add (outputGain);

    auto mix = floatRecord ("mix", 0.0f, 100.0f, 100.0f, 1.0f, "%");
    // Shows whole percent, so 49.6 reads "50%".
    mix.floatToText = [] (float v, int) { return juce::String (juce::roundToInt (v)) + "%"; };
    list.add (mix);

    list.add (boolRecord ("safety_limiter", true));
    return list;
}

/** The core parameters and a low and a high cut on the logarithmic 20 Hz to 20 kHz range (the low cut below
    position 0.9, the high cut above 0.1), registered with the manager as linked with a minimum gap of 0.1 in
    normalised form, as the processor links its cuts. */
inline juce::Array<ParamData> recordsWithLinkedCuts (quendrix::ParameterManager& manager)
{
    auto list = coreRecords();
    auto lo = floatRecord ("lo_cut", 20.0f, 20000.0f, 20.0f);
    // The bounds leave room for the gap at both ends: with the low cut at its highest, 0.9 (about
    // 10 kHz), the high cut still fits at 1.0, and with the high cut at its lowest, 0.1 (about 40
    // Hz), the low cut fits at 0.
    lo.range = ParamData::generateFrequencyRange (20.0f, 20000.0f, 0.0f, 0.9f);
    auto hi = floatRecord ("hi_cut", 20.0f, 20000.0f, 20000.0f);
    hi.range = ParamData::generateFrequencyRange (20.0f, 20000.0f, 0.1f, 1.0f);
    list.add (lo);
    list.add (hi);

    LinkedGroup group;
    group.firstID = "lo_cut";
    group.secondID = "hi_cut";
    group.mode = 3;
    group.domain = 1;
    group.minimumGap = 0.1f;
    // The group is registered here, before the caller hands the returned list to the manager's
    // init, the same order that ParameterRig uses.
    manager.registerLinkedGroup (group);
    return list;
}

//==================================================================================================================
/** A processor, a manager on it and a stand-in audio thread; handlers of every record log into `log`. */
struct Harness
{
    TestProcessor processor;
    quendrix::ParameterManager manager;
    // Declared after the manager, so it is destroyed first and its thread has been joined before
    // the manager goes.
    AudioThread audio;
    HandlerLog log;

    // Takes the records by value, so the caller's list stays unchanged. A record that brings its
    // own onChange keeps it, and its calls do not appear in the log.
    void init (juce::Array<ParamData> records, const juce::String& stateType = "Tarvolen_state")
    {
        for (auto& r : records)
            if (!r.onChange)
                r.onChange = log.handlerFor (r.parameterID);

        manager.init (records, processor, stateType);
    }

    /** One audio block's change delivery. */
    void block()
    {
        audio.run ([this] { manager.processPendingChanges(); });
    }

    juce::MemoryBlock save()
    {
        juce::MemoryBlock bytes;
        manager.getStateAsBinary (bytes);
        return bytes;
    }

    bool load (const juce::MemoryBlock& bytes)
    {
        return manager.setStateFromBinary (bytes.getData(), (int)bytes.getSize());
    }

    bool load (const juce::ValueTree& tree) { return load (toBytes (tree)); }

    static juce::MemoryBlock toBytes (const juce::ValueTree& tree)
    {
        juce::MemoryBlock bytes;
        juce::MemoryOutputStream out (bytes, false);
        tree.writeToStream (out);
        // The stream may grow the block beyond what was written; flushing trims it to the real
        // length before it is returned.
        out.flush();
        return bytes;
    }

    static juce::ValueTree toTree (const juce::MemoryBlock& bytes)
    {
        // Reads the bytes in place without a copy, which works because the block outlives the
        // stream.
        juce::MemoryInputStream in (bytes, false);
        return quendrix::readValueTreeSafely (in);
    }
};
} // namespace params_test
