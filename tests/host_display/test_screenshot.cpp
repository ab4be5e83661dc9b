// Screenshots of the editor through the built bundles, as the display shows it: checks of single pixels and
// of shares of colours, never of the whole image.

#include "DisplayFixture.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

using namespace tarvolen::testing;
namespace host = tarvolen::host;

namespace
{
const auto timeout = std::chrono::duration_cast<std::chrono::milliseconds> (testwait::generous);

/** The pixel of the screenshot at a point of the editor's design (832 x 504), shown at a scale: the screen
    pixel that the design point falls in. */
juce::Colour pixelAt (const juce::Image& shot, juce::Point<float> inDesign, double scale)
{
    const auto x = (int)std::floor (inDesign.x * scale), y = (int)std::floor (inDesign.y * scale);
    return shot.getPixelAt (juce::jlimit (0, shot.getWidth() - 1, x),
                            juce::jlimit (0, shot.getHeight() - 1, y));
}

/** The share of the screenshot's pixels that are the commonest colour. */
double shareOfCommonestColour (const juce::Image& shot)
{
    std::map<juce::uint32, int> counts;
    int commonest = 0;
    for (int y = 0; y < shot.getHeight(); ++y)
        for (int x = 0; x < shot.getWidth(); ++x)
            commonest = std::max (commonest, ++counts[shot.getPixelAt (x, y).getARGB()]);
    return (double)commonest / (shot.getWidth() * shot.getHeight());
}

/** Within a few steps of a colour in every channel (the resampled background and the edges of shapes are not
    exact). */
std::function<bool (juce::Colour)> near (juce::uint32 rgb, int tolerance = 4)
{
    const juce::Colour expected (0xFF000000u | rgb);
    return [expected, tolerance] (juce::Colour c)
    {
        return std::abs (c.getRed() - expected.getRed()) <= tolerance &&
               std::abs (c.getGreen() - expected.getGreen()) <= tolerance &&
               std::abs (c.getBlue() - expected.getBlue()) <= tolerance;
    };
}

/** One thing the screenshot must show: what, where in the design, and what the pixel there must be; with a
    reach of 1, one of the screen pixels next to it may hold it instead (the thin edge of a shape falls across
    pixels differently at each scale). */
struct Probe
{
    const char* what;
    juce::Point<float> at;
    std::function<bool (juce::Colour)> holds;
    int reach = 0;
};

/** Whether the screenshot holds the probe; the colour at the probe's own pixel. */
std::pair<bool, juce::Colour> check (const juce::Image& shot, const Probe& probe, double scale)
{
    const auto x = (int)std::floor (probe.at.x * scale), y = (int)std::floor (probe.at.y * scale);
    const auto own = pixelAt (shot, probe.at, scale);

    for (int dy = -probe.reach; dy <= probe.reach; ++dy)
        for (int dx = -probe.reach; dx <= probe.reach; ++dx)
            if (probe.holds (shot.getPixelAt (juce::jlimit (0, shot.getWidth() - 1, x + dx),
                                              juce::jlimit (0, shot.getHeight() - 1, y + dy))))
                return {true, own};

    return {false, own};
}

// The section colours and their line colours, the backdrop's greys.
constexpr juce::uint32 controlColour = 0xCD8D7A, thickenColour = 0xDBCC95, flavourColour = 0xC3E2C2;
constexpr juce::uint32 controlLine = 0x684338, thickenLine = 0x867D59, flavourLine = 0x627961;
constexpr juce::uint32 headerGrey = 0x202020, panelGrey = 0x2E2E2E;

/** What the skinned editor shows with the default preset loaded, at the centres of design pixels: the
    dividers the main component paints, the background image behind the widgets, and the faces of knobs (a
    ring in the section's colour around the panel's grey). */
std::vector<Probe> editorProbes()
{
    std::vector<Probe> probes = {
        {"the header band", {400.5f, 10.5f}, near (headerGrey)},
        {"the header band at the top right", {820.5f, 3.5f}, near (headerGrey)},
        {"the control panel between its power switch and title", {100.5f, 135.5f}, near (panelGrey)},
        {"the control panel below its last knob", {230.5f, 440.5f}, near (panelGrey)},
        {"the thicken panel beside its solo switch", {470.5f, 380.5f}, near (panelGrey)},
        {"the flavour panel below its last knob", {720.5f, 440.5f}, near (panelGrey)},
    };

    // A mark of the artwork: what it is, where it starts (a divider's left end, a knob's top left corner) and
    // its colour.
    struct Mark
    {
        const char* what;
        float x, y;
        juce::uint32 colour;
    };

    const Mark dividers[] = {
        {"the control section's upper divider", 90.0f, 243.0f, controlLine},
        {"the control section's lower divider", 90.0f, 336.0f, controlLine},
        {"the thicken section's upper divider", 335.0f, 243.0f, thickenLine},
        {"the thicken section's lower divider", 335.0f, 336.0f, thickenLine},
        {"the flavour section's upper divider", 580.0f, 243.0f, flavourLine},
        {"the flavour section's lower divider", 580.0f, 336.0f, flavourLine},
    };

    for (const auto& d : dividers)
    {
        // Near both ends and in the middle, and a pixel clear of it above and below.
        for (float along : {1.5f, 78.5f, 154.5f})
            probes.push_back ({d.what, {d.x + along, d.y + 0.5f}, near (d.colour, 2), 1});
        probes.push_back ({"the panel above a divider", {d.x + 78.5f, d.y - 1.5f}, near (panelGrey)});
        probes.push_back ({"the panel below a divider", {d.x + 78.5f, d.y + 2.5f}, near (panelGrey)});
    }

    // Each knob is 42 x 42: its ring, 2 pixels wide, one pixel inside its bounds; nothing at its centre.
    const Mark knobs[] = {
        {"the drive knob", 118.0f, 261.0f, controlColour},
        {"the spread knob", 364.0f, 168.0f, thickenColour},
        {"the tail knob", 609.0f, 168.0f, flavourColour},
    };

    for (const auto& k : knobs)
    {
        probes.push_back ({k.what, {k.x + 1.5f, k.y + 21.0f}, near (k.colour, 8), 1});
        probes.push_back ({k.what, {k.x + 40.5f, k.y + 21.0f}, near (k.colour, 8), 1});
        probes.push_back ({k.what, {k.x + 21.0f, k.y + 40.5f}, near (k.colour, 8), 1});
        probes.push_back ({"the panel in a knob's face", {k.x + 21.0f, k.y + 21.0f}, near (panelGrey)});
    }

    return probes;
}

/** The editor's scale in a screenshot: the main component fills its height. */
double scaleOf (const juce::Image& shot)
{
    return shot.getHeight() / 504.0;
}

void expectEditorPainted (const host::Screenshot& shot)
{
    ASSERT_TRUE (shot.image.isValid()) << shot.error;
    EXPECT_TRUE (shot.note.isEmpty()) << shot.note;

    // Drawn: many colours, none of them nearly everywhere.
    EXPECT_LT (shareOfCommonestColour (shot.image), 0.95);

    const auto scale = scaleOf (shot.image);
    EXPECT_NEAR (shot.image.getWidth(), 832.0 * scale, 1.0) << "the design's proportions";

    for (const auto& probe : editorProbes())
    {
        const auto [holds, colour] = check (shot.image, probe, scale);
        EXPECT_TRUE (holds) << probe.what << " at " << probe.at.toString() << " (scale " << scale << ") is #"
                            << colour.toDisplayString (false);
    }
}

/** The editor as the display shows it once the probe holds and the picture has stayed the same for a few
    frames; an invalid image when that did not happen in time. */
juce::Image shownOnceItHolds (juce::AudioPluginInstance& plugin, const Probe& probe)
{
    const host::x11::Display display;
    host::EditorWindow window (plugin);
    std::optional<host::x11::Pixels> last;
    juce::Image image;
    auto nextGrab = std::chrono::steady_clock::now();

    const bool held = host::runMessagesUntil (
        [&]
        {
            const auto shown = host::shownEditor (display, window);
            if (!shown || !shown->fillsHost || std::chrono::steady_clock::now() < nextGrab)
                return false;
            nextGrab = std::chrono::steady_clock::now() + std::chrono::milliseconds (50);
            auto pixels = display.grab (shown->window);
            if (!pixels)
                return false;
            const bool same = last.has_value() && *last == *pixels;
            last = std::move (pixels);
            if (!same)
                return false;
            image = host::toImage (*last);
            return check (image, probe, scaleOf (image)).first;
        },
        timeout);

    return held ? image : juce::Image();
}

std::unique_ptr<juce::AudioPluginInstance> loadPrepared (Format format)
{
    auto plugin = loadPlugin (format);
    if (plugin != nullptr)
        plugin->prepareToPlay (48000.0, 512);
    return plugin;
}
} // namespace

