// Counts heap allocations made by the thread that is being watched. Replaces the global operator new of this
// test program only.

#include "AllocationCounter.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <new>

namespace
{
thread_local bool watching = false;
std::atomic<long> counted{0};

void noteAllocation() noexcept
{
    if (watching)
    {
        counted.fetch_add (1, std::memory_order_relaxed);
        if (std::getenv ("TARVOLEN_TRAP_ALLOCATIONS") != nullptr)
            std::raise (SIGTRAP); // stop in a debugger at the allocation
    }
}
} // namespace

namespace allocation_counter
{
void start() noexcept
{
    counted = 0;
    watching = true;
}

long stop() noexcept
{
    watching = false;
    return counted.load();
}
} // namespace allocation_counter

void* operator new (std::size_t size)
{
    noteAllocation();
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    return operator new (size);
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return std::malloc (size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new (size, tag);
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
