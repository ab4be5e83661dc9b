#include "framework/presets/Preferences.h"

#include "framework/params/SafeValueTree.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quendrix
{
Preferences::Preferences (const juce::File& file, const juce::Identifier& type, bool useBackgroundThread,
                          bool showErrors)
    : treeType (type), filePath (file.getFullPathName()), tree (type), showWriteErrors (showErrors)
{
    tree.addListener (this);
    lastFileTime = fileTime(); // before the read (see useTimeSlice)
    reload();

    if (useBackgroundThread)
    {
        thread = std::make_unique<juce::TimeSliceThread> ("Preferences");
        thread->addTimeSliceClient (this);
        thread->startThread (juce::Thread::Priority::low);
    }
}

Preferences::~Preferences()
{
    tree.removeListener (this);

    if (thread != nullptr)
        thread->removeTimeSliceClient (this);

    masterReference.clear();

    if (thread != nullptr)
        thread->stopThread (-1);

    thread.reset();
}

juce::int64 Preferences::fileTime() const
{
    if (filePath.isEmpty())
        return 0;

    return juce::File (filePath).getLastModificationTime().toMilliseconds();
}

void Preferences::treeChanged()
{
    if (thread == nullptr)
    {
        save();
        return;
    }

    savePending = 1;
    thread->moveToFrontOfQueue (this);
}

int Preferences::useTimeSlice()
{
    if (savePending.exchange (0) != 0)
        save();

    // The time is noted before the file is read: a write by another process while it is read then shows as
    // a change next time, instead of being taken for the one just read.
    const auto time = fileTime();
    if (lastFileTime.exchange (time) != time)
        reload();

    return 500;
}

void Preferences::reportWriteError()
{
    if (!showWriteErrors.exchange (false))
        return;

    const auto message = "Could not save preferences file to location " + filePath +
                         " Check file permissions and that the file exists.";

    // Windows belong to the message thread; saves may run on the background thread.
    juce::MessageManager::callAsync (
        [message]
        {
            juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                              .withIconType (juce::MessageBoxIconType::WarningIcon)
                                              .withTitle ("File Write Error")
                                              .withMessage (message)
                                              .withButton ("Ok"),
                                          nullptr);
        });
}

bool Preferences::save()
{
    const juce::File file (filePath);

    if (filePath.isEmpty() || !file.existsAsFile() || !file.hasWriteAccess())
    {
        reportWriteError();
        return false;
    }

    juce::MemoryBlock bytes;

    {
        const juce::ScopedReadLock sl (lock);
        juce::MemoryOutputStream out (bytes, false);
        tree.writeToStream (out);
    }

    // The new content goes to a sibling first and then replaces the file in one step, so a failed or
    // interrupted write never leaves a truncated preferences file behind.
    const auto temp =
        file.getSiblingFile (".preferences-save-" + juce::Uuid().toString().substring (0, 12) + ".tmp");
    bool written = false;

    {
        juce::FileOutputStream out (temp, 16384);

        if (out.openedOk())
        {
            written = out.write (bytes.getData(), bytes.getSize());
            out.flush();
            written = written && out.getStatus().wasOk();
        }
    }

    written = written && temp.getSize() == (juce::int64)bytes.getSize();

    // The time of this write is read from the temporary file, whose time the file takes on when it takes the
    // file's place: read from the file afterwards, it could be that of another process's write coming right
    // after this one, which would then never be read.
    const auto writtenTime = temp.getLastModificationTime().toMilliseconds();
    written = written && temp.replaceFileIn (file);

    if (!written)
    {
        temp.deleteFile();
        reportWriteError();
        return false;
    }

    lastFileTime = writtenTime;
    return true;
}

bool Preferences::reload()
{
    const juce::File file (filePath);

    if (filePath.isEmpty() || !file.existsAsFile())
    {
        if (filePath.isEmpty() || file.isDirectory() || !file.create())
            return false;

        return save();
    }

    juce::MemoryBlock bytes;

    {
        juce::FileInputStream in (file);

        if (!in.openedOk() || in.getTotalLength() > maxFileSize)
            return false;

        in.readIntoMemoryBlock (bytes, (::ssize_t)maxFileSize);
    }

    juce::MemoryInputStream in (bytes, false);
    auto loaded = readValueTreeSafely (in);

    // Only a tree that takes up the whole file is accepted: anything else is a file that is damaged or not
    // ours.
    if (!loaded.isValid() || !loaded.hasType (treeType) || !in.isExhausted())
        return false;

    const juce::ScopedWriteLock sl (lock);
    tree = loaded;
    return true;
}
} // namespace quendrix
