/*
 * Keeps a fixed-size interface scaled to its window and the background image matched to it.
 * updateScaleFactor chooses a size from the display limits and the stored scale; setSize then
 * leads to resized, which works the scale back out of the height, stores it and places the
 * children. resized also rescales the background at once or starts the timer that will, and paint
 * uses whichever image suits the current size.
 */
#include "editor/QuendrixAudioProcessorEditor.h"

#include "editor/base/WidgetSupport.h"
#include "editor/skin/Palette.h"
#include "framework/platform/ProductConstants.h"
#include "framework/processor/QuendrixAudioProcessor.h"
#include "resources/EmbeddedResources.h"

namespace quendrix
{
namespace
{
// Built on the first call and then reused, since making a juce::Identifier looks its text up in
// JUCE's shared string pool.
const juce::Identifier& scaleKey()
{
    static const juce::Identifier key{juce::String (product::scalePropertyKey)};
    return key;
}
} // namespace

QuendrixAudioProcessorEditor::QuendrixAudioProcessorEditor (QuendrixAudioProcessor& p)
    : QuendrixAudioProcessorEditor (p, editor_scale::mainDisplay())
{
}

QuendrixAudioProcessorEditor::QuendrixAudioProcessorEditor (
    QuendrixAudioProcessor& p, std::optional<editor_scale::DisplayInfo> mainDisplay)
    : juce::AudioProcessorEditor (p), display (std::move (mainDisplay)), processor (p), mainComponent (p)
{
    setLookAndFeel (&lookAndFeel);
    juce::Desktop::getInstance().setDefaultLookAndFeel (&lookAndFeel);

    addAndMakeVisible (mainComponent);

    resizeCorner = std::make_unique<kelvrofx::ResizeCorner> (this, getConstrainer());
    // Brings the corner's double-clicks to this class's mouseDoubleClick; false leaves out clicks
    // on children of the corner.
    resizeCorner->addMouseListener (this, false);
    addAndMakeVisible (*resizeCorner);

    namespace res = tarvolen::resources;
    backgroundSource = juce::ImageCache::getFromMemory (res::bg_png, (int)res::bg_pngSize);

    // This sets the first size and so runs resized, which needs the corner and the background
    // source to exist already.
    updateScaleFactor();

    // The host may resize the window; JUCE's own corner gives way to the skin's.
    setResizable (true, false);
}

QuendrixAudioProcessorEditor::~QuendrixAudioProcessorEditor()
{
    stopTimer();
    // The look-and-feel is a member, so the window has to let go of it before the members are
    // destroyed.
    setLookAndFeel (nullptr);

    // The desktop keeps no pointer to a look-and-feel that is about to go.
    auto& desktop = juce::Desktop::getInstance();

    // Another editor in the same process may have made its own look-and-feel the default since;
    // that one is left in place.
    if (&desktop.getDefaultLookAndFeel() == &lookAndFeel)
        desktop.setDefaultLookAndFeel (nullptr);

    background = {};
    backgroundSource = {};

    if (resizeCorner != nullptr)
        resizeCorner->removeMouseListener (this);

    resizeCorner.reset();
}

void QuendrixAudioProcessorEditor::updateScaleFactor()
{
    // The limits must be set before setSize, because resized clamps the scale to them.
    limits = editor_scale::limitsFor (display);
    const auto opening = editor_scale::openingScale (
        limits, editor_scale::storedScale (processor.getParameterManager()->getStateProperty (scaleKey())));

    const auto size = editor_scale::windowSize (opening);
    setSize (size.x, size.y);

    auto* constrainer = getConstrainer();
    const auto largest = editor_scale::limitSize (limits.maximum);
    const auto smallest = editor_scale::limitSize (limits.minimum);
    constrainer->setMaximumSize (largest.x, largest.y);
    constrainer->setMinimumSize (smallest.x, smallest.y);
    constrainer->setFixedAspectRatio (editor_scale::aspectRatio());
}

void QuendrixAudioProcessorEditor::resized()
{
    // Only the height counts, and it is a whole number of pixels, so the stored scale can shift
    // slightly: opening at 0.7 gives a height of 353, which is stored as 353 / 504, about 0.7004.
    scale = editor_scale::clamp (limits, (float)getHeight() / (float)editor_scale::designHeight);

    // Under the parameter manager's state lock: a host thread may be saving or restoring the state.
    processor.getParameterManager()->setStateProperty (scaleKey(), (double)scale);

    mainComponent.setBounds (0, 0, editor_scale::designWidth, editor_scale::designHeight);
    mainComponent.setTransform (juce::AffineTransform::scale (scale));

    // The first size gets its background at once; later ones once the size has settled.
    if (!background.isValid())
        rescaleBackground();
    else if (!isBackgroundAtWindowSize())
        startTimer (backgroundSettleMs);

    if (resizeCorner != nullptr)
    {
        const auto w = (float)getWidth();
        const auto h = (float)getHeight();
        // The corner is a square of 3% of the width: at 832 x 504 the side is 24.96, which puts a
        // 25 pixel square at (807, 479).
        const auto side = w * 0.03f;
        resizeCorner->setBounds (juce::roundToInt (w - side), juce::roundToInt (h - side),
                                 juce::roundToInt (side), juce::roundToInt (side));
    }
}

bool QuendrixAudioProcessorEditor::isBackgroundAtWindowSize() const noexcept
{
    return background.isValid() && background.getWidth() == getWidth() &&
           background.getHeight() == getHeight();
}

// Scales from the full-size source each time, so that repeated resizing does not add up losses.
// Without a source the background stays invalid, and resized then comes here directly instead of
// starting the timer.
void QuendrixAudioProcessorEditor::rescaleBackground()
{
    stopTimer();

    if (backgroundSource.isValid() && getWidth() > 0 && getHeight() > 0)
        background =
            backgroundSource.rescaled (getWidth(), getHeight(), juce::Graphics::highResamplingQuality);
    else
        background = {};

    repaint();
}

// Each startTimer in resized begins the wait anew, so during a drag this runs only after a pause
// of backgroundSettleMs. rescaleBackground stops the timer, which makes it fire once per pause.
void QuendrixAudioProcessorEditor::timerCallback()
{
    rescaleBackground();
}

void QuendrixAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The fill shows when there is no image, and in any strip left over because centred placement
    // keeps the image's proportions.
    g.fillAll (kelvrofx::backgroundColour);
    const auto bounds = getLocalBounds().toFloat();

