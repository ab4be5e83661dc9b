#include "framework/platform/Platform.h"

#include <cstdlib>
#include <pthread.h>
#include <sched.h>

namespace quendrix::platform
{
namespace
{
bool isAbsolute (const char* path)
{
    return path != nullptr && path[0] == '/';
}

std::string withoutTrailingSlashes (std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}
} // namespace

std::string sharedDataFolder()
{
    if (const char* xdg = std::getenv ("XDG_DATA_HOME"); isAbsolute (xdg))
    {
        auto folder = withoutTrailingSlashes (xdg);
        if (folder != "/")
            return folder;
    }

    if (const char* home = std::getenv ("HOME"); isAbsolute (home))
    {
        auto folder = withoutTrailingSlashes (home);
        if (folder != "/")
            return folder + "/.local/share";
    }

    return {};
}

std::uintptr_t currentThreadId() noexcept
{
    static_assert (sizeof (pthread_t) <= sizeof (std::uintptr_t));
    return static_cast<std::uintptr_t> (pthread_self());
}

void yieldThread() noexcept
{
    sched_yield();
}
} // namespace quendrix::platform
