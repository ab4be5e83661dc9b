/*
 * Linux implementations of the data folder lookup, thread helpers and a futex wait.
 * waitWhileEquals and wakeWaiters cooperate through the same word: change it before waking, or the
 * sleeper finds the old value and waits again.
 */
#include "framework/platform/Platform.h"

#include <cstdlib>
#include <ctime>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quendrix::platform
{
namespace
{
bool isAbsolute (const char* path)
{
    // An empty variable fails too, as its first character is the terminator.
    return path != nullptr && path[0] == '/';
}

std::string withoutTrailingSlashes (std::string path)
{
    // Stops at one character, so "///" becomes "/" and the callers can recognise the root.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}
} // namespace

std::string sharedDataFolder()
{
    if (const char* xdg = std::getenv ("XDG_DATA_HOME"); isAbsolute (xdg))
    {
        auto folder = withoutTrailingSlashes (xdg);
        // A root path is passed over, and the search moves on to HOME.
        if (folder != "/")
            return folder;
    }

    if (const char* home = std::getenv ("HOME"); isAbsolute (home))
    {
        auto folder = withoutTrailingSlashes (home);
        if (folder != "/")
            return folder + "/.local/share";
    }

    return {};
}

std::uintptr_t currentThreadId() noexcept
{
    static_assert (sizeof (pthread_t) <= sizeof (std::uintptr_t));
    return static_cast<std::uintptr_t> (pthread_self());
}

void yieldThread() noexcept
{
    sched_yield();
}

static_assert (sizeof (std::atomic<int>) == sizeof (int) && std::atomic<int>::is_always_lock_free,
               "a futex waits on a plain 32-bit word");

void waitWhileEquals (const std::atomic<int>& word, int value, int timeoutMicroseconds) noexcept
{
    timespec timeout{};
    timeout.tv_sec = timeoutMicroseconds / 1000000;
    // The remainder becomes nanoseconds: 1500000 gives 1 s and 500000000 ns.
    timeout.tv_nsec = (long)(timeoutMicroseconds % 1000000) * 1000;
    // Returns at once when the word no longer holds value (EAGAIN), on a wake, a signal or the time-out.
    syscall (SYS_futex, reinterpret_cast<const int*> (&word), FUTEX_WAIT_PRIVATE, value, &timeout, nullptr,
             0);
}

void wakeWaiters (const std::atomic<int>& word) noexcept
{
    // The count INT32_MAX wakes all waiters; the private variant reaches only threads of this
    // process.
    syscall (SYS_futex, reinterpret_cast<const int*> (&word), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr,
             0);
}
} // namespace quendrix::platform