    if (isBackgroundAtWindowSize())
    {
        g.drawImage (background, bounds, juce::RectanglePlacement::centred);
    }
    else if (backgroundSource.isValid())
    {
        // While the size is still changing: the full-size image at low quality, which costs little.
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImage (backgroundSource, bounds, juce::RectanglePlacement::centred);
    }
}

void QuendrixAudioProcessorEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    // The editor also receives double-clicks made on itself; those must not reset the scale.
    if (resizeCorner == nullptr || e.eventComponent != resizeCorner.get())
        return;

    // updateScaleFactor reads its scale from the state, so the default has to be stored there
    // first.
    processor.getParameterManager()->setStateProperty (scaleKey(), (double)limits.defaultScale);
    updateScaleFactor();
    // setSize does not lead to resized when the size is unchanged, so the call is made here to
    // bring the stored scale and the layout into line in that case too.
    resized();
}

// Goes from the control to its parameter ID and from there to the host's index; -1 tells the host
// that the control has no parameter, whether it has no ID or the ID is unknown to the value tree
// state.
int QuendrixAudioProcessorEditor::getControlParameterIndex (juce::Component& component)
{
    const auto id = attachedParameterIdOf (component);

    if (id.isEmpty())
        return -1;

    if (auto* parameter = processor.getParameterManager()->getValueTreeState().getParameter (id))
        return parameter->getParameterIndex();

    return -1;
}
} // namespace quendrix
