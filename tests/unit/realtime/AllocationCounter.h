#pragma once

namespace allocation_counter
{
/** Starts counting operator new calls made on the calling thread. */
void start() noexcept;
/** Stops counting and returns the number of allocations seen since start. */
long stop() noexcept;
} // namespace allocation_counter
