#pragma once

#include "framework/platform/Platform.h"

#include <atomic>
#include <cstdint>

/** A lock for the few pointer exchanges shared between the audio thread and the convolution threads.

    Acquiring makes one attempt, then up to 20 more in a tight loop, then keeps trying with a zero-length
    sleep after each failed attempt. Meets BasicLockable, so std::lock_guard works with it. */
class SpinLock
{
public:
    SpinLock() = default;
    SpinLock (const SpinLock&) = delete;
    SpinLock& operator= (const SpinLock&) = delete;

    bool tryLock() noexcept
    {
        std::int32_t expected = 0;
        return state.compare_exchange_strong (expected, 1, std::memory_order_acquire,
                                              std::memory_order_relaxed);
    }

    void lock() noexcept;

    void unlock() noexcept { state.exchange (0, std::memory_order_release); }

    /** Waits with the acquire rule until condition() holds. */
    template <typename Condition> static void waitUntil (Condition condition) noexcept
    {
        if (condition())
            return;

        for (int attempt = 0; attempt < tightAttempts; ++attempt)
            if (condition())
                return;

        while (!condition())
            quendrix::platform::yieldThread();
    }

    static constexpr int tightAttempts = 20;

private:
    std::atomic<std::int32_t> state{0};
};
