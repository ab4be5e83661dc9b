#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace quendrix::platform
{
/** The machine's folder for application data that the product shares between its builds and users.
    On Linux this is $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share. Returns an empty
    string when neither is usable; it never falls back to the filesystem root. */
std::string sharedDataFolder();

/** An identifier of the calling thread, pointer-sized so that no two live threads compare equal. */
std::uintptr_t currentThreadId() noexcept;

/** Gives the rest of the time slice to other threads (a zero-length sleep). */
void yieldThread() noexcept;

/** Sleeps while word holds value, for at most timeoutMicroseconds; returns at once when it holds something
    else. It may also return early for no reason: callers look again. Takes no lock and allocates nothing (a
    futex on Linux). */
void waitWhileEquals (const std::atomic<int>& word, int value, int timeoutMicroseconds) noexcept;

/** Wakes every thread sleeping in waitWhileEquals on word. */
void wakeWaiters (const std::atomic<int>& word) noexcept;
} // namespace quendrix::platform
