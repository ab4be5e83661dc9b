// Sizes that a VST3 host forces on the editor through onSize, whatever its constraints say (Ardour does so
// when it lays out its plug-in window): the editor shows one picture, the one it shows in a window of the
// design's aspect at the same scale, at the largest scale that fits, with the backdrop colour in the spare
// area and every control where the picture shows it.

#include "xhost/XHostFixture.h"

#include <cmath>

using namespace tarvolen::xhost;
using namespace tarvolen::xhost::testing;

namespace
{
/** The editor's backdrop colour, around the picture. */
constexpr std::uint32_t backdropColour = 0xff282828u;

/** Whether two pixels differ by more than the anti-aliasing of an edge that lies a little elsewhere within
    its pixel (seen: up to 12 of 255). */
bool differ (std::uint32_t a, std::uint32_t b)
{
    for (const int shift : {16, 8, 0})
        if (std::abs ((int)((a >> shift) & 0xffu) - (int)((b >> shift) & 0xffu)) > 24)
            return true;

    return false;
}

/** How many pixels of the grab's rectangle at (x, y) differ from the reference's from its top-left corner. */
int differences (const Pixels& grab, int x, int y, const Pixels& reference, int width, int height)
{
    int count = 0;

    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            if (differ (pixelAt (grab, x + column, y + row), pixelAt (reference, column, row)))
                ++count;

    return count;
}

bool uniformly (const Pixels& grab, int x, int y, int width, int height, std::uint32_t colour)
{
    for (int row = y; row < y + height; ++row)
        for (int column = x; column < x + width; ++column)
            if (pixelAt (grab, column, row) != colour)
                return false;

    return true;
}

/** A switch at the picture's left and one in the output column at its right, at their middles in the
    design (832 x 504). */
struct Switch
{
    const char* parameter;
    double x, y;
};

constexpr Switch switches[] = {{"Control Power", 79.5, 135.5}, {"Safety Limiter", 785.0, 140.5}};
} // namespace

class ForcedSizes : public HostTest
{
protected:
    /** Forces the size and serves until the editor's window has it and has painted all of it. The window
        is made tiny first: growing from there, any of it that the editor has not painted since shows the
        host's own backdrop, so a picture left from the size before is never taken for the new one. */
    ::testing::AssertionResult force (Size size, Pixels& shown)
    {
        // No control is to show the pointer over it.
        if (!host->movePointerAway())
            return ::testing::AssertionFailure() << "the pointer did not leave the host's window";

        for (const auto step : {Size{40, 40}, size})
            if (!host->forceSize (step))
                return ::testing::AssertionFailure() << "the host's window did not take " << step;

        const auto painted = [&]
        {
            const auto area = host->pluginArea();
            const auto hostPixels = host->grabHost();

            if (!area.has_value() || area->size() != size || !hostPixels.has_value() ||
                std::count (hostPixels->argb.begin(), hostPixels->argb.end(), Host::backdrop) != 0)
                return false;

            const auto grab = host->grabPlugin();
            return grab.has_value() && *grab == *hostPixels;
        };

        if (!host->serveUntil (painted))
            return ::testing::AssertionFailure() << "the editor did not paint all of its window at " << size;

        if (!host->waitUntilPainted (generous, &shown))
            return ::testing::AssertionFailure() << "no steady picture at " << size;

        return ::testing::AssertionSuccess();
    }

    /** Serves until the plug-in's window shows the reference picture with its top-left corner at (x, y), as
        far as the window shows it: all but half a percent of its pixels. That half percent is what the
        editor draws a hair differently from one moment to the next, not a picture elsewhere or at another
        scale (which differs in several percent of them: 5.6 % in the wide window when its picture was not
       centred): until a size has held for a moment the background is drawn from the full-size image, which
       moves its one-pixel lines by a row, and an edge that lies a little elsewhere within its pixel rounds
       differently at another offset in the window. */
    ::testing::AssertionResult showsReference (const Pixels& reference, int x, int y, Pixels& shown)
    {
        int differing = -1;
        const auto matches = [&]
        {
            const auto grab = host->grabPlugin();

            if (!grab.has_value())
                return false;

            shown = *grab;
            const auto width = std::min (reference.width, grab->width - x);
            const auto height = std::min (reference.height, grab->height - y);
            differing = differences (*grab, x, y, reference, width, height);
            return differing <= width * height / 200;
        };

        if (host->serveUntil (matches))
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure()
               << differing << " pixels differ from the picture of the design's aspect at the same scale";
    }

