#pragma once

/** Counts the heap allocations that one thread makes between start() and stop(). The global allocation
    functions of this test program report to it. */
namespace audio_thread_allocations
{
void start() noexcept;
long stop() noexcept;
} // namespace audio_thread_allocations