class EditorScreenshot : public HostTest
{
};

TEST_P (EditorScreenshot, ShowsTheEditorPaintedAtItsSize)
{
    TARVOLEN_SKIP_WITHOUT_DISPLAY();
    auto plugin = loadPrepared (GetParam());
    ASSERT_NE (plugin, nullptr);

    const auto shot = host::screenshotEditor (*plugin, 1.0, timeout);
    expectEditorPainted (shot);

    // The whole editor, at the size its host side has (the host's window follows the editor's fixed
    // proportions, which may take a pixel off the width).
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_NEAR (shot.image.getWidth(), editor->getWidth(), 1);
    EXPECT_EQ (shot.image.getHeight(), editor->getHeight());
}

TEST_P (EditorScreenshot, WithThePlugInSwitchedOffTheVeilCoversTheWholeEditor)
{
    TARVOLEN_SKIP_WITHOUT_DISPLAY();
    auto plugin = loadPrepared (GetParam());
    ASSERT_NE (plugin, nullptr);

    juce::AudioProcessorParameter* power = nullptr;
    for (auto* parameter : plugin->getParameters())
        if (parameter->getName (64) == "Power")
            power = parameter;
    ASSERT_NE (power, nullptr);
    power->setValueNotifyingHost (0.0f);

    // Once faded in: the veil's colour (#2B252D at an opacity of 191) over everything, its message in the
    // middle. The fade is a quarter of a second of changing frames, which a busy machine may leave still for
    // longer than a screenshot waits for the picture to settle: this waits for the faded-in header itself.
    const Probe header{"the header under the veil", {400.5f, 10.5f}, near (0x28242A)};
    const auto image = shownOnceItHolds (*plugin, header);
    ASSERT_TRUE (image.isValid()) << "the editor was not shown with the veil faded in";
    const host::Screenshot shot{image, {}, {}};
    const auto scale = scaleOf (shot.image);

    const Probe veiled[] = {
        header,
        {"the control panel under the veil", {100.5f, 135.5f}, near (0x2C272D)},
        {"the flavour panel under the veil, at the bottom right", {720.5f, 440.5f}, near (0x2C272D)},
        {"the drive knob's ring under the veil", {119.5f, 282.0f}, near (0x533F40, 10), 1},
    };

    for (const auto& probe : veiled)
    {
        const auto [holds, colour] = check (shot.image, probe, scale);
        EXPECT_TRUE (holds) << probe.what << " is #" << colour.toDisplayString (false);
    }

    // The message: light pixels in a band across the middle, none in the same band higher up.
    auto lightPixelsIn = [&] (juce::Rectangle<float> inDesign)
    {
        const auto area = (inDesign * (float)scale).getSmallestIntegerContainer();
        int light = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                light += shot.image.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;
        return light;
    };
    EXPECT_GT (lightPixelsIn ({266.0f, 240.0f, 300.0f, 24.0f}), 100);
    EXPECT_EQ (lightPixelsIn ({266.0f, 60.0f, 300.0f, 24.0f}), 0);
}

