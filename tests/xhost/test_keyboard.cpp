// The keyboard in the embedded editor, as a user meets it in a host whose window the plug-in's window sits
// in: the save panel's name field takes the keys as the panel opens and when it is clicked, also under a
// window manager that focuses the host's window at every click; no key reaches a control behind the panel;
// and once the panel has closed, the keys go to the host's own window again.

#include "xhost/XHostFixture.h"

#include <X11/keysym.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>

using namespace tarvolen::xhost;
using namespace tarvolen::xhost::testing;
namespace fs = std::filesystem;

namespace
{
/** Points XDG_DATA_HOME (where the plug-in keeps its presets) at a fresh folder for the scope. */
struct ScopedDataFolder
{
    ScopedDataFolder()
        : folder (fs::temp_directory_path() /
                  ("tarvolen-xhost-keyboard-" + std::to_string (std::random_device{}())))
    {
        fs::create_directories (folder);

        if (const char* old = std::getenv ("XDG_DATA_HOME"))
            previous = old;

        ::setenv ("XDG_DATA_HOME", folder.c_str(), 1);
    }

    ~ScopedDataFolder()
    {
        if (previous.has_value())
            ::setenv ("XDG_DATA_HOME", previous->c_str(), 1);
        else
            ::unsetenv ("XDG_DATA_HOME");

        std::error_code ignored;
        fs::remove_all (folder, ignored);
    }

    fs::path userPreset (const std::string& name) const
    {
        return folder / "Vemblor" / "Tarvolen" / "Presets" / "User" / (name + ".vmbl");
    }

    const fs::path folder;
    std::optional<std::string> previous;
};

/** The save panel's dark box colour, apart from the editor's greys behind it. */
constexpr std::uint32_t panelColour = 0xff2b252du;

int channel (std::uint32_t argb, int shift)
{
    return (int)((argb >> shift) & 0xffu);
}

bool near (std::uint32_t a, std::uint32_t b, int tolerance)
{
    for (const int shift : {16, 8, 0})
        if (std::abs (channel (a, shift) - channel (b, shift)) > tolerance)
            return false;

    return true;
}

class KeyboardTest : public HostTest
{
protected:
    /** The editor's scale: its window's height over the design's. */
    double scale() const
    {
        const auto area = host->pluginArea();
        return area.has_value() ? area->height / 504.0 : 1.0;
    }

    int atScale (double design) const { return (int)std::lround (design * scale()); }

    /** Clicks at a point of the editor's design (832 x 504) and serves until the plug-in has the keyboard's
        input focus after it. Under a window manager the click first gives it to the host's window and the
        plug-in takes it back once it has seen the click: keys typed before that go to the host. */
    ::testing::AssertionResult clickAt (double designX, double designY)
    {
        const auto focusChanges = host->focusEvents().size();

        if (!host->clickInPlugin (atScale (designX), atScale (designY)))
            return ::testing::AssertionFailure() << "the click did not reach the plug-in's window";

        const auto pluginHasTheKeys = [&]
        {
            if (windowManager != nullptr && host->focusEvents().size() == focusChanges)
                return false; // the manager has not handled the click yet

            return host->focusedWindow() == host->pluginWindow();
        };

        if (!host->serveUntil (pluginHasTheKeys))
            return ::testing::AssertionFailure() << "the plug-in's window did not take the input focus";

        return ::testing::AssertionSuccess();
    }

    bool shows (double designX, double designY, std::uint32_t colour) const
    {
        const auto pixels = host->grabPlugin();
        return pixels.has_value() &&
               near (pixelAt (*pixels, atScale (designX), atScale (designY)), colour, 2);
    }

    /** Whether any pixel in a box of the design is lit as typed text is (the skin's light grey, 193; the
        field's placeholder is drawn at half of it over the panel, about 118). */
    bool showsText (int x, int y, int width, int height) const
    {
        const auto pixels = host->grabPlugin();

        for (int row = y; pixels.has_value() && row < y + height; ++row)
            for (int column = x; column < x + width; ++column)
                if (channel (pixelAt (*pixels, atScale (column + 0.5), atScale (row + 0.5)), 16) > 0xa0)
                    return true;

        return false;
    }

    bool panelShows() const { return shows (260.5, 170.5, panelColour); }
};

// The control section's power switch, the save button in the header and the save panel's name field, in the
// design's coordinates.
constexpr double powerX = 79.5, powerY = 135.5;
constexpr double saveButtonX = 572.0, saveButtonY = 35.0;
constexpr double fieldX = 413.0, fieldY = 249.0;
} // namespace

