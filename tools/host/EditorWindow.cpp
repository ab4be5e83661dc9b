#include "host/EditorWindow.h"

#include <thread>

namespace juce
{
// The platform's message dispatch step (JUCE offers no public way to run the loop briefly without modal
// loops).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace tarvolen::host
{
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

bool runMessagesUntil (const std::function<bool()>& condition, milliseconds timeout)
{
    const auto end = Clock::now() + timeout;
    while (!condition())
    {
        if (Clock::now() > end)
            return condition();
        juce::dispatchNextMessageOnSystemQueue (true);
        std::this_thread::sleep_for (milliseconds (1));
    }
    return true;
}

/** The top-level component: black behind the editor, and always the editor's size. */
class EditorWindow::Frame : public juce::Component
{
public:
    Frame() { setOpaque (true); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    void childBoundsChanged (juce::Component* child) override
    {
        if (child != nullptr)
            setSize (child->getWidth(), child->getHeight());
    }
};

EditorWindow::EditorWindow (juce::AudioPluginInstance& plugin) : frame (std::make_unique<Frame>())
{
    editor.reset (plugin.createEditorIfNeeded());
    if (editor == nullptr)
        return;

    frame->addAndMakeVisible (*editor);
    frame->setBounds (0, 0, editor->getWidth(), editor->getHeight());
    frame->setVisible (true);
    frame->addToDesktop (0);
    frame->toFront (false);
}

EditorWindow::~EditorWindow()
{
    editor.reset();
    frame->removeFromDesktop();
}

juce::AudioProcessorEditor* EditorWindow::getEditor() const
{
    return editor.get();
}

x11::WindowId EditorWindow::getHostWindow() const
{
    auto* peer = frame->getPeer();
    return peer != nullptr ? (x11::WindowId) (juce::pointer_sized_uint)peer->getNativeHandle() : 0;
}

juce::Point<int> EditorWindow::getScreenSize() const
{
    auto* peer = frame->getPeer();
    const auto factor = peer != nullptr ? peer->getPlatformScaleFactor() : 1.0;
    return {juce::roundToInt (frame->getWidth() * factor), juce::roundToInt (frame->getHeight() * factor)};
}

std::optional<ShownEditor> shownEditor (const x11::Display& display, const EditorWindow& window)
{
    const auto host = window.getHostWindow();
    if (host == 0)
        return std::nullopt;
    const auto hostInfo = display.info (host);
    const auto size = window.getScreenSize();
    if (!hostInfo || !hostInfo->viewable || hostInfo->width != size.x || hostInfo->height != size.y)
        return std::nullopt;
    const auto plugin = x11::deepestEmbeddedWindow (display, host);
    const auto pluginInfo = plugin != host ? display.info (plugin) : std::nullopt;
    if (!pluginInfo)
        return std::nullopt;
    return ShownEditor{plugin, *pluginInfo,
                       pluginInfo->width == hostInfo->width && pluginInfo->height == hostInfo->height};
}

juce::Image toImage (const x11::Pixels& pixels)
{
    juce::Image image (juce::Image::RGB, pixels.width, pixels.height, false, juce::SoftwareImageType());
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            data.setPixelColour (x, y,
                                 juce::Colour (pixels.argb[(size_t)y * (size_t)pixels.width + (size_t)x]));
    return image;
}

Screenshot screenshotEditor (juce::AudioPluginInstance& plugin, double scale, milliseconds timeout)
{
    Screenshot shot;
    const auto end = Clock::now() + timeout;
    auto remaining = [&]
    { return std::max (milliseconds (0), std::chrono::duration_cast<milliseconds> (end - Clock::now())); };

    x11::Display display;
    if (!display.isOpen())
    {
        shot.error = "no X display (DISPLAY is \"" +
                     juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}) +
                     "\"): run it under a display, e.g. xvfb-run -a";
        return shot;
    }

    EditorWindow window (plugin);
    auto* editor = window.getEditor();
    if (editor == nullptr)
    {
        shot.error = "the plug-in has no editor";
        return shot;
    }

    auto fitsTheScreen = [&]
    {
        if (editor->getWidth() <= display.screenWidth() && editor->getHeight() <= display.screenHeight())
            return true;
        shot.error = "the editor (" + juce::String (editor->getWidth()) + " x " +
                     juce::String (editor->getHeight()) + ") does not fit the screen (" +
                     juce::String (display.screenWidth()) + " x " + juce::String (display.screenHeight()) +
                     ")";
        return false;
    };
    if (!fitsTheScreen())
        return shot;

    auto shownWhole = [&]
    {
        const auto shown = shownEditor (display, window);
        return shown && shown->fillsHost;
    };
    if (!runMessagesUntil (shownWhole, remaining()))
    {
        shot.error = "the editor's window was not shown in time";
        return shot;
    }

    // Painted: not all one colour, and the same in two grabs a few frames apart. A plug-in window that does
    // not fill the host's window may still be on its way to the new size, so it must stay the same for
    // longer; so must one that, after the host's resize, still shows the picture from before it where the two
    // overlap (the server shows the new size at once, the plug-in's picture for it only once painted).
    std::optional<x11::Pixels> last;
    bool lastFillsHost = false;
    auto waitForAStillPicture = [&] (const x11::Pixels* before)
    {
        last.reset();
        lastFillsHost = false;
        bool lastRedrawn = true;
        auto lastChange = Clock::now();
        auto nextGrab = Clock::now();
        return runMessagesUntil (
            [&]
            {
                const auto shown = shownEditor (display, window);
                if (!shown || Clock::now() < nextGrab)
                    return false;
                nextGrab = Clock::now() + milliseconds (50);
                auto pixels = display.grab (shown->window);
                if (!pixels || pixels->isUniform())
                    return false;
                if (!last || *last != *pixels)
                {
                    lastRedrawn = before == nullptr || !pixels->agreesWhereBothAre (*before);
                    last = std::move (pixels);
                    lastFillsHost = shown->fillsHost;
                    lastChange = Clock::now();
                    return false;
                }
                const bool surelyDone = shown->fillsHost && lastRedrawn;
                return Clock::now() - lastChange >= milliseconds (surelyDone ? 50 : 1000);
            },
            remaining());
    };

    bool settled = waitForAStillPicture (nullptr);

    // The host resizes the editor as it does when the user drags its window's corner: once the editor has
    // opened and painted (a plug-in with a message thread of its own may still be sizing its window while it
    // opens, and the last of two sizes sent at once would win). The plug-in may answer with another size (its
    // own limits), which the window then takes, or keep its own.
    if (settled && scale != 1.0)
    {
        const auto before = std::move (*last);
        editor->setSize (juce::roundToInt (editor->getWidth() * scale),
                         juce::roundToInt (editor->getHeight() * scale));
        if (!fitsTheScreen())
            return shot;
        settled = waitForAStillPicture (&before);
    }

    if (!last)
    {
        shot.error = "the editor's window stayed one colour";
        return shot;
    }

    shot.image = toImage (*last);
    if (!settled)
        shot.note = "the editor kept changing: this is its last picture";
    else if (!lastFillsHost)
        shot.note = "the plug-in kept a size of its own";
    return shot;
}
} // namespace tarvolen::host
