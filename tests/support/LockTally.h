#pragma once

#include <cstdint>

/** Watches the blocking mutex locks of threads: for the tests that check that the audio thread never waits on
    a lock, or on one that the message thread takes.

    A program that links this replaces pthread_mutex_lock (which JUCE's CriticalSection and std::mutex call)
   on glibc without a sanitizer; try-locks are not blocking and are not seen. A watched thread counts its
   blocking locks and remembers the first mutexes it locked; a thread that records notes every mutex it locks.
   Both are process-wide and reset by start. */
namespace lock_tally
{
/** True when blocking locks are being seen (the replacement is in effect). */
bool active() noexcept;

/** Resets everything and watches the calling thread from now on. */
void start() noexcept;

/** Stops watching the calling thread; returns its blocking locks since start. */
std::int64_t stop() noexcept;

/** The calling thread notes the mutexes it locks from now on (the message thread, say), until stopRecording.
 */
void startRecording() noexcept;
void stopRecording() noexcept;

/** How many of the mutexes that the watched thread locked were also locked by a recording thread. */
int sharedMutexes() noexcept;
} // namespace lock_tally
