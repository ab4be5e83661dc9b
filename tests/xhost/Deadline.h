#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace tarvolen::xhost
{
using Milliseconds = std::chrono::milliseconds;

/** The deadline of a wait for something that takes milliseconds: far beyond what the wait takes when all is
    well, so that a loaded machine never reaches it. */
constexpr Milliseconds generous{30000};

/** Checks the condition about once a millisecond until it holds or the time runs out; returns the condition.
    For what the host's own loop does not drive (another process, say); the host's loop has serveUntil. */
inline bool waitUntil (const std::function<bool()>& condition, Milliseconds timeout = generous)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return condition();
        std::this_thread::sleep_for (Milliseconds (1));
    }
    return true;
}
} // namespace tarvolen::xhost
