#pragma once

#include "framework/platform/ErasedScopeGuard.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <variant>
#include <vector>

namespace quendrix
{
class ParameterManager;

/** Keeps the list of known presets, the current preset and the widgets that show them.

    The list is rebuilt from every ".vmbl" file below the root folder, once at construction and then by a
   low-priority watcher thread a few seconds after the end of each scan. Presets held in memory (the embedded
   default preset) stay in the list through every scan. A preset file, like the host state, is a preset
   metadata tree followed by the parameter state tree; loading applies the second to the parameter manager,
   saving writes both. */
class PresetManager
{
public:
    //==============================================================================================================
    /** A block of preset data in memory, not owned; it must outlive every record that points at it. */
    struct EmbeddedData
    {
        const void* data = nullptr;
        size_t size = 0;
    };

    /** Selects one field of a preset record; one bit per field. Any other value selects no field. */
    enum class PresetField : int
    {
        name = 1,
        category = 2,
        tags = 4,
        creator = 8,
        id = 16,
        any = -1 // matching only: any of the five
    };

    /** The value of one field: a text (name, category, creator), a tag list or an id. */
    using PresetFieldValue = std::variant<juce::String, juce::StringArray, juce::Uuid>;

    /** Orders field values: a text before a tag list before an id; texts by code point, case-sensitively; ids
       by their bytes; tag lists are not ordered among themselves. */
    static bool fieldValueLess (const PresetFieldValue& a, const PresetFieldValue& b);

    /** One preset, copied by value. Two records denote the same preset when their ids are equal. */
    class Preset
    {
    public:
        juce::String name;
        juce::String category;
        juce::StringArray tags;
        juce::String creator;
        std::variant<juce::File, EmbeddedData> location;
        juce::Uuid id = juce::Uuid::null();

        PresetFieldValue getField (PresetField field) const;

        /** Keeps the selected field and resets the other four; the location stays. */
        void clearOtherFields (PresetField keep);

        bool matches (PresetField field, const PresetFieldValue& value) const;

        /** Whether other matches this record's value of the field. */
        bool sharesField (const Preset& other, PresetField field) const;

        juce::Uuid getId() const { return id; }
        bool isEmbedded() const { return std::holds_alternative<EmbeddedData> (location); }

        /** The preset metadata tree of the record; the location is not written. */
        juce::ValueTree toValueTree() const;

        /** A record read from a metadata tree; the location is an empty file. The tree's type is not
         * examined. */
        static Preset fromValueTree (juce::ValueTree tree);
    };

    struct PresetFilter
    {
        PresetField field = PresetField::name;
        PresetFieldValue value;
    };

    /** Implemented by the preset widgets. Always called on the message thread. */
    struct Listener
    {
        virtual ~Listener() = default;

        /** The current preset was set, replaced or cleared. */
        virtual void currentPresetChanged (const std::optional<Preset>& preset) = 0;

        /** Entries were added to or replaced in the list, or the list was rebuilt. */
        virtual void presetListChanged() = 0;
    };

    //==============================================================================================================
    static const juce::Identifier presetTreeType;   // "preset_data_tree"
    static const juce::Identifier nameProperty;     // "preset_name"
    static const juce::Identifier categoryProperty; // "preset_cat"
    static const juce::Identifier tagsProperty;     // "preset_tags"
    static const juce::Identifier creatorProperty;  // "preset_creator"
    static const juce::Identifier idProperty;       // "preset_id"

    /** Files larger than this are never read as presets. */
    static constexpr juce::int64 maxPresetFileSize = 1 << 20;

    static constexpr int defaultRescanIntervalMs = 5000;

    /** The identity of the embedded default preset. */
    static juce::Uuid defaultPresetId();

    /** The metadata of the embedded default preset: "Default Preset", category "Factory", no tags, no
     * creator. */
    static Preset defaultPresetRecord();

    /** The bytes of a preset file: the record's metadata tree followed by the parameter state bytes,
     * unchanged. */
    static juce::MemoryBlock writePresetData (const Preset& preset, const juce::MemoryBlock& parameterState);

    /** As above with the parameter state given as a tree, which is written as it stands. */
    static juce::MemoryBlock writePresetData (const Preset& preset, const juce::ValueTree& parameterState);

    /** The embedded default preset, made from the parameters' current values (their defaults right after
        registration): defaultPresetRecord's metadata, then the parameter state tree under the type name
        "Tarvoln_state" and without the editor's scale. */
    static juce::MemoryBlock writeDefaultPresetData (ParameterManager& parameters);

    //==============================================================================================================
    /** Scans rootFolder once on the calling thread and starts the watcher thread, which scans again
        rescanIntervalMs after the end of each scan. An empty root folder is never walked. */
    PresetManager (ParameterManager* parameterManager, const juce::File& rootFolder,
                   const juce::String& extension, int rescanIntervalMs = defaultRescanIntervalMs);
    ~PresetManager();

    /** Registers a listener (once) until the returned guard is destroyed or reset. */
    juce::ErasedScopeGuard addListener (Listener* listener);

    void setUserFolder (const juce::File& folder);
    juce::File getUserFolder() const;
    juce::File getRootFolder() const { return rootFolder; }