    /** A click on a switch where the picture shows it moves the switch's parameter. */
    ::testing::AssertionResult switchAnswersAt (const Switch& control, int pictureX, int pictureY,
                                                double scale)
    {
        const auto index = host->parameterIndex (control.parameter);
        const auto before = host->parameter (index);

        if (!host->clickInPlugin (pictureX + (int)std::lround (control.x * scale),
                                  pictureY + (int)std::lround (control.y * scale)))
            return ::testing::AssertionFailure() << "the click did not reach the plug-in's window";

        if (!host->serveUntil ([&] { return host->parameter (index) != before; }))
            return ::testing::AssertionFailure()
                   << "\"" << control.parameter << "\" did not answer where the picture shows its switch";

        return ::testing::AssertionSuccess();
    }
};

TEST_P (ForcedSizes, EverySizeShowsOnePictureAtTheLargestScaleThatFits)
{
    ASSERT_NE (load(), nullptr);
    Pixels opened;
    ASSERT_TRUE (openAndPaint (&opened));
    const auto openingSize = host->pluginArea()->size();

    // Each forced size of another shape with the window of the design's aspect whose picture it shows: at
    // the same scale, so the same to the pixel. The smallest scale on the test display (1920 x 1200) is
    // 0.7027 (584 x 354), which 300 x 200 cuts at the right and the bottom.
    struct Case
    {
        const char* what;
        Size aspect, forced;
        int pictureX, pictureY; // where the picture lies in the forced window
    };

    const Case cases[] = {
        {"wide: the height decides",
         openingSize,
         {1400, openingSize.height},
         (1400 - openingSize.width) / 2,
         0},
        {"tall: the width decides", {1040, 630}, {1040, 800}, 0, 85},
        {"smaller than the smallest size", {584, 354}, {300, 200}, 0, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Pixels reference, shown;
        ASSERT_TRUE (force (c.aspect, reference));
        ASSERT_TRUE (force (c.forced, shown));
        ASSERT_TRUE (showsReference (reference, c.pictureX, c.pictureY, shown));

        // The spare area shows the backdrop colour, and the host's window is covered whole.
        EXPECT_TRUE (uniformly (shown, 0, 0, c.pictureX, shown.height, backdropColour))
            << "left of the picture";
        EXPECT_TRUE (uniformly (shown, c.pictureX + reference.width, 0,
                                std::max (0, shown.width - c.pictureX - reference.width), shown.height,
                                backdropColour))
            << "right of the picture";
        EXPECT_TRUE (uniformly (shown, 0, 0, shown.width, c.pictureY, backdropColour)) << "above the picture";
        EXPECT_TRUE (uniformly (shown, 0, c.pictureY + reference.height, shown.width,
                                std::max (0, shown.height - c.pictureY - reference.height), backdropColour))
            << "below the picture";
        const auto hostPixels = host->grabHost();
        ASSERT_TRUE (hostPixels.has_value());
        EXPECT_EQ (std::count (hostPixels->argb.begin(), hostPixels->argb.end(), Host::backdrop), 0)
            << "the host's own window shows";

        // The controls answer where the picture shows them, each switched and switched back: those that the
        // window shows (the output column lies beyond a window below the smallest size).
        const auto scale = reference.height / 504.0;

        for (const auto& control : switches)
        {
            if (c.pictureX + control.x * scale >= shown.width)
                continue;

            ASSERT_TRUE (switchAnswersAt (control, c.pictureX, c.pictureY, scale));
            ASSERT_TRUE (switchAnswersAt (control, c.pictureX, c.pictureY, scale));
        }
    }

    // Back at the size it opened at, the picture it opened with.
    Pixels back;
    ASSERT_TRUE (force (openingSize, back));
    ASSERT_TRUE (showsReference (opened, 0, 0, back));
}

// A VST 2.4 host can only resize its own window: the plug-in is never told of a forced size.
INSTANTIATE_TEST_SUITE_P (Settings, ForcedSizes,
                          ::testing::Combine (::testing::Values (Format::vst3),
                                              ::testing::Values (Desktop::bare, Desktop::openbox)),
                          settingName);
