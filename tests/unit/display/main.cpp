// The tests that need a display: keyboard focus, the pointer over a component, a window of its own. They run
// under xvfb-run (./scripts/test does that) and skip with a message where no display can be opened.

#include "support/XServer.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    x_server::prepare();

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    x_server::release();
    return result;
}
