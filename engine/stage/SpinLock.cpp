/*
 * Takes the lock by retrying tryLock; the holder must not call it again.
 */
#include "engine/stage/SpinLock.h"

void SpinLock::lock() noexcept
{
    waitUntil ([this] { return tryLock(); });
}
