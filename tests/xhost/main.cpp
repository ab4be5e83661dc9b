// The tests of the tests' own host: on the X display that DISPLAY names (./scripts/test runs them under
// xvfb-run), for each format on a bare server and under a window manager. Without a display they skip.

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
