/*
 * Replaces the program's global operator new and delete with versions on top of malloc and free,
 * so that requests from a thread inside a start()/stop() window are tallied.
 */
#include "AudioThreadAllocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
// The flag is per thread, so allocations on other threads stay out of the count.
thread_local bool counting = false;
std::atomic<long> allocations{0};

void* allocate (std::size_t size) noexcept
{
    if (counting)
        allocations.fetch_add (1, std::memory_order_relaxed);
    // malloc (0) may return null, which operator new would report as failure.
    return std::malloc (size > 0 ? size : 1);
}
} // namespace

namespace audio_thread_allocations
{
void start() noexcept
{
    // Cleared before the flag goes up, so the window begins at zero.
    allocations.store (0);
    counting = true;
}

long stop() noexcept
{
    counting = false;
    return allocations.load();
}
} // namespace audio_thread_allocations

void* operator new (std::size_t size)
{
    if (void* p = allocate (size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    return operator new (size);
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate (size);
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate (size);
}

void operator delete (void* p) noexcept
{
    std::free (p);
}

void operator delete[] (void* p) noexcept
{
    std::free (p);
}

void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}

void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}
