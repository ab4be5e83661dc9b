/*
 * Keeps the list of known presets, indexed by id, and moves presets between files, memory, host
 * state and the live parameters. A background thread rescans the root folder and swaps in a new
 * list when the ids differ, while loads and saves register their presets directly. Stored data is
 * a metadata tree followed by the parameter state, so reading the metadata leaves the stream where
 * the parameters begin. stepLock keeps parameters and current preset in step, presetLock guards
 * the list and the current preset, and scanLock admits one scan at a time; stepLock is taken
 * before presetLock.
 */
#include "framework/presets/PresetManager.h"

#include "framework/params/ParameterManager.h"
#include "framework/platform/ProductConstants.h"
#include "framework/params/SafeValueTree.h"

#include <algorithm>
#include <cerrno>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quendrix
{
using Preset = PresetManager::Preset;

namespace
{
/** Reads a whole preset file into memory. Only regular files of at most maxSize bytes are read: anything else
   (a folder, a FIFO or device that would block, a huge file) gives false. */
bool readRegularFile (const juce::File& file, juce::MemoryBlock& out, juce::int64 maxSize)
{
    // Cleared first, so a false result leaves no old content in the block.
    out.reset();

    if (file.getFullPathName().isEmpty())
        return false;

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    // Opened without blocking and checked on the open descriptor, so a file swapped for a FIFO between a
    // check and the open cannot stall the reader.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);

    if (fd < 0)
        return false;

    struct stat info
    {
    };

    // Type and size come from the open descriptor, so they describe the very file that is read
    // next. A file of exactly maxSize bytes is still accepted.
    bool ok = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size <= maxSize;

    if (ok)
    {
        const auto expected = (size_t)info.st_size;
        out.setSize (expected);
        size_t done = 0;

        // One read may return fewer bytes than asked for, so the loop goes on from where the last
        // one ended; a read interrupted by a signal is simply repeated.
        while (done < expected)
        {
            const auto n = ::read (fd, static_cast<char*> (out.getData()) + done, expected - done);

            if (n < 0 && errno == EINTR)
                continue;

            if (n <= 0)
                break;

            done += (size_t)n;
        }

        // If the file shrank after its size was taken, the loop ends early and the block is cut to
        // the bytes that arrived. Whether they suffice is left to the tree parser.
        out.setSize (done);
    }

    ::close (fd);

    if (!ok)
        out.reset();

    return ok;
#else
    if (!file.existsAsFile() || file.getSize() > maxSize)
        return false;

    juce::FileInputStream in (file);

    if (!in.openedOk())
        return false;

    // The limit is passed again because the file may have grown since its size was checked.
    in.readIntoMemoryBlock (out, (::ssize_t)maxSize);
    return true;
#endif
}

/** Reads one value tree at the stream's position after bounded validation. The empty tree that stands for "no
    preset" (three zero bytes) is read past as a whole, so what follows it is not mistaken for part of it. */
juce::ValueTree readTreeOrEmpty (juce::InputStream& stream)
{
    auto tree = readValueTreeSafely (stream);

    if (!tree.isValid())
    {
        const auto start = stream.getPosition();
        // Filled with ones so that bytes the read did not deliver cannot pass for zeros.
        char bytes[3] = {1, 1, 1};

        if (stream.read (bytes, 3) == 3 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0)
            return {};

        // Anything else is not ours to consume: the stream goes back, and the caller sees these
        // bytes as the start of the parameter state.
        stream.setPosition (start);
    }

    return tree;
}

// Lets the place on disk decide what is shown: "Bass/Deep.vmbl" becomes the preset "Deep" in the
// category "Bass". The stored id and tags are kept.
void setNameAndCategoryFromPath (Preset& record, const juce::File& file)
{
    record.name = file.getFileNameWithoutExtension();
    record.category = file.getParentDirectory().getFileNameWithoutExtension();
}

/** Writes a new file with the content and makes sure it is on the disk (not only in the system's cache)
    before returning true. */
bool writeDurably (const juce::File& file, const juce::MemoryBlock& content)
{
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    // O_EXCL makes the call fail if anything already exists under this name, so an existing file
    // is never written over.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

    if (fd < 0)
        return false;

    const auto* bytes = static_cast<const char*> (content.getData());
    size_t done = 0;

    while (done < content.getSize())
    {
        const auto n = ::write (fd, bytes + done, content.getSize() - done);

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
            break;

        done += (size_t)n;
    }

    // The sync is only tried on complete content. On the next line close comes first in the
    // condition, so the descriptor is closed even when an earlier step failed; an error from close
    // also counts as a failed write.
    bool ok = done == content.getSize() && ::fsync (fd) == 0;
    ok = ::close (fd) == 0 && ok;
    return ok;
#else
    bool ok = false;

    {
        juce::FileOutputStream out (file, 16384);

        if (out.openedOk())
        {
            ok = out.write (content.getData(), content.getSize());
            out.flush(); // JUCE's flush also asks the system to write its cache to the disk
            ok = ok && out.getStatus().wasOk();
        }
    }

    // Checked once the stream is closed by the end of its scope, so the size is that of the
    // finished file.
    return ok && file.getSize() == (juce::int64)content.getSize();
#endif
}

/** Puts temp in target's place in one step (readers see the old file or the new one, never a mix) and makes
    the new name itself durable: after a crash the folder holds the new file, not the old one or none. */
bool replaceDurably (const juce::File& temp, const juce::File& target)
{
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    // rename works only within one file system, which holds here because writeFileReplacing puts
    // temp in the target's own folder.
    if (::rename (temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return false;

    // The rename lives in the folder's own entries: those are written out by syncing the folder.
    const int folder = ::open (target.getParentDirectory().getFullPathName().toRawUTF8(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    // A failure to open or sync the folder does not change the result, since the new file is
    // already in place by then.
    if (folder >= 0)
    {
        ::fsync (folder);
        ::close (folder);
    }

    return true;
#else
    return temp.replaceFileIn (target);
#endif
}
} // namespace

//==================================================================================================================
juce::MemoryBlock PresetManager::writeDefaultPresetData (ParameterManager& parameters)
{
    // Captures the parameters as they are at the time of the call, so call this while they hold
    // the values the default preset should have.
    juce::MemoryBlock live;
    parameters.getStateAsBinary (live);

    juce::MemoryInputStream in (live, false);
    const auto state = readValueTreeSafely (in);

    // The stored type name is the one that presets have always carried; loading accepts any type name.
    juce::ValueTree stored ("Tarvoln_state");
    // The type of a value tree is fixed when it is made, so the content is copied into a new tree
    // of the wanted type.
    stored.copyPropertiesAndChildrenFrom (state, nullptr);
    // The scale property is part of the live state but is left out of the default preset.
    stored.removeProperty (juce::Identifier (juce::String (product::scalePropertyKey)), nullptr);

    return writePresetData (defaultPresetRecord(), stored);
}

//==================================================================================================================
PresetManager::PresetWatcherThread::PresetWatcherThread (PresetManager& owner, int intervalMs)
    : juce::Thread ({}), manager (owner), interval (intervalMs)
{
}

PresetManager::PresetWatcherThread::~PresetWatcherThread() = default;

// Waits before the first scan, because the manager's constructor has already made one.
void PresetManager::PresetWatcherThread::run()
{
    while (!threadShouldExit())
    {
        // wait returns true as soon as the thread is notified, which stopThread does, so stopping
        // need not sit out the interval. The constructor keeps the interval at 1 or more; a
        // negative one would make wait block until notified.
        if (wait (interval) || threadShouldExit())
            return;

        manager.rescanPresets();
    }
}

//==================================================================================================================
PresetManager::PresetManager (ParameterManager* pm, const juce::File& root, const juce::String& ext,
                              int rescanIntervalMs)
    : parameterManager (pm), rootFolder (root), extension (ext),
      notificationTarget (std::make_shared<NotificationTarget>()),
      watcher (*this, std::max (1, rescanIntervalMs))
{
    notificationTarget->manager = this;

    // Without a root there is no user folder below it either (a child of the empty path would be the root of
    // the file system).
    if (rootFolder.getFullPathName().isNotEmpty())
        userFolder = rootFolder.getChildFile ("User/");

    // Runs on the constructing thread, so the presets on disk are listed by the time the
    // constructor returns. The watcher starts afterwards.
    rescanPresets();

    if (!watcher.isThreadRunning())
        watcher.startThread (juce::Thread::Priority::low);
}

PresetManager::~PresetManager()
{
    // The order matters. The flag makes a running scan give up at its next check; clearing the
    // pointer under the lock waits for a posted callback in progress and turns later ones into
    // no-ops; only then is the watcher joined, while the members it uses still exist.
    shuttingDown = true;

    {
        const juce::ScopedLock sl (notificationTarget->lock);
        notificationTarget->manager = nullptr;
    }

    // Waits without a time limit: killing the thread in the middle of a scan could leave a lock
    // held.
    watcher.stopThread (-1);
}

//==================================================================================================================
juce::ErasedScopeGuard PresetManager::addListener (Listener* listener)
{
    if (listener == nullptr)
        return {};

    listeners.add (listener);
    // The listener stays registered as long as the returned guard lives, so a caller that drops
    // the guard is removed at once. The guard refers to this manager and must not outlive it.
    return juce::ErasedScopeGuard ([this, listener] { listeners.remove (listener); });
}

// Delivers a notification on the message thread: directly when already there, otherwise as a
// posted call that may run after the caller has moved on. Callbacks therefore carry their data by
// value.
template <typename Callback> void PresetManager::tellListeners (Callback&& callback)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // Some callers still hold presetLock here. Listeners can nevertheless query the presets,
        // since juce::CriticalSection may be entered again by the thread that owns it.
        listeners.call (callback);
        return;
    }

    // Widgets are only ever called on the message thread. Without a message manager there are no widgets, and
    // the post is dropped.
    juce::MessageManager::callAsync (
        [target = notificationTarget, callback]
        {
            // Held for the whole call, so the destructor cannot get past clearing the pointer
            // while listeners are running. The shared target itself outlives the manager for as
            // long as a post refers to it.
            const juce::ScopedLock sl (target->lock);

            if (target->manager != nullptr)
                target->manager->listeners.call (callback);
        });
}

// An empty optional tells listeners that there is no current preset.
void PresetManager::tellCurrentPresetChanged (std::optional<Preset> preset)
{
    tellListeners ([preset = std::move (preset)] (Listener& l) { l.currentPresetChanged (preset); });
}

void PresetManager::tellPresetListChanged()
{
    tellListeners ([] (Listener& l) { l.presetListChanged(); });
}

//==================================================================================================================
void PresetManager::setUserFolder (const juce::File& folder)
{
    const juce::ScopedLock sl (folderLock);
    userFolder = folder;
}

juce::File PresetManager::getUserFolder() const
{
    const juce::ScopedLock sl (folderLock);
    return userFolder;
}

// Call with presetLock held. With replaceExisting false, an entry already listed under the id
// stays as it is.
void PresetManager::registerPreset (const Preset& preset, bool replaceExisting)
{
    if (replaceExisting)
        presets.insert_or_assign (preset.id, preset);
    else
        presets.emplace (preset.id, preset);

    // Noted for a scan that may be under way: its own list was begun earlier and could lack this
    // preset, so rescanPresets carries these ids over before swapping.
    registeredDuringScan.insert (preset.id);
}

void PresetManager::addEmbeddedPreset (const void* data, size_t size)
{
    auto record = readPresetFromEmbeddedData (data, size);

    if (!record)
        return;

    // Just the pointer and size are kept, and a later loadPreset reads through them, so the data
    // must stay valid for as long as the preset can be loaded. Data without a readable preset
    // record is ignored.
    record->location = EmbeddedData{data, size};

    const juce::ScopedLock sl (presetLock);
    registerPreset (*record, true);
    tellPresetListChanged();
}

//==================================================================================================================
std::optional<Preset> PresetManager::readPresetFromStream (juce::InputStream& stream)
{
    // Consumes the metadata only. Callers that go on to load the preset pass the same stream to
    // applyLoadedPreset, which takes what is left as parameters.
    const auto tree = readValueTreeSafely (stream);

    if (tree.isValid() && tree.hasType (presetTreeType))
        return Preset::fromValueTree (tree);

    return {};
}

std::optional<Preset> PresetManager::readPresetFromFile (const juce::File& file)
{
    juce::MemoryBlock bytes;

    if (!readRegularFile (file, bytes, maxPresetFileSize))
        return {};

    // The stream reads from bytes without copying, so bytes has to outlive it.
    juce::MemoryInputStream in (bytes, false);
    return readPresetFromStream (in);
}

std::optional<Preset> PresetManager::readPresetFromEmbeddedData (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};

    juce::MemoryInputStream in (data, size, false);
    return readPresetFromStream (in);
}

//==================================================================================================================
void PresetManager::rescanPresets()
{
    // One scan at a time: the constructor's, the watcher's or a caller's.
    const juce::ScopedLock scanning (scanLock);

    // The new list is built aside, with presetLock free during the walk, so slow disk access does
    // not hold up readers of the current list.
    PresetMap found;

    {
        const juce::ScopedLock sl (presetLock);
        registeredDuringScan.clear();

        // Embedded presets have no file to be found again, so they are carried over. They go in
        // first and therefore win over a file with the same id. File presets must be found anew,
        // which is how deleted files leave the list.
        for (const auto& [id, preset] : presets)
            if (preset.isEmbedded())
                found.emplace (id, preset);
    }

    // An empty path would be walked from the root of the file system.
    if (rootFolder.getFullPathName().isNotEmpty() && rootFolder.isDirectory())
    {
        for (const auto& entry : juce::RangedDirectoryIterator (
                 rootFolder, true, "*" + extension, juce::File::findFiles, juce::File::FollowSymlinks::no))
        {
            // Giving up here leaves the current list untouched, because nothing has been swapped
            // yet.
            if (shuttingDown || juce::Thread::currentThreadShouldExit())
                return;

            const auto file = entry.getFile();
            auto record = readPresetFromFile (file);

            if (!record)
                continue;

            if (nameAndCategoryFromPath)
                setNameAndCategoryFromPath (*record, file);

            record->location = file;

            // Called on the scanning thread without presetLock, but with scanLock held.
            if (onFileScanned)
                onFileScanned (file);

            found.emplace (record->id, std::move (*record)); // the first file with an id wins
        }
    }

    if (shuttingDown)
        return;

    bool changed = false;

    {
        const juce::ScopedLock sl (presetLock);

        // Presets registered by loads and saves while the folder was walked stay, as they are now.
        for (const auto& id : registeredDuringScan)
            if (const auto it = presets.find (id); it != presets.end())
                found.insert_or_assign (id, it->second);

        registeredDuringScan.clear();

        // Only ids are compared. As they are unique, equal sizes plus each old id being present
        // mean the same set. With A, B before and A, C found, the sizes agree but B is missing, so
        // the list has changed.
        changed = found.size() != presets.size() ||
                  std::any_of (presets.begin(), presets.end(),
                               [&found] (const auto& entry) { return found.count (entry.first) == 0; });

        // The swap is quick; the old list ends up in found and is destroyed after presetLock has
        // been released.
        if (changed)
            presets.swap (found);
    }

    if (changed)
        tellPresetListChanged();
}

//==================================================================================================================
void PresetManager::applyParameterState (juce::InputStream& stream)
{
    juce::MemoryBlock rest;
    stream.readIntoMemoryBlock (rest);

    if (parameterManager != nullptr)
        parameterManager->setStateFromBinary (rest.getData(), (int)rest.getSize());
}

bool PresetManager::applyLoadedPreset (juce::InputStream& stream, Preset record)
{
    // Held until the parameters and the current preset both belong to the new preset. Otherwise
    // appendHostState could store the parameters of one preset under the name of another.
    const juce::ScopedLock step (stepLock);

    {
        const juce::ScopedLock sl (presetLock);

        // Makes a preset from outside the known list appear in it. An id that is already listed
        // keeps its entry, and no list change is announced.
        if (presets.count (record.id) == 0)
        {
            registerPreset (record, false);
            tellPresetListChanged();
        }
    }

    applyParameterState (stream);

    // Runs after the parameters have been set but before currentPreset changes, so
    // getCurrentPreset still gives the previous preset inside this callback.
    if (onParametersApplied)
        onParametersApplied();

    {
        const juce::ScopedLock sl (presetLock);
        currentPreset = record;
    }

    tellCurrentPresetChanged (std::move (record));
    return true;
}

bool PresetManager::loadPresetFromData (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return false;

    juce::MemoryInputStream in (data, size, false);
    auto record = readPresetFromStream (in);

    if (!record)
        return false;

    // The stream now stands behind the metadata, at the parameter state.
    return applyLoadedPreset (in, std::move (*record));
}

bool PresetManager::loadPreset (const juce::File& file)
{
    // Without a file to read, the user is asked for one. True then means that a dialog was opened,
    // not that a preset was loaded.
    if (file.getFullPathName().isEmpty() || file.isDirectory())
    {
        return launchChooser (false, {});
    }

    juce::MemoryBlock bytes;

    // The file is read and its record parsed before anything is applied, so an unreadable file
    // leaves the parameters and the current preset as they were.
    if (!readRegularFile (file, bytes, maxPresetFileSize))
        return false;

    juce::MemoryInputStream in (bytes, false);
    auto record = readPresetFromStream (in);

    if (!record)
        return false;

    if (nameAndCategoryFromPath)
        setNameAndCategoryFromPath (*record, file);

    record->location = file;
    return applyLoadedPreset (in, std::move (*record));
}

// Tries the embedded data, then the record's own file, and last the file now listed under the same
// id. The last step finds a preset whose file was moved within the root folder after the caller
// obtained the record.
bool PresetManager::loadPreset (const Preset& preset)
{
    if (const auto* embedded = std::get_if<EmbeddedData> (&preset.location))
        return loadPresetFromData (embedded->data, embedded->size);

    if (const auto& file = std::get<juce::File> (preset.location); file.existsAsFile())
        return loadPreset (file);

    // A null id names no particular preset, so it never leads to another one.
    if (preset.id.isNull())
        return false;

    // The path is copied out and presetLock released before loading, because loading takes
    // stepLock, which comes before presetLock.
    juce::File fallback;

    {
        const juce::ScopedLock sl (presetLock);

        if (const auto it = presets.find (preset.id); it != presets.end())
            if (const auto* file = std::get_if<juce::File> (&it->second.location))
                fallback = *file;
    }

    if (fallback.getFullPathName().isEmpty() || !fallback.existsAsFile())
        return false;

    return loadPreset (fallback);
}

//==================================================================================================================
bool PresetManager::writeFileReplacing (const juce::File& file, const juce::MemoryBlock& content) const
{
    // A missing target folder is created, so saving into a new category folder works.
    const auto folder = file.getParentDirectory();

    // JUCE's replacement would remove an empty folder standing at the target's path.
    if (file.isDirectory() || (!folder.isDirectory() && !folder.createDirectory()))
        return false;

    // A hidden sibling whose name does not end in the preset extension, so a scan never lists a half-written
    // file. Its length does not depend on the target's name.
    const auto temp =
        folder.getChildFile (".preset-save-" + juce::Uuid().toString().substring (0, 12) + ".tmp");

    // The target is touched only after the temporary file has been written in full; if either step
    // fails, the temporary file is removed.
    if (writeDurably (temp, content) && replaceDurably (temp, file))
        return true;

    temp.deleteFile();
    return false;
}

bool PresetManager::savePreset (std::optional<Preset> preset, const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
    {
        // The dialog calls savePreset again with the chosen file. Until then true means only that
        // the dialog was opened.
        return launchChooser (true, std::move (preset));
    }

    Preset record;

    if (preset)
        record = std::move (*preset);
    else
        record.id = juce::Uuid();

    // Empty fields are filled from the path: "Pads/Soft.vmbl" gives the name "Soft" and the
    // category "Pads".
    if (record.name.isEmpty())
        record.name = file.getFileNameWithoutExtension();

    if (record.category.isEmpty())
        record.category = file.getParentDirectory().getFileName();

    // Overwriting a preset keeps its identity.
    if (file.existsAsFile())
        if (const auto existing = readPresetFromFile (file))
            record.id = existing->id;

    {
        // A file never takes the identity of a preset held in memory (the default preset), nor the null id.
        const juce::ScopedLock sl (presetLock);
        const auto it = presets.find (record.id);

        // Comes after the existing file's id was adopted, so it overrides that as well. Saving the
        // default preset to a file, for example, yields a new id, and the entry in memory keeps
        // its own.
        if (record.id.isNull() || record.id == defaultPresetId() ||
            (it != presets.end() && it->second.isEmbedded()))
            record.id = juce::Uuid();
    }

    record.location = file;

    // Held from capturing the state until currentPreset is set, so no load can slip in between and
    // leave the saved preset marked as current with other parameters.
    const juce::ScopedLock step (stepLock);
    juce::MemoryBlock state;

    // A stateWriter takes precedence over the parameter manager. With neither, the file holds the
    // metadata alone.
    if (stateWriter)
        state = stateWriter();
    else if (parameterManager != nullptr)
        parameterManager->getStateAsBinary (state);

    // On failure neither the list nor the current preset has been changed.
    if (!writeFileReplacing (file, writePresetData (record, state)))
        return false;

    const juce::ScopedLock sl (presetLock);
    // Replaces the entry, since an overwritten file keeps its id but may now have a different name
    // or category.
    registerPreset (record, true);
    currentPreset = record;
    tellPresetListChanged();
    tellCurrentPresetChanged (record);
    return true;
}

bool PresetManager::launchChooser (bool forSaving, std::optional<Preset> preset)
{
    // A dialog belongs to the message thread; elsewhere nothing opens and the caller learns so.
    if (!juce::MessageManager::existsAndIsCurrentThread())
        return false;

    const auto pattern = "*" + extension;

    if (forSaving)
    {
        // The chooser is kept in a member because the dialog needs it after this function has
        // returned. Opening another dialog destroys the previous chooser.
        fileChooser = std::make_unique<juce::FileChooser> ("Select preset save location.", getUserFolder(),
                                                           pattern, true);
        fileChooser->launchAsync (juce::FileBrowserComponent::saveMode,
                                  [this, preset] (const juce::FileChooser& chooser)
                                  {
                                      const auto chosen = chooser.getResult();

                                      // A cancelled dialog gives an empty file, which savePreset
                                      // would answer by opening the dialog again.
                                      if (chosen.getFileName().isNotEmpty())
                                          savePreset (preset, chosen);
                                  });
    }
    else
    {
        fileChooser =
            std::make_unique<juce::FileChooser> ("Select preset to load.", getUserFolder(), pattern, true);
        fileChooser->launchAsync (juce::FileBrowserComponent::openMode,
                                  [this] (const juce::FileChooser& chooser)
                                  {
                                      const auto chosen = chooser.getResult();

                                      // Cancelled dialogs and folders are left out here, since
                                      // loadPreset would open another dialog for them.
                                      if (chosen.getFullPathName().isNotEmpty() && !chosen.isDirectory())
                                          loadPreset (chosen);
                                  });
    }

    return true;
}

std::optional<Preset> PresetManager::getCurrentPreset() const
{
    const juce::ScopedLock sl (presetLock);
    return currentPreset;
}

//==================================================================================================================
void PresetManager::getState (juce::MemoryBlock& block)
{
    juce::ValueTree tree;

    {
        const juce::ScopedLock sl (presetLock);

        if (currentPreset)
            tree = currentPreset->toValueTree();
    }

    juce::MemoryOutputStream out (block, true);
    tree.writeToStream (out);
}

// Reads what appendHostState wrote, in the same order: metadata first, then parameters. Unlike
// loading a preset, this does not add the restored preset to the list.
void PresetManager::setState (juce::InputStream* stream)
{
    if (stream == nullptr)
        return;

    const juce::ScopedLock step (stepLock);
    const auto tree = readTreeOrEmpty (*stream);

    applyParameterState (*stream);

    if (onParametersApplied)
        onParametersApplied();

    std::optional<Preset> restored;

    // A missing tree or one of another type leaves restored empty, so the previous current preset
    // is cleared rather than kept beside parameters it does not belong to.
    if (tree.isValid() && tree.hasType (presetTreeType))
        restored = Preset::fromValueTree (tree);

    {
        const juce::ScopedLock sl (presetLock);
        currentPreset = restored;
    }

    tellCurrentPresetChanged (std::move (restored));
}

void PresetManager::appendHostState (juce::MemoryBlock& destData)
{
    // Keeps loads and saves out between the two parts, so the stored preset and the stored
    // parameters belong together.
    const juce::ScopedLock step (stepLock);
    getState (destData);

    if (parameterManager != nullptr)
        parameterManager->appendLiveState (destData);
}

void PresetManager::restoreHostState (const void* data, int sizeInBytes)
{
    // No data takes the same path as an empty stream: the current preset is cleared, listeners are
    // told and the parameter manager receives a state of size 0.
    if (data == nullptr || sizeInBytes <= 0)
    {
        juce::MemoryInputStream empty (nullptr, 0, false);
        setState (&empty);
        return;
    }

    juce::MemoryInputStream in (data, (size_t)sizeInBytes, false);
    setState (&in);
}

//==================================================================================================================
std::vector<Preset>
PresetManager::getPresets (std::function<bool (const Preset&, const Preset&)> compare) const
{
    std::vector<Preset> result;

    {
        // Copies are taken under the lock and sorted after its release, so a caller's compare
        // function never runs with presetLock held by this method.
        const juce::ScopedLock sl (presetLock);
        result.reserve (presets.size());

        for (const auto& entry : presets)
            result.push_back (entry.second);
    }

    if (compare)
        std::sort (result.begin(), result.end(), compare);
    else
        std::sort (result.begin(), result.end(),
                   [] (const Preset& a, const Preset& b) { return a.name < b.name; });

    return result;
}

// Lists the distinct values of one field among the presets that pass the filters, each as a record
// reduced to that field. A preset has to satisfy each filter in turn, so no filters means the
// whole list.
std::vector<Preset> PresetManager::getFieldValues (PresetField field,
                                                   const std::vector<PresetFilter>& filters) const
{
    auto remaining = getPresets();

    for (const auto& filter : filters)
        remaining.erase (std::remove_if (remaining.begin(), remaining.end(),
                                         [&filter] (const Preset& p)
                                         { return !p.matches (filter.field, filter.value); }),
                         remaining.end());

    std::vector<Preset> result;

    for (const auto& candidate : remaining)
    {
        // The first preset with a value stands for it: the categories "Bass", "Lead", "Bass" give
        // two entries. For tags, one tag in common already counts as seen.
        const bool seen = std::any_of (result.begin(), result.end(),
                                       [&] (const Preset& taken)
                                       { return candidate.matches (field, taken.getField (field)); });

        if (seen)
            continue;

        // The reduced copy still carries its preset's location, which clearOtherFields does not
        // touch.
        auto reduced = candidate;
        reduced.clearOtherFields (field);
        result.push_back (std::move (reduced));
    }

    // The list was in name order up to here; now it is ordered by the requested field. Tag lists
    // compare as equivalent, so their order is not defined.
    std::sort (result.begin(), result.end(),
               [field] (const Preset& a, const Preset& b)
               { return fieldValueLess (a.getField (field), b.getField (field)); });

    return result;
}
} // namespace quendrix
