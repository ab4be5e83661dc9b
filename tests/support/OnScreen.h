#pragma once

#include "support/Waiting.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** What the tests on a display share: whether there is one, and a pointer and keyboard focus driven as the
    window system would report them. */
namespace on_screen
{
inline bool hasDisplay()
{
    return !juce::Desktop::getInstance().getDisplays().displays.isEmpty();
}

constexpr const char* noDisplay =
    "no display: these tests need one (./scripts/test runs them under xvfb-run)";

/** The pointer at a position in a window on the desktop, with the given buttons held: the system's pointer
    moves there (JUCE asks it where the pointer is), and the window's peer is told of the move or press at
   once, 20 ms after the event before (time holds the last event's time). */
inline void pointerAt (juce::Component& window, juce::Point<float> position, juce::ModifierKeys mods,
                       juce::int64& time)
{
    juce::Desktop::setMousePosition (window.localPointToGlobal (position.roundToInt()));
    time += 20;
    window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                        juce::MouseInputSource::defaultPressure,
                                        juce::MouseInputSource::defaultOrientation, time);
}

/** Gives the component the keyboard focus, once the window system has shown its window. */
inline bool focus (juce::Component& c)
{
    return testwait::pumpUntil (
        [&]
        {
            c.grabKeyboardFocus();
            return c.hasKeyboardFocus (true);
        });
}

/** A test with a window of its own on the display (skipped without one) at the top left, of the given size,
    in a LookAndFeel; a pointer and keyboard focus that the test drives as the window system would report
    them. After the test the pointer leaves the window (nothing stays under it) and the window the desktop. */
template <typename LookAndFeel> class WindowTest : public ::testing::Test
{
protected:
    WindowTest (int width, int height) : windowWidth (width), windowHeight (height) {}

    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << noDisplay;

        window.setLookAndFeel (&lookAndFeel);
        window.setBounds (0, 0, windowWidth, windowHeight);
        window.addToDesktop (0);
        window.setVisible (true);
        peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
    }

    void TearDown() override
    {
        if (peer != nullptr)
        {
            pointerAt ({(float)windowWidth + 100.0f, (float)windowHeight + 160.0f});
            window.removeFromDesktop();
        }

        window.setLookAndFeel (nullptr);
    }

    /** The pointer at a position in the window, with the given buttons held (see on_screen::pointerAt). */
    void pointerAt (juce::Point<float> position, juce::ModifierKeys mods = {})
    {
        on_screen::pointerAt (window, position, mods, time);
    }

    /** Gives the component the keyboard focus, once the window system has shown the window. */
    bool focus (juce::Component& c) { return on_screen::focus (c); }

    const int windowWidth, windowHeight;
    LookAndFeel lookAndFeel;
    juce::Component window;
    juce::ComponentPeer* peer = nullptr;
    juce::int64 time = juce::Time::currentTimeMillis();
};
} // namespace on_screen
