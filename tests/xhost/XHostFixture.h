#pragma once

#include "xhost/WindowManager.h"
#include "xhost/XHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <tuple>

namespace tarvolen::xhost::testing
{
/** What the host's window lives on: a bare X server, or one that a click-to-focus window manager (openbox)
    manages. */
enum class Desktop
{
    bare,
    openbox
};

/** A connection for looking at windows as the server has them. */
using XDisplay = ::tarvolen::host::x11::Display;

inline const char* desktopName (Desktop desktop)
{
    return desktop == Desktop::bare ? "bare" : "openbox";
}

// For gtest's messages.
inline void PrintTo (Desktop desktop, std::ostream* out)
{
    *out << desktopName (desktop);
}

inline std::string modulePath (Format format)
{
    return format == Format::vst3 ? TARVOLEN_VST3_MODULE : TARVOLEN_VST2_MODULE;
}

/** Whether the X server that DISPLAY names answers. The connection that asks stays open until the program
    ends, so that the server never sees its last client go between two tests' connections. */
inline bool haveDisplay()
{
    static const XDisplay probe;
    return probe.isOpen();
}

/** The editor's size at its default scale on a display: the square root of the display's area over
    1920 x 1080 at 96 DPI (the test display's density), each side to the nearest pixel. */
inline Size defaultEditorSize (const XDisplay& display)
{
    const auto scale =
        std::sqrt ((float)display.screenWidth() * (float)display.screenHeight() / (1920.0f * 1080.0f));
    return {(int)std::lrint (832.0f * scale), (int)std::lrint (504.0f * scale)};
}

/** The host's tests for each format on each desktop: under openbox the fixture starts the manager before the
    test and stops it after. */
class HostTest : public ::testing::TestWithParam<std::tuple<Format, Desktop>>
{
protected:
    Format format() const { return std::get<0> (GetParam()); }
    Desktop desktop() const { return std::get<1> (GetParam()); }

    void SetUp() override
    {
        if (!haveDisplay())
            GTEST_SKIP() << "no X display: ./scripts/test runs these tests under xvfb-run; by hand, run them "
                            "under ./scripts/on-display";
        if (!Host::haveTestExtension())
            GTEST_SKIP() << "the X server has no test extension";

        if (desktop() == Desktop::openbox)
        {
            std::string error;
            windowManager = WindowManager::startOpenbox (error);
            ASSERT_NE (windowManager, nullptr) << error;
        }
        else
        {
            ASSERT_FALSE (WindowManager::screenIsManaged()) << "a window manager runs on the test display";
        }
    }

    void TearDown() override
    {
        host.reset();
        windowManager.reset();
    }

    /** Loads the plug-in of the test's format into the fixture's host. */
    Host* load()
    {
        std::string error;
        host = Host::load (format(), modulePath (format()), error);
        EXPECT_NE (host, nullptr) << error;
        return host.get();
    }

    /** Opens the editor and waits until it has painted; the last grab goes to the out parameter. */
    ::testing::AssertionResult openAndPaint (Pixels* painted = nullptr)
    {
        std::string error;
        if (!host->openEditor (error))
            return ::testing::AssertionFailure() << error;
        if (!host->waitUntilPainted (generous, painted))
            return ::testing::AssertionFailure() << "the editor did not paint a steady picture";
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<WindowManager> windowManager;
    std::unique_ptr<Host> host;
};

inline std::string settingName (const ::testing::TestParamInfo<std::tuple<Format, Desktop>>& info)
{
    return std::string (formatName (std::get<0> (info.param))) + "_" + desktopName (std::get<1> (info.param));
}
} // namespace tarvolen::xhost::testing

/** Every host test for both formats, on a bare server and under openbox. */
#define TARVOLEN_XHOST_SETTINGS(suite)                                                                       \
    INSTANTIATE_TEST_SUITE_P (                                                                               \
        Settings, suite,                                                                                     \
        ::testing::Combine (                                                                                 \
            ::testing::Values (::tarvolen::xhost::Format::vst3, ::tarvolen::xhost::Format::vst2),            \
            ::testing::Values (::tarvolen::xhost::testing::Desktop::bare,                                    \
                               ::tarvolen::xhost::testing::Desktop::openbox)),                               \
        ::tarvolen::xhost::testing::settingName)
