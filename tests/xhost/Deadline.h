#pragma once

#include "support/Deadline.h"

namespace tarvolen::xhost
{
using Milliseconds = testwait::Milliseconds;
using testwait::generous;

/** For what the host's own loop does not drive (another process, say); the host's loop has serveUntil. */
inline bool waitUntil (const std::function<bool()>& condition, Milliseconds timeout = generous)
{
    return testwait::until (condition, timeout);
}
} // namespace tarvolen::xhost