TEST_P (EditorScreenshot, WithNoScaleStoredItOpensAtTheDisplaysOwn)
{
    TARVOLEN_SKIP_WITHOUT_DISPLAY();
    auto plugin = loadPrepared (GetParam());
    ASSERT_NE (plugin, nullptr);

    const auto shot = host::screenshotEditor (*plugin, 1.0, timeout);
    ASSERT_TRUE (shot.image.isValid()) << shot.error;

    // The display runs at 96 DPI: the scale is the square root of its area over 1920 x 1080. The host's
    // window follows the editor's fixed proportions, which may take a pixel off the width.
    const host::x11::Display display;
    ASSERT_TRUE (display.isOpen());
    const auto scale =
        std::sqrt ((float)display.screenWidth() * (float)display.screenHeight() / (1920.0f * 1080.0f));
    EXPECT_EQ (shot.image.getHeight(), juce::roundToInt (504.0f * scale));
    EXPECT_NEAR (shot.image.getWidth(), juce::roundToInt (832.0f * scale), 1);
}

TEST_P (EditorScreenshot, TheHostsResizeScalesTheEditor)
{
    TARVOLEN_SKIP_WITHOUT_DISPLAY();
    auto plugin = loadPrepared (GetParam());
    ASSERT_NE (plugin, nullptr);

    const auto unscaled = host::screenshotEditor (*plugin, 1.0, timeout);
    ASSERT_TRUE (unscaled.image.isValid()) << unscaled.error;

    // The main component is drawn at the new scale: the same things at the scaled places. Through the VST 2.4
    // the host sizes the plug-in's window and the editor follows it.
    const double scale = 1.25;
    const auto scaled = host::screenshotEditor (*plugin, scale, timeout);
    expectEditorPainted (scaled);
    EXPECT_TRUE (scaled.note.isEmpty()) << scaled.note;
    EXPECT_NEAR (scaled.image.getWidth(), unscaled.image.getWidth() * scale, 1.0);
    EXPECT_NEAR (scaled.image.getHeight(), unscaled.image.getHeight() * scale, 1.0);

    // The size is remembered: the next editor opens at it.
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getHeight(), scaled.image.getHeight());
}

INSTANTIATE_TEST_SUITE_P (Formats, EditorScreenshot, ::testing::Values (Format::vst3, Format::vst2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });

TEST (EditorScreenshotCommand, WritesTheEditorAsAPng)
{
    TARVOLEN_SKIP_WITHOUT_DISPLAY();
    juce::TemporaryFile png (".png");

    juce::ChildProcess tool;
    ASSERT_TRUE (tool.start (juce::StringArray{TARVOLEN_HOST_TOOL, "screenshot", TARVOLEN_VST3_MODULE,
                                               "--out", png.getFile().getFullPathName()}));
    ASSERT_TRUE (tool.waitForProcessToFinish ((int)timeout.count())) << "the host tool did not finish";
    const auto output = tool.readAllProcessOutput();
    ASSERT_EQ (tool.getExitCode(), 0u) << output;

    const auto image = juce::ImageFileFormat::loadFrom (png.getFile());
    ASSERT_TRUE (image.isValid()) << output;
    expectEditorPainted ({image, {}, {}});

    auto plugin = loadPlugin (Format::vst3);
    ASSERT_NE (plugin, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_NEAR (image.getWidth(), editor->getWidth(), 1);
    EXPECT_EQ (image.getHeight(), editor->getHeight());
}
