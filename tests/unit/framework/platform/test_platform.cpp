/*
 * Checks the platform helpers, the move-only scope guard and the home page address filter through
 * what they return or how often a counter goes up. The folder test and the address test each run a
 * table of inputs with the expected answers. The folder cases work through the process
 * environment, so other threads must not read or change it while they run.
 */
#include "framework/platform/ErasedScopeGuard.h"
#include "framework/platform/Platform.h"
#include "framework/platform/ProductConstants.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <thread>

namespace
{
/** Sets or unsets an environment variable for the life of the object. */
class ScopedEnv
{
public:
    ScopedEnv (const char* n, const char* value) : name (n)
    {
        // Copied into a string before the variable changes, since getenv's pointer may not survive
        // a later setenv. An unset variable leaves previous empty, which is different from one set
        // to "".
        if (const char* old = std::getenv (n))
            previous = old;
        if (value != nullptr)
            setenv (n, value, 1);
        else
            unsetenv (n);
    }
    ~ScopedEnv()
    {
        if (previous)
            setenv (name, previous->c_str(), 1);
        else
            unsetenv (name);
    }

private:
    // Only the pointer is kept, so the text must outlive the object; the literals passed here do.
    const char* name;
    std::optional<std::string> previous;
};
} // namespace

TEST (Platform, SharedDataFolderFollowsXdgThenHomeAndNeverTheRoot)
{
    struct Case
    {
        const char* xdg;
        const char* home;
        std::string expected;
    };
    // A trailing slash is dropped, so "/data/xdg/" gives "/data/xdg". A relative or empty first
    // path falls through to the home folder, and when neither path is usable, or both are "/", the
    // answer is an empty string.
    const Case cases[] = {
        {"/data/xdg", "/home/u", "/data/xdg"},
        {"/data/xdg/", "/home/u", "/data/xdg"},
        {"relative/xdg", "/home/u", "/home/u/.local/share"},
        {"", "/home/u", "/home/u/.local/share"},
        {nullptr, "/home/u/", "/home/u/.local/share"},
        {nullptr, nullptr, ""},
        {"relative", "relative-home", ""},
        {"/", "/", ""},
    };
    for (const auto& c : cases)
    {
        // Both objects end with the pass, so each case starts from the original environment.
        ScopedEnv xdg ("XDG_DATA_HOME", c.xdg);
        ScopedEnv home ("HOME", c.home);
        EXPECT_EQ (quendrix::platform::sharedDataFolder(), c.expected)
            << (c.xdg ? c.xdg : "(unset)") << " / " << (c.home ? c.home : "(unset)");
    }
}

TEST (Platform, ThreadIdsDifferBetweenLiveThreads)
{
    std::set<std::uintptr_t> ids{quendrix::platform::currentThreadId()};
    std::uintptr_t other = 0;
    testwait::Thread t ([&] { other = quendrix::platform::currentThreadId(); });
    // Joined before other is read, so the write is complete and visible here.
    t.join();
    ids.insert (other);
    EXPECT_EQ (ids.size(), 2u);
    EXPECT_EQ (quendrix::platform::currentThreadId(), quendrix::platform::currentThreadId());
    quendrix::platform::yieldThread();
}

TEST (ErasedScopeGuard, RunsOnceOnDestructionResetOrMoveOver)
{
    int runs = 0;
    {
        juce::ErasedScopeGuard guard ([&] { ++runs; });
        // The move leaves guard with nothing to run, so the block's end adds 1 and not 2.
        juce::ErasedScopeGuard moved (std::move (guard));
        EXPECT_EQ (runs, 0);
    }
    EXPECT_EQ (runs, 1);

    juce::ErasedScopeGuard a ([&] { ++runs; });
    a.reset();
    a.reset();
    EXPECT_EQ (runs, 2);

    juce::ErasedScopeGuard b ([&] { ++runs; });
    // The old function takes runs from 2 to 3. The temporary has given its function away and adds
    // nothing when destroyed.
    b = juce::ErasedScopeGuard ([&] { runs += 10; }); // the old function runs when replaced
    EXPECT_EQ (runs, 3);
    // Drops the function without running it; otherwise runs would reach 13.
    b.release();
    EXPECT_EQ (runs, 3);

    static_assert (!std::is_copy_constructible_v<juce::ErasedScopeGuard>);
}

TEST (ProductConstants, OnlyAPlainHttpsAddressIsAHomePage)
{
    struct Case
    {
        const char* address;
        bool safe;
    };

    // JUCE hands the address to a shell on Linux: nothing in it may end a quoted word or start an expansion.
    const Case cases[] = {
        {"https://vemblor.example", true},
        {"https://vemblor.example/plug-ins/tarvolen?from=editor#top", true},
        {"http://vemblor.example", false},
        {"https://", false},
        {"vemblor.example", false},
        {"https://vemblor.example/\"; rm -rf ~", false},
        {"https://vemblor.example/'", false},
        {"https://vemblor.example/$(id)", false},
        {"https://vemblor.example/`id`", false},
        {"https://vemblor.example/\\", false},
        {"https://vemblor.example/a b", false},
        {"https://vemblor.example/\n", false},
    };

    for (const auto& c : cases)
        EXPECT_EQ (quendrix::product::isSafeHomePageAddress (c.address), c.safe) << c.address;

    EXPECT_TRUE (quendrix::product::isSafeHomePageAddress (quendrix::product::homePageAddress));
}
