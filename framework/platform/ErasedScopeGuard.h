#pragma once

#include <juce_core/juce_core.h>

#include <functional>

#if JUCE_MAJOR_VERSION == 7 && JUCE_MINOR_VERSION == 0 && JUCE_BUILDNUMBER < 12
namespace juce
{
/** Runs a function once, when destroyed or reset. Move-only. (Newer JUCE versions have this class; this is
   the same interface for the older ones.) */
class ErasedScopeGuard
{
public:
    ErasedScopeGuard() = default;
    explicit ErasedScopeGuard (std::function<void()> d) : detach (std::move (d)) {}

    ErasedScopeGuard (ErasedScopeGuard&& other) noexcept : detach (std::exchange (other.detach, nullptr)) {}

    ErasedScopeGuard& operator= (ErasedScopeGuard&& other) noexcept
    {
        if (this != &other)
        {
            reset();
            detach = std::exchange (other.detach, nullptr);
        }
        return *this;
    }

    ErasedScopeGuard (const ErasedScopeGuard&) = delete;
    ErasedScopeGuard& operator= (const ErasedScopeGuard&) = delete;

    ~ErasedScopeGuard() noexcept { reset(); }

    /** Runs the function now (if any), and forgets it. */
    void reset()
    {
        if (auto d = std::exchange (detach, nullptr))
            d();
    }

    /** Forgets the function without running it. */
    void release() { detach = nullptr; }

private:
    std::function<void()> detach;
};
} // namespace juce
#endif
