// Replaces pthread_mutex_lock of the program that links it (on glibc, without a sanitizer, which intercepts
// the call itself), so that the blocking locks of watched threads can be seen. Everything forwards to glibc's
// own.

#include "LockTally.h"

#include <atomic>
#include <cstddef>
#include <pthread.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TARVOLEN_LOCK_TALLY_UNDER_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TARVOLEN_LOCK_TALLY_UNDER_SANITIZER 1
#endif

namespace
{
enum Role : int
{
    none = 0,
    watched = 1,
    recording = 2
};

// Plain thread-local ints with constant initialisers: readable from the very first lock of a thread, before
// any constructor has run, without touching the heap.
thread_local int role = none;

std::atomic<std::int64_t> watchedLocks{0};

/** A fixed set of mutex addresses: adding never allocates and never locks. */
template <std::size_t capacity> class AddressSet
{
public:
    void add (const void* address) noexcept
    {
        for (std::size_t i = 0; i < capacity; ++i)
        {
            const void* expected = nullptr;

            if (slots[i].compare_exchange_strong (expected, address) || expected == address)
                return;
        }
    }

    bool contains (const void* address) const noexcept
    {
        for (std::size_t i = 0; i < capacity; ++i)
        {
            const auto* held = slots[i].load();

            if (held == nullptr)
                return false;

            if (held == address)
                return true;
        }

        return false;
    }

    const void* at (std::size_t i) const noexcept { return i < capacity ? slots[i].load() : nullptr; }

    void clear() noexcept
    {
        for (auto& s : slots)
            s.store (nullptr);
    }

    static constexpr std::size_t size = capacity;

private:
    std::atomic<const void*> slots[capacity] = {};
};

AddressSet<256> watchedMutexes;
AddressSet<8192> recordedMutexes;

void note (const void* mutex) noexcept
{
    if (role == watched)
    {
        watchedLocks.fetch_add (1);
        watchedMutexes.add (mutex);
    }
    else if (role == recording)
    {
        recordedMutexes.add (mutex);
    }
}
} // namespace

#if defined(__GLIBC__) && defined(__x86_64__) && !defined(TARVOLEN_LOCK_TALLY_UNDER_SANITIZER)
#define TARVOLEN_LOCK_TALLY_ACTIVE 1

// glibc's own lock under its other exported name (a compatibility symbol, so bound to its version).
extern "C" int tarvolen_glibc_mutex_lock (pthread_mutex_t* mutex);
__asm__(".symver tarvolen_glibc_mutex_lock, __pthread_mutex_lock@GLIBC_2.2.5");

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    note (mutex);
    return tarvolen_glibc_mutex_lock (mutex);
}
#endif

namespace lock_tally
{
bool active() noexcept
{
#if defined(TARVOLEN_LOCK_TALLY_ACTIVE)
    return true;
#else
    return false;
#endif
}

void start() noexcept
{
    watchedLocks.store (0);
    watchedMutexes.clear();
    recordedMutexes.clear();
    role = watched;
}

std::int64_t stop() noexcept
{
    role = none;
    return watchedLocks.load();
}

void startRecording() noexcept
{
    role = recording;
}

void stopRecording() noexcept
{
    role = none;
}

int sharedMutexes() noexcept
{
    int shared = 0;

    for (std::size_t i = 0; i < decltype (watchedMutexes)::size; ++i)
    {
        const auto* mutex = watchedMutexes.at (i);

        if (mutex == nullptr)
            break;

        shared += recordedMutexes.contains (mutex) ? 1 : 0;
    }

    return shared;
}
} // namespace lock_tally