    /** Registers a preset held in memory under its id (the embedded default preset); data must outlive the
       manager. Data that does not begin with a preset metadata tree registers nothing. */
    void addEmbeddedPreset (const void* data, size_t size);

    /** Rebuilds the list from the root folder; listeners are told only when the set of ids changed. */
    void rescanPresets();

    //==============================================================================================================
    // Readers; each gives nothing when the bytes hold no preset metadata tree.

    /** Reads the metadata tree at the stream's position and leaves the stream just after it. */
    static std::optional<Preset> readPresetFromStream (juce::InputStream& stream);

    /** Reads a regular file of at most maxPresetFileSize bytes; the record's location is left empty. */
    static std::optional<Preset> readPresetFromFile (const juce::File& file);

    static std::optional<Preset> readPresetFromEmbeddedData (const void* data, size_t size);

    //==============================================================================================================
    // Loading, saving and the current preset

    /** Loads a preset from memory: registers it when its id is new, applies its parameters and makes it
     * current. */
    bool loadPresetFromData (const void* data, size_t size);

    /** Loads a preset file. An empty path or a folder opens a file chooser (on the message thread) and
       returns true; a path where no readable preset file exists returns false and changes nothing. */
    bool loadPreset (const juce::File& file);

    /** Loads a list record through its location, or through the list entry with its id when its file is gone.
     */
    bool loadPreset (const Preset& preset);

    /** Writes the record (a new one when empty) and the current parameter state to the file, registers the
       preset and makes it current. An existing file is replaced only once the new content is complete. An
       empty file opens a file chooser and returns true. Returns false when nothing was written. */
    bool savePreset (std::optional<Preset> preset, const juce::File& file);

    std::optional<Preset> getCurrentPreset() const;

    /** Appends the current preset's metadata tree (an empty tree when none is current) to the block. */
    void getState (juce::MemoryBlock& block);

    /** Restores the current preset and the parameter state from a host state stream. */
    void setState (juce::InputStream* stream);

    /** The whole host state: getState, then the parameter manager's live state. */
    void appendHostState (juce::MemoryBlock& destData);

    /** Restores a host state blob; null data or a size of 0 or less is an empty state. */
    void restoreHostState (const void* data, int sizeInBytes);

    //==============================================================================================================
    // List queries

    /** Copies of all known presets, sorted by compare (by name when it is empty). */
    std::vector<Preset> getPresets (std::function<bool (const Preset&, const Preset&)> compare = {}) const;

    /** One record per distinct value of field among the presets that match every filter, each reduced to that
        field and sorted by it. */
    std::vector<Preset> getFieldValues (PresetField field, const std::vector<PresetFilter>& filters) const;

    /** When set, a save takes the parameter state from it instead of from the parameter manager. */
    std::function<juce::MemoryBlock()> stateWriter;

    /** When set, called on the scanning thread for every preset file that a scan has read (for diagnostics).
     */
    std::function<void (const juce::File&)> onFileScanned;

    /** When set, called by a load or a host-state restore between applying the parameters and making the
        preset current (for diagnostics). */
    std::function<void()> onParametersApplied;

private:
    class PresetWatcherThread : public juce::Thread
    {
    public:
        PresetWatcherThread (PresetManager& owner, int intervalMs);
        ~PresetWatcherThread() override;
        void run() override;

    private:
        PresetManager& manager;
        const int interval;
    };

    /** Lets notifications posted to the message thread find the manager while it lives. */
    struct NotificationTarget
    {
        juce::CriticalSection lock;
        PresetManager* manager = nullptr;
    };

    using PresetMap = std::map<juce::Uuid, Preset>;

    template <typename Callback> void tellListeners (Callback&& callback);
    void tellCurrentPresetChanged (std::optional<Preset> preset);
    void tellPresetListChanged();

    /** Inserts or replaces a list entry; caller holds presetLock. */
    void registerPreset (const Preset& preset, bool replaceExisting);

    void applyParameterState (juce::InputStream& stream);
    bool applyLoadedPreset (juce::InputStream& stream, Preset record);
    bool launchChooser (bool forSaving, std::optional<Preset> preset);
    bool writeFileReplacing (const juce::File& file, const juce::MemoryBlock& content) const;

    ParameterManager* const parameterManager;
    juce::File userFolder;
    const juce::File rootFolder;
    const juce::String extension;
    bool nameAndCategoryFromPath = true;
    /** Held for the whole of each step that changes or reads the pair of current preset and parameter state
        (a load, a save, a host-state restore or save), so that steps on different threads never mix the
        preset of one with the parameters of another. Taken before the parameter manager's own lock and the
        preset lock; never on the audio thread. */
    juce::CriticalSection stepLock;
    juce::CriticalSection presetLock;
    PresetMap presets;
    std::set<juce::Uuid> registeredDuringScan; // guarded by presetLock
    juce::CriticalSection scanLock;
    mutable juce::CriticalSection folderLock;
    juce::ListenerList<Listener> listeners;
    std::shared_ptr<NotificationTarget> notificationTarget;
    std::atomic<bool> shuttingDown{false};
    PresetWatcherThread watcher;
    std::unique_ptr<juce::FileChooser> fileChooser;
    std::optional<Preset> currentPreset;

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
} // namespace quendrix
