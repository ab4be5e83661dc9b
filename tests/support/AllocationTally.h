#pragma once

#include <cstdint>

/** Counts heap calls made by the threads that mark themselves as being watched: for the benchmark and for the
    tests that check that the audio thread never touches the heap.

    A program that links this replaces the global operator new and, on glibc without a sanitizer, the malloc
    family (JUCE's heap blocks and the FFT library allocate with malloc, not new), so both kinds are seen; a
    sanitizer build brings its own malloc, and only operator new is counted there (seesMalloc says which). A
    thread marks what it is doing with a scope; calls outside any scope are not counted. Counters are
    process-wide and reset together. With TARVOLEN_TRAP_ALLOCATIONS set in the environment, a counted call
    raises SIGTRAP, to stop in a debugger where it happens. */
namespace allocation_tally
{
enum class Scope : int
{
    none = 0,
    plugin = 1, // inside the plug-in's audio callback
    host = 2,   // the host's own work on the audio thread (automation sent to the parameters)
};

struct Counts
{
    std::int64_t newCalls = 0;    // operator new and new[]
    std::int64_t mallocCalls = 0; // malloc, calloc, realloc, memalign, posix_memalign, aligned_alloc
    std::int64_t freeCalls = 0;   // free of a block (seen where the malloc family is)

    /** Allocations. */
    std::int64_t total() const noexcept { return newCalls + mallocCalls; }

    /** Every call that touches the heap, releases included. */
    std::int64_t heapCalls() const noexcept { return total() + freeCalls; }
};

/** Sets what the calling thread is doing; returns the previous scope. */
Scope enter (Scope scope) noexcept;

Counts read (Scope scope) noexcept;
void resetAll() noexcept;

/** True when malloc-family calls are being seen (the replacement is in effect). */
bool seesMalloc() noexcept;

/** Records the call stack of the first few allocations made inside the plug-in's callback (a diagnostic:
    taking a stack costs time, so only when asked for). */
void traceAllocations (bool shouldTrace) noexcept;

/** Prints the recorded call stacks to standard output and forgets them. */
void printTraces();

/** For a test: resets the counters and watches the calling thread from now on (as the plug-in's callback). */
void start() noexcept;

/** Stops watching the calling thread and returns what it did since start. */
Counts stop() noexcept;

class ScopedWatch
{
public:
    explicit ScopedWatch (Scope scope) noexcept : previous (enter (scope)) {}
    ~ScopedWatch() { enter (previous); }
    ScopedWatch (const ScopedWatch&) = delete;
    ScopedWatch& operator= (const ScopedWatch&) = delete;

private:
    Scope previous;
};
} // namespace allocation_tally
