/*
 * Blocks by giving waitUntil a tryLock attempt as its condition.
 */
#include "engine/SpinLock.h"

void SpinLock::lock() noexcept
{
    waitUntil ([this] { return tryLock(); });
}
