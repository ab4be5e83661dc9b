// Replaces the global operator new and (on glibc, without a sanitizer) the malloc family of the program that
// links it, so that heap calls made by a watched thread can be counted. Everything forwards to glibc's own
// allocator, or under a sanitizer to the sanitizer's malloc.

#include "AllocationTally.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <execinfo.h>
#include <new>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TARVOLEN_TALLY_UNDER_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces its sanitizers through these macros, while the block above asks Clang through
// __has_feature. A compiler that satisfies both is fine, because the two definitions are
// identical.
#define TARVOLEN_TALLY_UNDER_SANITIZER 1
#endif

#if defined(__GLIBC__) && !defined(TARVOLEN_TALLY_UNDER_SANITIZER)
#define TARVOLEN_TALLY_REPLACES_MALLOC 1
// glibc's own entry points under their internal names. Calling these instead of malloc or free
// keeps the replacements below from calling themselves.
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
// Goes straight to glibc, past the replaced malloc, so one operator new adds to newCalls only and
// not to mallocCalls as well.
void* heapAllocate (std::size_t size) noexcept
{
    return __libc_malloc (size);
}

void* heapAllocateAligned (std::size_t alignment, std::size_t size) noexcept
{
    return __libc_memalign (alignment, size);
}

// Declared early because heapFree needs it, while its definition needs the counters further down.
void noteFree (void* p) noexcept;

// The release has to be noted by hand here, since __libc_free bypasses the replaced free that
// would otherwise count it.
void heapFree (void* p) noexcept
{
    noteFree (p);
    __libc_free (p);
}
} // namespace
#else
namespace
{
void* heapAllocate (std::size_t size) noexcept
{
    return std::malloc (size);
}

void* heapAllocateAligned (std::size_t alignment, std::size_t size) noexcept
{
    // aligned_alloc expects a size that is a multiple of the alignment, so round up: 100 bytes at
    // alignment 64 gives (100 + 63) / 64 * 64 = 128.
    return std::aligned_alloc (alignment, (size + alignment - 1) / alignment * alignment);
}

void noteFree (void* p) noexcept;

// In this branch free is not replaced, so only releases made through operator delete reach the
// tally.
void heapFree (void* p) noexcept
{
    noteFree (p);
    std::free (p);
}
} // namespace
#endif

