// Screenshots of the editor through the built bundles, as the display shows it: checks of single pixels and
// of shares of colours, never of the whole image.

#include "DisplayFixture.h"

#include <functional>
#include <map>

using namespace tarvolen::testing;
namespace host = tarvolen::host;

namespace
{
const auto timeout = std::chrono::duration_cast<std::chrono::milliseconds> (testwait::generous);

/** The pixel of the screenshot at a point of the editor, in the editor's own pixels at the scale it was
    shown at. */
juce::Colour pixelAt (const juce::Image& shot, juce::Point<float> inEditor, double scale)
{
    const auto p = (inEditor * (float)scale).roundToInt();
    return shot.getPixelAt (juce::jlimit (0, shot.getWidth() - 1, p.x),
                            juce::jlimit (0, shot.getHeight() - 1, p.y));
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

bool isBlack (juce::Colour c)
{
    return c.getRed() < 8 && c.getGreen() < 8 && c.getBlue() < 8;
}

/** One thing the screenshot must show: what, where in the editor, and what the pixel there must be. */
struct Probe
{
    const char* what;
    juce::Point<float> at;
    std::function<bool (juce::Colour)> holds;
};

/** What the editor shows today, the plug-in's generic editor: its own background in the corners, where the
    host's window around it is black. */
std::vector<Probe> probesOf (const juce::Image& shot, double scale)
{
    const auto w = (float)(shot.getWidth() / scale), h = (float)(shot.getHeight() / scale);
    auto painted = [] (juce::Colour c) { return !isBlack (c); };
    return {
        {"the editor's background at the top left", {3.0f, 3.0f}, painted},
        {"the editor's background at the bottom left", {3.0f, h - 3.0f}, painted},
        {"the editor's background at the top right", {w - 20.0f, 3.0f}, painted},
    };
}

void expectEditorPainted (const host::Screenshot& shot, double scale)
{
    ASSERT_TRUE (shot.image.isValid()) << shot.error;
    EXPECT_TRUE (shot.note.isEmpty()) << shot.note;

    // Drawn: many colours, none of them nearly everywhere.
    EXPECT_LT (shareOfCommonestColour (shot.image), 0.95);

    for (const auto& probe : probesOf (shot.image, scale))
    {
        const auto colour = pixelAt (shot.image, probe.at, scale);
        EXPECT_TRUE (probe.holds (colour))
            << probe.what << " at " << probe.at.toString() << " is #" << colour.toDisplayString (false);
    }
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
    expectEditorPainted (shot, 1.0);

    // The whole editor, at the size its host side has.
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (shot.image.getWidth(), editor->getWidth());
    EXPECT_EQ (shot.image.getHeight(), editor->getHeight());
}

INSTANTIATE_TEST_SUITE_P (Formats, EditorScreenshot, ::testing::Values (Format::vst3, Format::vst2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });

TEST (EditorScreenshotVst3, TheHostsResizeScalesTheEditor)
{
    TARVOLEN_SKIP_WITHOUT_DISPLAY();
    auto plugin = loadPrepared (Format::vst3);
    ASSERT_NE (plugin, nullptr);

    const auto unscaled = host::screenshotEditor (*plugin, 1.0, timeout);
    ASSERT_TRUE (unscaled.image.isValid()) << unscaled.error;

    // A scale at which the generic editor still fits a screen of 1280 x 1024, xvfb-run's.
    const double scale = 1.25;
    const auto scaled = host::screenshotEditor (*plugin, scale, timeout);
    expectEditorPainted (scaled, scale);
    EXPECT_NEAR (scaled.image.getWidth(), unscaled.image.getWidth() * scale, 1.0);
    EXPECT_NEAR (scaled.image.getHeight(), unscaled.image.getHeight() * scale, 1.0);
}

TEST (EditorScreenshotVst2, APluginThatKeepsItsSizeIsShownAtIt)
{
    TARVOLEN_SKIP_WITHOUT_DISPLAY();
    auto plugin = loadPrepared (Format::vst2);
    ASSERT_NE (plugin, nullptr);

    // A VST 2.4 host cannot resize the plug-in's window: the screenshot is the editor at its own size, and
    // says so.
    const auto unscaled = host::screenshotEditor (*plugin, 1.0, timeout);
    ASSERT_TRUE (unscaled.image.isValid()) << unscaled.error;
    const auto scaled = host::screenshotEditor (*plugin, 1.25, timeout);
    ASSERT_TRUE (scaled.image.isValid()) << scaled.error;
    EXPECT_EQ (scaled.image.getBounds(), unscaled.image.getBounds());
    EXPECT_TRUE (scaled.note.contains ("kept")) << scaled.note;
}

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
    expectEditorPainted ({image, {}, {}}, 1.0);

    auto plugin = loadPlugin (Format::vst3);
    ASSERT_NE (plugin, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (image.getWidth(), editor->getWidth());
    EXPECT_EQ (image.getHeight(), editor->getHeight());
}
