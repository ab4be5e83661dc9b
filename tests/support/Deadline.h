#pragma once

#include <chrono>
#include <functional>
#include <thread>

/** Waiting on a condition with a deadline, without JUCE: for the tests' own host as for every other test
    (Waiting.h builds on it). */
namespace testwait
{
using Milliseconds = std::chrono::milliseconds;

/** The deadline of a wait for something that takes milliseconds: far beyond what the wait takes when all is
    well, so that a loaded machine never reaches it. */
constexpr Milliseconds generous{30000};

/** Checks the condition about once a millisecond until it holds or the time runs out; returns the
    condition. */
inline bool until (const std::function<bool()>& condition, Milliseconds timeout = generous)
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
} // namespace testwait
