#pragma once

#include "host/EditorWindow.h"
#include "host/HostFixture.h"

#include <gtest/gtest.h>

namespace tarvolen::testing
{
/** Whether the X server that DISPLAY names answers. */
inline bool haveDisplay()
{
    static const bool answers = [] { return host::x11::Display().isOpen(); }();
    return answers;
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
