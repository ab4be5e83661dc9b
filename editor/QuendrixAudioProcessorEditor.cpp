/*
 * Keeps the window's size, the scale in the parameter state and the drawn background in step. The
 * constructor sets the opening size through updateScaleFactor; a change of size then goes through
 * resized, which works out the picture, stores its scale and places the children from it. The
 * background follows later: a timer rescales it once the changes stop, and until then paint
 * stretches the full-size image. The limits must be set before resized runs, since the picture is
 * clamped to them.
 */
#include "editor/QuendrixAudioProcessorEditor.h"

#include "editor/base/WidgetSupport.h"
#include "editor/skin/Palette.h"
#include "framework/platform/ProductConstants.h"
#include "plugin/QuendrixAudioProcessor.h"
#include "resources/EmbeddedResources.h"

namespace quendrix
{
namespace
{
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
    resizeCorner->addMouseListener (this, false);
    addAndMakeVisible (*resizeCorner);

    namespace res = tarvolen::resources;
    backgroundSource = juce::ImageCache::getFromMemory (res::bg_png, (int)res::bg_pngSize);

    // setSize in here calls resized at once, so the corner and the source image must exist by now:
    // otherwise the corner would get no bounds and the first background would come out empty.
    updateScaleFactor();

    // The host may resize the window; JUCE's own corner gives way to the skin's.
    setResizable (true, false);
}

QuendrixAudioProcessorEditor::~QuendrixAudioProcessorEditor()
{
    stopTimer();
    setLookAndFeel (nullptr);

    // The desktop keeps no pointer to a look-and-feel that is about to go.
    auto& desktop = juce::Desktop::getInstance();

    // Another open editor may have made its own look-and-feel the default since then, and that one
    // must stay.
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
    picture = editor_scale::pictureFor (limits, getWidth(), getHeight());

    // Under the parameter manager's state lock: a host thread may be saving or restoring the state.
    processor.getParameterManager()->setStateProperty (scaleKey(), (double)picture.scale);

    const auto& area = picture.area;
    mainComponent.setBounds (0, 0, editor_scale::designWidth, editor_scale::designHeight);
    // Scaling comes before the translation, so that the offset stays in window pixels. The layout
    // itself keeps the design size at any scale.
    mainComponent.setTransform (
        juce::AffineTransform::scale (picture.scale).translated ((float)area.getX(), (float)area.getY()));

    // The first size gets its background at once; later ones once the size has settled.
    if (!background.isValid())
        rescaleBackground();
    else if (!isBackgroundAtPictureSize())
        startTimer (backgroundSettleMs);

    // The corner of the picture as far as the window shows it.
    if (resizeCorner != nullptr)
    {
        // Where the picture is larger than the window, its own corner would lie outside and could
        // not be grabbed. At scale 1 the side is 832 * 0.03 = 24.96, rounded to 25.
        const auto shown = area.getIntersection (getLocalBounds());
        const auto side = juce::roundToInt ((float)area.getWidth() * 0.03f);
        resizeCorner->setBounds (shown.getRight() - side, shown.getBottom() - side, side, side);
    }
}

bool QuendrixAudioProcessorEditor::isBackgroundAtPictureSize() const noexcept
{
    // Only the size counts, not the position: at scale 1, going from 1000 x 504 to 1100 x 504
    // moves the picture from x = 84 to x = 134 but leaves it 832 x 504, so the background is
    // reused.
    return background.isValid() && background.getWidth() == picture.area.getWidth() &&
           background.getHeight() == picture.area.getHeight();
}

void QuendrixAudioProcessorEditor::rescaleBackground()
{
    // A JUCE timer repeats until it is stopped; stopping it here makes the settle delay fire once.
    stopTimer();
    const auto& area = picture.area;

    if (backgroundSource.isValid() && !area.isEmpty())
        background = backgroundSource.rescaled (area.getWidth(), area.getHeight(),
                                                juce::Graphics::highResamplingQuality);
    else
        background = {};

    repaint();
}

void QuendrixAudioProcessorEditor::timerCallback()
{
    rescaleBackground();
}

void QuendrixAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (kelvrofx::backgroundColour);
    const auto area = picture.area.toFloat();

    if (isBackgroundAtPictureSize())
    {
        g.drawImageAt (background, picture.area.getX(), picture.area.getY());
    }
    else if (backgroundSource.isValid())
    {
        // While the size is still changing: the full-size image at low quality, which costs little.
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImage (backgroundSource, area, juce::RectanglePlacement::stretchToFit);
    }
}

void QuendrixAudioProcessorEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    // The editor's own double-clicks arrive here too, not just those it listens for on the corner.
    if (resizeCorner == nullptr || e.eventComponent != resizeCorner.get())
        return;

    // The default must be in the state first, because updateScaleFactor reads the opening scale
    // from there.
    processor.getParameterManager()->setStateProperty (scaleKey(), (double)limits.defaultScale);
    updateScaleFactor();
    // setSize does not call resized when the window already has the default size, so the picture
    // and the stored scale are renewed here. After a real change this second run gives the same
    // result.
    resized();
}

int QuendrixAudioProcessorEditor::getControlParameterIndex (juce::Component& component)
{
    const auto id = attachedParameterIdOf (component);

    // -1 tells the host that the control belongs to no parameter.
    if (id.isEmpty())
        return -1;

    if (auto* parameter = processor.getParameterManager()->getValueTreeState().getParameter (id))
        return parameter->getParameterIndex();

    return -1;
}
} // namespace quendrix
