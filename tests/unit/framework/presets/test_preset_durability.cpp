/*
 * Saves a preset twice, first as a new file and then over the old one, and checks from a log of
 * disk calls that the steps come in a crash-proof order: temporary file synced, then renamed onto
 * the target, then the folder synced. The interposed calls append to one process-wide log, which
 * keeps events only while a Recording is alive. The test copies the events out after each save and
 * compares their positions.
 */
#include "PresetTestHelpers.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

using namespace presettest;

// This program's own fsync and rename stand in front of the C library's (the plug-in's code is linked into
// it), so a test can see which files and folders reach the disk and in what order. Both pass every call on.
namespace
{
struct DiskLog
{
    std::atomic<bool> recording{false};
    std::mutex mutex;
    std::vector<std::string> events; // "sync <path>" and "rename <from> -> <to>"

    void add (std::string event)
    {
        // Tested before the lock is taken, so calls made while nothing is recorded cost one atomic
        // read.
        if (!recording)
            return;

        const std::lock_guard<std::mutex> lock (mutex);
        events.push_back (std::move (event));
    }
};

DiskLog& diskLog()
{
    // Built on first use, so a call made during another file's static initialization still finds a
    // constructed log.
    static DiskLog log;
    return log;
}

std::string pathOf (int fd)
{
    // On Linux this link leads to the open file. readlink writes no terminating zero, so the
    // string's length must come from n.
    char link[64];
    std::snprintf (link, sizeof (link), "/proc/self/fd/%d", fd);
    char target[4096];
    const auto n = ::readlink (link, target, sizeof (target) - 1);
    return n > 0 ? std::string (target, (size_t)n) : std::string ("?");
}

template <typename Function> Function next (const char* name)
{
    // RTLD_NEXT skips this program's own definition. Calling the function by its plain name would
    // recurse without end.
    return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
}
} // namespace

extern "C" int fsync (int fd)
{
    static const auto real = next<int (*) (int)> ("fsync");
    // Logged before the real call, while the descriptor is still open and can be turned into a
    // path. The log therefore shows attempts, whether or not they succeed.
    diskLog().add ("sync " + pathOf (fd));
    return real (fd);
}

extern "C" int rename (const char* from, const char* to)
{
    static const auto real = next<int (*) (const char*, const char*)> ("rename");
    diskLog().add (std::string ("rename ") + from + " -> " + to);
    return real (from, to);
}

namespace
{
struct Recording
{
    Recording()
    {
        const std::lock_guard<std::mutex> lock (diskLog().mutex);
        diskLog().events.clear();
        diskLog().recording = true;
    }

    ~Recording() { diskLog().recording = false; }

    std::vector<std::string> events()
    {
        const std::lock_guard<std::mutex> lock (diskLog().mutex);
        return diskLog().events;
    }
};

/** The position of the first event that starts with the text, or -1. */
int find (const std::vector<std::string>& events, const std::string& start)
{
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i].rfind (start, 0) == 0)
            return (int)i;

    return -1;
}
} // namespace

TEST (PresetDurability, ASavedPresetIsOnTheDiskBeforeItReplacesTheOldOneAndItsNameAfter)
{
    TempFolder tmp;
    ParameterRig rig;
    PresetManager manager (&rig.manager, tmp / "Presets", ".vmbl", quietInterval);
    const auto target = tmp / "Presets/User/Crunch.vmbl";
    const auto folder = target.getParentDirectory().getFullPathName().toStdString();

    for (const char* round : {"new file", "replacing the old one"})
    {
        Recording recording;
        ASSERT_TRUE (manager.savePreset (makeRecord ("Crunch"), target)) << round;
        const auto events = recording.events();

        const auto renamed = find (events, "rename " + folder + "/.preset-save-");
        ASSERT_GE (renamed, 0) << round << ": written in place, not through a temporary file";
        EXPECT_NE (events[(size_t)renamed].find (" -> " + target.getFullPathName().toStdString()),
                   std::string::npos);

        // "rename " has 7 characters. In "rename /a/t -> /a/b" the arrow is at 11, so 11 - 7 = 4
        // characters give "/a/t".
        const auto temp = events[(size_t)renamed].substr (7, events[(size_t)renamed].find (" -> ") - 7);
        const auto tempSynced = find (events, "sync " + temp);
        EXPECT_GE (tempSynced, 0) << round << ": the new content was never synced";
        EXPECT_LT (tempSynced, renamed) << round << ": synced only after it replaced the old file";

        // Keeps the last folder sync after the rename. The comparison is exact because a prefix
        // would also match files inside the folder, and -1 fails the check below since renamed is
        // at least 0.
        int folderSynced = -1;
        for (size_t i = (size_t)renamed + 1; i < events.size(); ++i)
            if (events[i] == "sync " + folder)
                folderSynced = (int)i;
        EXPECT_GT (folderSynced, renamed) << round << ": the folder was not synced after the rename";
    }

    EXPECT_TRUE (target.existsAsFile());
}
