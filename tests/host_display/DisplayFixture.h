#pragma once

#include "host/EditorWindow.h"
#include "host/HostFixture.h"

#include <gtest/gtest.h>

namespace tarvolen::testing
{
/** Whether the X server that DISPLAY names answers. The connection that asks stays open until the program
    ends, so that the server never sees its last client go between one connection of the test and the next
    (which makes a server reset, and refuse connections meanwhile). */
inline bool haveDisplay()
{
    static const host::x11::Display probe;
    return probe.isOpen();
}

inline const char* noDisplayMessage()
{
    return "no X display: ./scripts/test runs these tests under xvfb-run; by hand, run them under xvfb-run "
           "-a";
}
} // namespace tarvolen::testing

#define TARVOLEN_SKIP_WITHOUT_DISPLAY()                                                                      \
    do                                                                                                       \
    {                                                                                                        \
        if (!::tarvolen::testing::haveDisplay())                                                             \
            GTEST_SKIP() << ::tarvolen::testing::noDisplayMessage();                                         \
    } while (false)
