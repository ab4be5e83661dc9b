// The tests of this program are about the order in which a host starts things, so unlike the other programs'
// main this one starts nothing of JUCE: each test starts JUCE (and so its message manager) itself, at the
// point of the order it is about.

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
