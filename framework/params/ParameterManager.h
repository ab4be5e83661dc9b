#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace quendrix
{
/** A relaxed atomic that can be copied like the plain value it holds: copying loads the source and stores the
    result. Reads and writes are single whole-value accesses, so a value shared between the message thread and
   the audio thread is never seen half written. */
template <typename T> class CopyableAtomic
{
public:
    CopyableAtomic() noexcept : value (T{}) {}
    CopyableAtomic (T initial) noexcept : value (initial) {}
    CopyableAtomic (const CopyableAtomic& other) noexcept : value (other.load()) {}

    CopyableAtomic& operator= (const CopyableAtomic& other) noexcept
    {
        store (other.load());
        return *this;
    }

    CopyableAtomic& operator= (T newValue) noexcept
    {
        store (newValue);
        return *this;
    }

    operator T() const noexcept { return load(); }

    T load() const noexcept { return value.load (std::memory_order_relaxed); }
    void store (T newValue) noexcept { value.store (newValue, std::memory_order_relaxed); }
    T exchange (T newValue) noexcept { return value.exchange (newValue, std::memory_order_relaxed); }

private:
    std::atomic<T> value;
};

/** The plug-in's parameter registry. It builds the host parameters and their value-tree state from a list of
    definition records, keeps a copy of every record, one listener group per parameter ID, the hidden values
   and the modulation assignments, delivers changes to the audio thread through two ID queues, reads and
   writes the parameter state tree, and keeps linked parameter groups. */
class ParameterManager : public juce::AudioProcessorValueTreeState::Listener,
                         public juce::AsyncUpdater,
                         public juce::ValueTree::Listener
{
public:
    //==============================================================================================================
    class DefaultConversionBinding;

    /** The definition of one parameter. A plain value type, copied by value everywhere.

        The default text conversions read the unit label, the choice texts, the default value and the text for
       true of the record that installed them while that record is alive. A copy takes those by value at the
       moment it is made, so fill a record in place before copying it; a copy never refers back to the record
       it came from. A copy of a record that holds nothing yet (fresh from the default constructor) reads its
       own fields instead, so a list of fresh records may be filled after it is made, as long as it does not
       grow in between. */
    struct ParamData
    {
        enum Kind : int
        {
            boolParam = 0,
            intParam = 1,
            floatParam = 2,
            choiceParam = 3
        };

        ParamData();
        ParamData (const ParamData& other);
        ParamData& operator= (const ParamData& other);
        ~ParamData();

        /** A logarithmic range from start to end whose snapping keeps the normalised position between
            lowestPosition and highestPosition. */
        static juce::NormalisableRange<float>
        generateFrequencyRange (float start, float end, float lowestPosition, float highestPosition);

        /** A text-to-value conversion for frequencies: the leading number, times 1000 when a "k" follows it
           (so "1.5khz" reads 1500); a text without a number reads 0, and one whose number is not finite reads
            fallback. */
        static std::function<float (const juce::String&)> frequencyTextToFloat (float fallback);

        Kind kind = floatParam;
        juce::String name;
        juce::String parameterID;
        juce::String label;
        juce::StringArray choices;
        juce::NormalisableRange<float> range;
        float defaultValue = 0.0f;
        bool restoredOnStateLoad = true;
        bool hostParameter = true;
        bool lfoAssignable = true;
        std::function<juce::String (float value, int maximumLength)> floatToText;
        std::function<float (const juce::String&)> textToFloat;
        std::function<juce::String (bool value, int maximumLength)> boolToText;
        std::function<bool (const juce::String&)> textToBool;
        std::function<juce::String (int value, int maximumLength)> intToText;
        std::function<int (const juce::String&)> textToInt;
        bool meta = false;
        bool automatable = true;
        int versionHint = 1;
        int category = 0;
        std::function<void (float)> onChange;
        CopyableAtomic<float> currentValue{0.0f};

        /** In the manager's own record of a host parameter, from the moment its value-tree state exists: the
            parameter and its value, so that the audio thread reads them without looking the ID up again
            (null before). Copies of a record do not carry them. */
        juce::RangedAudioParameter* hostParameterObject = nullptr;
        std::atomic<float>* hostValue = nullptr;

    private:
        void takeConversionsFrom (const ParamData& other);

        std::shared_ptr<DefaultConversionBinding> ownBinding;
    };

    //==============================================================================================================
    /** Two parameters moved together by the manager when one of them changes on the audio thread. */
    struct LinkedParameterGroup
    {
        LinkedParameterGroup() = default;

        /** A minimum-gap group in normalised form. */
        LinkedParameterGroup (juce::String first, juce::String second, juce::String switchParameter,
                              float gap);

        juce::String firstID;
        juce::String secondID;
        juce::String switchID;
        int mode = 0;   // 0 same value, 1 fixed offset, 2 mirrored movement, 3 minimum gap
        int domain = 0; // 1: normalised values, otherwise plain values
        CopyableAtomic<float> amount{0.0f};
        float minimumGap = 0.0f;
        bool updating = false;

        /** Set once the amount has been given a value that the state tree must carry. */
        CopyableAtomic<bool> amountStored{false};
    };

    //==============================================================================================================
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The parameter's new plain value, called once per change under the ID's lock on the thread of the
            change. A change on the audio thread that finds the lock taken is told from the audio thread at a
            later block, with the value the parameter has then. */
        virtual void parameterValueChanged (const juce::String& parameterID, float newValue) = 0;

        /** Called under the ID's lock when the parameter's modulation assignment changes. */
        virtual void lfoAssignmentChanged (const juce::String& parameterID, int lfoIndex, float depth) {}
    };

    struct ListenerGroup
    {
        juce::CriticalSection lock;
        juce::ListenerList<Listener> listeners;
    };

    struct LfoAssignment
    {
        std::atomic<int> lfoIndex{-1};
        std::atomic<float> depth{0.0f};
    };

    /** A queue of parameter IDs with 2048 slots, at most 2047 of them waiting. One writer and one reader at a
       time; the slots exist from construction, so pushing and popping never allocate. */
    class ParameterIdQueue
    {
    public:
        static constexpr int numSlots = 2048;

        ParameterIdQueue();

        /** Writes the ID when there is room; returns false (and drops the ID) when the queue is full. */
        bool push (const juce::String& parameterID);

        /** Copies the oldest waiting ID into out and frees its slot; returns false when none is waiting. */
        bool pop (juce::String& out);

        int numReady() const noexcept { return fifo.getNumReady(); }

    private:
        juce::AbstractFifo fifo{numSlots};
        juce::Array<juce::String> slots;
    };

    //==============================================================================================================
    ParameterManager();
    ~ParameterManager() override;

    /** Registers every record and creates the value-tree state. Call once, after the linked groups are
     * registered. */
    void init (juce::Array<ParamData> records, juce::AudioProcessor& processor,
               const juce::String& stateType);

    //==============================================================================================================
    /** The stored record; throws std::out_of_range for an ID that was never registered. */
    ParamData& getParamData (const juce::String& parameterID);
    const ParamData& getParamData (const juce::String& parameterID) const;

    /** The host parameter of a registered host record, else null. */
    juce::RangedAudioParameter* getParameter (const juce::String& parameterID) const;

    juce::AudioProcessorValueTreeState& getValueTreeState();

    /** The registered IDs in registration order. */
    const juce::StringArray& getRegisteredIds() const noexcept { return registeredIds; }

    bool isRegistered (const juce::String& parameterID) const { return paramData.count (parameterID) != 0; }

    //==============================================================================================================
    // Values. Every lookup by an ID that was never registered throws std::out_of_range.
    float getParameterValue (juce::String parameterID) const;
    float getNormalisedValue (juce::String parameterID) const;
    void setParameterValue (const juce::String& parameterID, float plainValue);
    void setNormalisedValue (const juce::String& parameterID, float normalisedValue);
    void beginChangeGesture (const juce::String& parameterID);
    void endChangeGesture (const juce::String& parameterID);

    void addListener (const juce::String& parameterID, Listener* listener);
    void removeListener (const juce::String& parameterID, Listener* listener);

    //==============================================================================================================
    void setLfoAssignment (const juce::String& parameterID, int lfoIndex, float depth);

    /** The index and depth of the parameter's modulation assignment, or nothing when it has none. */
    std::optional<std::pair<int, float>> getLfoAssignment (const juce::String& parameterID) const;

    //==============================================================================================================
    // Change delivery
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** Runs every pending change handler once; called on the audio thread at the start of every block. */
    void processPendingChanges();

    /** Tells the host the values that switches and choices took when it wrote them between their steps. */
    void handleAsyncUpdate() override;

    //==============================================================================================================
    // State tree
    void writeHiddenParameters();
    void writeLfoAssignments();
    void readLfoAssignments();

    /** Appends the serialised, freshly flushed state tree to the block. */
    void getStateAsBinary (juce::MemoryBlock& destination);

    /** Appends the serialised state tree with current values; safe to call on a host thread. */
    void appendLiveState (juce::MemoryBlock& destination);

    /** Applies a serialised state tree. Bytes that do not hold one well-formed tree are refused and leave the
       state as it was; returns whether the state was applied. */
    bool setStateFromBinary (const void* data, int size);

    /** The replacement step of setStateFromBinary; returns false (changing nothing) for bytes it refuses. */
    bool replaceStateFromBinary (const void* data, int size);

    /** Reads the rest of the stream and applies it as setStateFromBinary does; a null stream does nothing. */
    bool setStateFromStream (juce::InputStream* stream);

    void valueTreeRedirected (juce::ValueTree& tree) override;

    /** A property of the state tree's root (the editor's scale), read and written under the state lock, so
        that an edit on the message thread never meets a host thread copying or replacing the tree. A missing
        property reads as void; before init nothing is read or written. */
    juce::var getStateProperty (const juce::Identifier& name) const;
    void setStateProperty (const juce::Identifier& name, const juce::var& value);

    //==============================================================================================================
    // Linked groups
    /** Appends a copy of the group; must happen before init. */
    void registerLinkedGroup (LinkedParameterGroup group);

    bool isLinked (const juce::String& parameterID) const;

    void setLinkedAmount (LinkedParameterGroup& group, float amount);

    void readLinkedAmounts();

    /** The legal value for a slider bound to a linked parameter. */
    float constrainLinkedValue (const juce::String& parameterID, float plainValue) const;

    const juce::Array<LinkedParameterGroup>& getLinkedGroups() const noexcept { return linkedGroups; }

private:
    class SnappedValueEcho;

    void addParameter (ParamData record);

    /** The stored copy of the ID, whose string lives as long as the manager. */
    const juce::String* canonicalId (const juce::String& parameterID) const;

    using Entry = std::map<juce::String, ParamData>::value_type;

    /** The plain value of a registered record (its stored ID and the record). */
    float valueOf (const juce::String& id, const ParamData& record) const;
    juce::RangedAudioParameter* parameterOf (const ParamData& record) const;

    void queueFromAnyThread (const juce::String& canonical);
    bool isAudioThread() const noexcept;

    /** The audio thread's part of a change: the linked groups, the current value and the audio-side queue. */
    void applyOnAudioThread (const juce::String& id, ParamData& record, float value);

    /** Tells an ID's listeners from the audio thread if its lock is free, else leaves it for a later block.
     */
    void tellListenersFromAudioThread (const juce::String& id, float value);
    void tellDeferredListeners();

    bool linkedUpdatesSuppressed() const noexcept;

    void updateLinkedParameters (const juce::String& changedID);
    float readLinkedValue (const LinkedParameterGroup& group, const juce::String& parameterID) const;
    void setLinkedValue (const LinkedParameterGroup& group, const juce::String& parameterID, float value);
    void writeLinkedAmounts (juce::ValueTree& root);

    void writeHiddenParameters (juce::ValueTree& root);
    void writeLfoAssignments (juce::ValueTree& root);
    void prepareLoadedTree (juce::ValueTree& tree);
    void completeParamChildren();
    void appendTree (const juce::ValueTree& tree, juce::MemoryBlock& destination) const;

    std::atomic<bool> restoringState{false};
    std::atomic<bool> replacingState{false};

    /** The linked groups stay still while the changes of a state replacement reach the audio thread: from the
        moment a replacement starts until a block that began after it finished has drained its changes.
        Replacements count themselves in when they start and out when their changes are queued; the audio
        thread keeps the count it has drained. */
    std::atomic<std::uint32_t> replacementsStarted{0};
    std::atomic<std::uint32_t> replacementsFinished{0};
    std::uint32_t replacementsDrained = 0;
    juce::AudioProcessorValueTreeState::ParameterLayout parameterLayout;
    std::unique_ptr<juce::AudioProcessorValueTreeState> valueTreeState;
    juce::Array<const Entry*> changedEntries; // the IDs the audio thread took from its queue in this block
    ParameterIdQueue otherThreadQueue;
    juce::CriticalSection otherThreadWriteLock;

    /** Held by every operation that reads, edits, copies or replaces the state tree, so that a host thread
       saving or restoring never overlaps a preset save or load on the message thread (the message thread's
       refresh edits the live tree, which a copy on another thread would read half changed). Never taken on
       the audio thread. */
    juce::CriticalSection stateLock;
    ParameterIdQueue audioThreadQueue;
    std::map<juce::String, ParamData> paramData;
    std::map<juce::String, ListenerGroup> listenerGroups;
    juce::Array<LinkedParameterGroup> linkedGroups;
    std::atomic<std::uintptr_t> audioThreadId{0};
    std::map<juce::String, CopyableAtomic<float>> hiddenValues;
    std::unordered_map<juce::String, LfoAssignment> lfoAssignments;

    /** Set when an ID was dropped from a full queue: the next block then runs every change handler. */
    std::atomic<bool> queueOverflowed{false};
    juce::StringArray registeredIds;
    juce::Array<const Entry*> passedEntries; // other-thread IDs already passed on in the current block
    juce::StringArray deferredNotifications; // audio-thread changes whose listeners are still to be told
    std::unique_ptr<SnappedValueEcho> snappedValueEcho;

    JUCE_DECLARE_NON_COPYABLE (ParameterManager)
};
} // namespace quendrix
