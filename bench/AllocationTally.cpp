// Replaces the global operator new and the malloc family of this program so that allocations made by a
// watched thread can be counted. Everything forwards to glibc's own allocator.

#include "AllocationTally.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <execinfo.h>
#include <unistd.h>
#include <cstddef>
#include <cstdlib>
#include <algorithm>
#include <new>

// Counts heap allocations by scope, standing in for the global operators new and delete and the
// malloc family, all of which end in glibc's __libc_ entry points. A thread-local scope number,
// set through enter, decides whether an allocation is counted and under which index; scope 0
// counts nothing. The operators call the __libc_ functions directly and not malloc, so a new is
// tallied once, in newCounts alone. While tracing is on, the first allocations of scope 1 also
// leave a call stack, which printTraces writes out before it clears the list.
extern "C"
{
    void* __libc_malloc (std::size_t size);
    void* __libc_calloc (std::size_t count, std::size_t size);
    void* __libc_realloc (void* pointer, std::size_t size);
    void* __libc_memalign (std::size_t alignment, std::size_t size);
    void __libc_free (void* pointer);
}

namespace
{
// Initial-exec TLS in the executable itself: reading it never allocates, so it is safe inside malloc.
__attribute__ ((tls_model ("initial-exec"))) thread_local int currentScope = 0;

// Scope numbers index both arrays directly, so a new scope needs a larger value here. Slot 0
// stands for the unwatched state, which noteNew and noteMalloc skip.
constexpr int numScopes = 3;
std::atomic<std::int64_t> newCounts[numScopes];
std::atomic<std::int64_t> mallocCounts[numScopes];

constexpr int maxTraces = 12;
constexpr int maxFrames = 28;
std::atomic<bool> tracing{false};
std::atomic<int> tracesTaken{0};
void* traceFrames[maxTraces][maxFrames];
int traceDepths[maxTraces];
const char* traceKinds[maxTraces];

void takeTrace (const char* kind) noexcept
{
    // fetch_add hands each caller its own index, so two threads never write the same slot. The
    // counter runs on past maxTraces: after 15 attempts 12 stacks are held and printTraces reports
    // 3 more.
    const int index = tracesTaken.fetch_add (1, std::memory_order_relaxed);
    if (index >= maxTraces)
        return;
    // Unwinding may allocate the first time (it loads its library): not counted.
    const int scope = currentScope;
    // Scope 0 also keeps takeTrace from re-entering itself through the replaced malloc.
    currentScope = 0;
    traceDepths[index] = backtrace (traceFrames[index], maxFrames);
    traceKinds[index] = kind;
    currentScope = scope;
}

inline void noteNew() noexcept
{
    if (const int scope = currentScope; scope != 0)
    {
        newCounts[scope].fetch_add (1, std::memory_order_relaxed);
        if (scope == 1 && tracing.load (std::memory_order_relaxed))
            takeTrace ("operator new");
    }
}

inline void noteMalloc() noexcept
{
    if (const int scope = currentScope; scope != 0)
    {
        mallocCounts[scope].fetch_add (1, std::memory_order_relaxed);
        if (scope == 1 && tracing.load (std::memory_order_relaxed))
            takeTrace ("malloc family");
    }
}

// A request for zero bytes becomes one byte, because operator new must return a non-null pointer
// while malloc (0) may return null. The call is noted before it is tried, so a failed allocation
// counts too.
void* allocateForNew (std::size_t size)
{
    noteNew();
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAlignedForNew (std::size_t size, std::align_val_t alignment)
{
    noteNew();
    auto align = static_cast<std::size_t> (alignment);
    // Raised to at least a pointer's size: on a 64-bit system an alignment of 4 becomes 8.
    if (align < sizeof (void*))
        align = sizeof (void*);
    if (void* p = __libc_memalign (align, size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

namespace allocation_tally
{
// Returns the scope that was in force, so that a caller can put it back and watches can nest.
// Other threads keep their own scope.
Scope enter (Scope scope) noexcept
{
    const auto previous = static_cast<Scope> (currentScope);
    currentScope = static_cast<int> (scope);
    return previous;
}

// Scope 0 and numbers out of range give a value-initialised Counts. The two loads are separate and
// relaxed, so they need not show the same instant while another thread allocates.
Counts read (Scope scope) noexcept
{
    const auto index = static_cast<int> (scope);
    if (index <= 0 || index >= numScopes)
        return {};
    return {newCounts[index].load (std::memory_order_relaxed),
            mallocCounts[index].load (std::memory_order_relaxed)};
}

// Clears the counts of all scopes, but neither the recorded stacks nor the tracing switch.
void resetAll() noexcept
{
    for (int i = 0; i < numScopes; ++i)
    {
        newCounts[i].store (0, std::memory_order_relaxed);
        mallocCounts[i].store (0, std::memory_order_relaxed);
    }
}

void traceAllocations (bool shouldTrace) noexcept
{
    tracing.store (shouldTrace);
}

// Meant for after the traced run: takeTrace claims its index before it fills the slot, so a stack
// still being taken could be printed half written.
void printTraces()
{
    const int taken = std::min (tracesTaken.load(), maxTraces);
    std::fflush (stdout);
    for (int i = 0; i < taken; ++i)
    {
        std::printf ("\n  allocation %d in the plug-in's callback (%s):\n", i + 1, traceKinds[i]);
        // backtrace_symbols_fd writes straight to the descriptor, past stdio's buffer. Without
        // this flush the heading could appear after its own stack.
        std::fflush (stdout);
        backtrace_symbols_fd (traceFrames[i], traceDepths[i], STDOUT_FILENO);
    }
    if (tracesTaken.load() > maxTraces)
        std::printf ("  (%d more not recorded)\n", tracesTaken.load() - maxTraces);
    std::fflush (stdout);
    tracesTaken.store (0);
}

// Makes one allocation under the host scope and looks for a rise in the count, which shows whether
// calls to std::malloc reach the replacement below.
bool seesMalloc() noexcept
{
    const auto before = read (Scope::host).mallocCalls;
    void* probe = nullptr;
    {
        ScopedWatch watch (Scope::host);
        // Through a volatile pointer, so the compiler cannot drop the pair.
        void* (*volatile allocate) (std::size_t) = &std::malloc;
        probe = allocate (24);
    }
    std::free (probe);
    const auto after = read (Scope::host).mallocCalls;
    // Takes the probe out of the tally again: with 7 before and 8 after, it subtracts 1 and the
    // answer is true.
    mallocCounts[static_cast<int> (Scope::host)].fetch_sub (after - before, std::memory_order_relaxed);
    return after > before;
}
} // namespace allocation_tally

//==============================================================================================================
extern "C"
{
    void* malloc (std::size_t size)
    {
        noteMalloc();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        noteMalloc();
        return __libc_calloc (count, size);
    }

    // Counts as one call whether the block grows in place, moves or is released.
    void* realloc (void* pointer, std::size_t size)
    {
        noteMalloc();
        return __libc_realloc (pointer, size);
    }

    // Not counted. Blocks from the operators, the aligned ones included, come from the same glibc
    // heap, so __libc_free serves them all.
    void free (void* pointer)
    {
        __libc_free (pointer);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        noteMalloc();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        noteMalloc();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** out, std::size_t alignment, std::size_t size)
    {
        // Refused requests are not counted. On a 64-bit system 4 is too small, and 24 is no power
        // of two: 24 & 23 = 16.
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        noteMalloc();
        void* p = __libc_memalign (alignment, size);
        // Failure is reported through the return value, and the caller's pointer is left as it
        // was.
        if (p == nullptr)
            return ENOMEM;
        *out = p;
        return 0;
    }
}

//==============================================================================================================
void* operator new (std::size_t size)
{
    return allocateForNew (size);
}

void* operator new[] (std::size_t size)
{
    return allocateForNew (size);
}

// Hands a null result to the caller where the plain form throws.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteNew();
    return __libc_malloc (size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    noteNew();
    return __libc_malloc (size == 0 ? 1 : size);
}

void* operator new (std::size_t size, std::align_val_t alignment)
{
    return allocateAlignedForNew (size, alignment);
}

void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return allocateAlignedForNew (size, alignment);
}

void operator delete (void* p) noexcept
{
    __libc_free (p);
}

void operator delete[] (void* p) noexcept
{
    __libc_free (p);
}

void operator delete (void* p, std::size_t) noexcept
{
    __libc_free (p);
}

void operator delete[] (void* p, std::size_t) noexcept
{
    __libc_free (p);
}

void operator delete (void* p, std::align_val_t) noexcept
{
    __libc_free (p);
}

void operator delete[] (void* p, std::align_val_t) noexcept
{
    __libc_free (p);
}

void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    __libc_free (p);
}

void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    __libc_free (p);
}