class SavePanelKeys : public KeyboardTest
{
};

TEST_P (SavePanelKeys, ANameTypedIntoTheFieldSavesAPresetAndTheHostHasTheKeysOnceThePanelCloses)
{
    ScopedDataFolder data;
    ASSERT_NE (load(), nullptr);
    ASSERT_TRUE (openAndPaint());

    // A section's power switch clicked off and on again just before: a button that had kept the keyboard
    // would take the panel's Return and switch the section off behind it.
    const auto power = host->parameterIndex ("Control Power");
    ASSERT_GE (power, 0);

    for (const double expected : {0.0, 1.0})
    {
        ASSERT_TRUE (clickAt (powerX, powerY));
        ASSERT_TRUE (host->serveUntil ([&] { return host->parameter (power) == expected; }))
            << "the power switch did not switch to " << expected;
    }

    const auto before = host->parameters();

    // The panel opens with the keyboard on its field: the name's first part is typed at once.
    ASSERT_FALSE (panelShows());
    ASSERT_TRUE (clickAt (saveButtonX, saveButtonY));
    ASSERT_TRUE (host->serveUntil ([&] { return panelShows(); })) << "the save panel did not open";
    // (the box begins after the caret, which stands at the field's left while it is empty)
    ASSERT_FALSE (showsText (297, 240, 45, 18)) << "the field is not empty";
    host->clearKeyEvents();
    Host::typeText ("Deep");
    ASSERT_TRUE (host->serveUntil ([&] { return showsText (297, 240, 45, 18); }))
        << "the typed text did not show in the name field";

    // A click on the field keeps the keys there, however the window manager moves the input focus.
    ASSERT_TRUE (clickAt (fieldX, fieldY));
    Host::typeText (" Sound");
    Host::pressKey ("Return");

    const auto saved = data.userPreset ("Deep Sound");
    ASSERT_TRUE (host->serveUntil ([&] { return fs::exists (saved); })) << "no " << saved;
    ASSERT_TRUE (host->serveUntil ([&] { return !panelShows(); })) << "the panel did not close once saved";
    EXPECT_TRUE (host->keyEvents().empty()) << host->keyEvents().size() << " typed keys reached the host";
    EXPECT_EQ (host->parameters(), before) << "a key moved a parameter";

    // The keyboard is the host's again: a key pressed with the pointer away from the editor reaches the
    // host's own window.
    ASSERT_TRUE (host->serveUntil ([&] { return host->focusedWindow() == host->hostWindow(); }))
        << "the input focus stayed with window " << host->focusedWindow();
    ASSERT_TRUE (host->movePointerAway());
    Host::pressKey ("space");
    EXPECT_TRUE (host->serveUntil ([&] { return host->hostSawKeyPress (XK_space); }))
        << "the host's window saw no space bar";
    EXPECT_EQ (host->parameters(), before) << "the space bar moved a parameter";
}

TEST_P (SavePanelKeys, CancellingThePanelGivesTheHostTheKeysBackAndSavesNothing)
{
    ScopedDataFolder data;
    ASSERT_NE (load(), nullptr);
    ASSERT_TRUE (openAndPaint());
    const auto before = host->parameters();

    ASSERT_TRUE (clickAt (saveButtonX, saveButtonY));
    ASSERT_TRUE (host->serveUntil ([&] { return panelShows(); })) << "the save panel did not open";
    Host::typeText ("Gone");
    ASSERT_TRUE (host->serveUntil ([&] { return showsText (297, 240, 45, 18); }));

    // "cancel", the left of the panel's two buttons (the keyboard goes back to the host at once).
    ASSERT_TRUE (host->clickInPlugin (atScale (348.0), atScale (289.0)));
    ASSERT_TRUE (host->serveUntil ([&] { return !panelShows(); })) << "the panel did not close";
    ASSERT_TRUE (host->serveUntil ([&] { return host->focusedWindow() == host->hostWindow(); }))
        << "the input focus stayed with window " << host->focusedWindow();

    host->clearKeyEvents();
    ASSERT_TRUE (host->movePointerAway());
    Host::pressKey ("space");
    EXPECT_TRUE (host->serveUntil ([&] { return host->hostSawKeyPress (XK_space); }));
    EXPECT_FALSE (fs::exists (data.folder / "Vemblor" / "Tarvolen" / "Presets" / "User" / "Gone.vmbl"));
    EXPECT_EQ (host->parameters(), before);
}

TARVOLEN_XHOST_SETTINGS (SavePanelKeys);