namespace
{
// Initial-exec TLS in the executable itself: reading it never allocates, so it is safe inside malloc.
__attribute__ ((tls_model ("initial-exec"))) thread_local int currentScope = 0;

// One slot for each Scope value, which is used directly as the index. Slot 0 stays at zero because
// note skips Scope::none. A new scope needs a larger value here.
constexpr int numScopes = 3;
std::atomic<std::int64_t> newCounts[numScopes];
std::atomic<std::int64_t> mallocCounts[numScopes];
std::atomic<std::int64_t> freeCounts[numScopes];
// Read once during static initialisation, so changing the environment later has no effect. Until
// then it is zero-initialised to false, and early allocations cannot trap.
const bool trapping = std::getenv ("TARVOLEN_TRAP_ALLOCATIONS") != nullptr;

constexpr int maxTraces = 12;
constexpr int maxFrames = 28;
std::atomic<bool> tracing{false};
// Keeps rising past maxTraces, so that printTraces can tell how many calls found no slot.
std::atomic<int> tracesTaken{0};
void* traceFrames[maxTraces][maxFrames];
int traceDepths[maxTraces];
const char* traceKinds[maxTraces];

void takeTrace (const char* kind) noexcept
{
    // The atomic increment gives each thread a slot of its own. With 15 calls, indexes 0 to 11 are
    // recorded and 12 to 14 return at once.
    const int index = tracesTaken.fetch_add (1, std::memory_order_relaxed);
    if (index >= maxTraces)
        return;
    // Unwinding may allocate the first time (it loads its library): not counted.
    const int scope = currentScope;
    // Besides skewing the counts, an allocation inside backtrace would otherwise come back through
    // note into this function.
    currentScope = 0;
    traceDepths[index] = backtrace (traceFrames[index], maxFrames);
    traceKinds[index] = kind;
    currentScope = scope;
}

// Common path of all counting. It runs before the heap call itself, so failed allocations count
// too. Relaxed order is enough because no other data is published through the counters.
inline void note (std::atomic<std::int64_t>* counts, const char* kind) noexcept
{
    if (const int scope = currentScope; scope != 0)
    {
        counts[scope].fetch_add (1, std::memory_order_relaxed);
        // Scope 1 is Scope::plugin. Releases pass through here as well, so a free can take up a
        // trace slot.
        if (scope == 1 && tracing.load (std::memory_order_relaxed))
            takeTrace (kind);
        if (trapping)
            std::raise (SIGTRAP);
    }
}

inline void noteNew() noexcept
{
    note (newCounts, "operator new");
}

[[maybe_unused]] inline void noteMalloc() noexcept
{
    note (mallocCounts, "malloc family");
}

void noteFree (void* p) noexcept
{
    // Releasing null does nothing to the heap, so it is not counted.
    if (p != nullptr)
        note (freeCounts, "free");
}

void* allocateForNew (std::size_t size)
{
    noteNew();
    // malloc may answer a zero-byte request with null, which would be mistaken for exhaustion and
    // throw, so at least one byte is requested.
    if (void* p = heapAllocate (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAlignedForNew (std::size_t size, std::align_val_t alignment)
{
    noteNew();
    auto align = static_cast<std::size_t> (alignment);
    // Raises small alignments to pointer size, for example 4 to 8 on a 64-bit target.
    if (align < sizeof (void*))
        align = sizeof (void*);
    if (void* p = heapAllocateAligned (align, size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

namespace allocation_tally
{
// Touches only the calling thread's scope. Handing back the old value is what lets ScopedWatch
// nest.
Scope enter (Scope scope) noexcept
{
    const auto previous = static_cast<Scope> (currentScope);
    currentScope = static_cast<int> (scope);
    return previous;
}

Counts read (Scope scope) noexcept
{
    const auto index = static_cast<int> (scope);
    // Scope::none and values outside the arrays read as all zeros.
    if (index <= 0 || index >= numScopes)
        return {};
    return {newCounts[index].load (std::memory_order_relaxed),
            mallocCounts[index].load (std::memory_order_relaxed),
            freeCounts[index].load (std::memory_order_relaxed)};
}

void resetAll() noexcept
{
    for (int i = 0; i < numScopes; ++i)
    {
        newCounts[i].store (0, std::memory_order_relaxed);
        mallocCounts[i].store (0, std::memory_order_relaxed);
        freeCounts[i].store (0, std::memory_order_relaxed);
    }
}

void start() noexcept
{
    // Clears the counts of all scopes and threads, not just the caller's.
    resetAll();
    enter (Scope::plugin);
}

Counts stop() noexcept
{
    // Leaves the scope before reading, and goes to none rather than to whatever was active before
    // start.
    enter (Scope::none);
    return read (Scope::plugin);
}

void traceAllocations (bool shouldTrace) noexcept
{
    tracing.store (shouldTrace);
}

void printTraces()
{
    const int taken = std::min (tracesTaken.load(), maxTraces);
    // backtrace_symbols_fd writes directly to the descriptor, past stdio's buffer. Without the
    // flushes, headings and stacks would come out in the wrong order.
    std::fflush (stdout);
    for (int i = 0; i < taken; ++i)
    {
        std::printf ("\n  allocation %d in the plug-in's callback (%s):\n", i + 1, traceKinds[i]);
        std::fflush (stdout);
        backtrace_symbols_fd (traceFrames[i], traceDepths[i], STDOUT_FILENO);
    }
    if (tracesTaken.load() > maxTraces)
        std::printf ("  (%d more not recorded)\n", tracesTaken.load() - maxTraces);
    std::fflush (stdout);
    // Frees all slots for reuse. A slot is claimed before its frames are written, so print only
    // once watched threads have stopped tracing.
    tracesTaken.store (0);
}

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
    // Outside the watch block, so this release falls under the caller's own scope, not the host's.
    std::free (probe);
    const auto after = read (Scope::host).mallocCalls;
    // Takes the probe back out so that the host's tally is unchanged. Other threads must not
    // allocate in host scope meanwhile, or their calls would be subtracted too.
    mallocCounts[static_cast<int> (Scope::host)].fetch_sub (after - before, std::memory_order_relaxed);
    return after > before;
}
} // namespace allocation_tally

//==============================================================================================================
#if TARVOLEN_TALLY_REPLACES_MALLOC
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

    // Counts as one malloc-family call, whether the block grows, moves or is released.
    void* realloc (void* pointer, std::size_t size)
    {
        noteMalloc();
        return __libc_realloc (pointer, size);
    }

    void free (void* pointer)
    {
        noteFree (pointer);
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
        // Rejected before counting, with *out untouched. The mask test finds non-powers of two: 24
        // & 23 is 16, so 24 fails, while 32 & 31 is 0.
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        noteMalloc();
        void* p = __libc_memalign (alignment, size);
        if (p == nullptr)
            return ENOMEM;
        *out = p;
        return 0;
    }
}
#endif

//==============================================================================================================
void* operator new (std::size_t size)
{
    return allocateForNew (size);
}

void* operator new[] (std::size_t size)
{
    return allocateForNew (size);
}

// Reports failure by returning null, so it cannot share allocateForNew, which throws.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteNew();
    return heapAllocate (size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    noteNew();
    return heapAllocate (size == 0 ? 1 : size);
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
    heapFree (p);
}

void operator delete[] (void* p) noexcept
{
    heapFree (p);
}

void operator delete (void* p, std::size_t) noexcept
{
    heapFree (p);
}

void operator delete[] (void* p, std::size_t) noexcept
{
    heapFree (p);
}

// Aligned blocks need no separate release, because free accepts memory from memalign and
// aligned_alloc. The alignment argument is therefore ignored.
void operator delete (void* p, std::align_val_t) noexcept
{
    heapFree (p);
}

void operator delete[] (void* p, std::align_val_t) noexcept
{
    heapFree (p);
}

void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    heapFree (p);
}

void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    heapFree (p);
}
