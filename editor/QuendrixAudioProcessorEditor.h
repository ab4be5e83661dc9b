#pragma once

#include "editor/EditorScale.h"
#include "editor/QuendrixEditorComponent.h"
#include "editor/skin/SkinLookAndFeel.h"
#include "editor/skin/SkinResizeCorner.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

namespace quendrix
{
class QuendrixAudioProcessor;

/** The plug-in's editor window: the main component at the design size 832 x 504, shown at a scale that the
    window chooses from the main display and remembers in the parameter state ("scale_fac_id"), the background
    image behind it, the skin's resize corner (a double-click on it returns to the display's default scale),
    and the skin look-and-feel, on the window and as the desktop's default. It tells the host which parameter
    a control belongs to.

    A host may give the window any size, whatever the constrainer says (a VST3 host through onSize, say): the
    window then shows one picture, the design with its background at the largest scale that fits, centred,
    with the backdrop colour around it and the resize corner at its visible bottom-right corner.

    The window always fits the display: its largest scale is at most 0.9 of the scale at which the design
    fills the display's user area. The background is rescaled to the window's size once the size has settled
    (rescaling the 1664 x 1008 image takes far longer than a step of a drag); until then it is drawn at low
    quality from the full-size image. */
class QuendrixAudioProcessorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit QuendrixAudioProcessorEditor (QuendrixAudioProcessor& processor);

    /** On a given main display instead of the desktop's (none: no display). */
    QuendrixAudioProcessorEditor (QuendrixAudioProcessor& processor,
                                  std::optional<editor_scale::DisplayInfo> mainDisplay);
    ~QuendrixAudioProcessorEditor() override;

    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    int getControlParameterIndex (juce::Component&) override;

    const editor_scale::Limits& getScaleLimits() const noexcept { return limits; }

    /** The scale the main component is shown at. */
    float getScale() const noexcept { return picture.scale; }

    /** Where the main component and the background show in the window. */
    juce::Rectangle<int> getPictureArea() const noexcept { return picture.area; }

    QuendrixEditorComponent& getMainComponent() noexcept { return mainComponent; }
    kelvrofx::ResizeCorner* getResizeCorner() const noexcept { return resizeCorner.get(); }
    PluginLookAndFeel& getPluginLookAndFeel() noexcept { return lookAndFeel; }

    /** The background as painted now: at the picture's size once rescaled, invalid before. */
    const juce::Image& getBackground() const noexcept { return background; }
    bool isBackgroundAtPictureSize() const noexcept;

    /** How long the size must stay still before the background is rescaled to it. */
    static constexpr int backgroundSettleMs = 100;

private:
    void updateScaleFactor();
    void rescaleBackground();
    void timerCallback() override;

    std::optional<editor_scale::DisplayInfo> display;
    editor_scale::Limits limits;
    editor_scale::Picture picture;
    QuendrixAudioProcessor& processor;

    // The look-and-feel comes before the components that use it, so that it outlives them all.
    PluginLookAndFeel lookAndFeel;
    QuendrixEditorComponent mainComponent;
    std::unique_ptr<kelvrofx::ResizeCorner> resizeCorner;
    juce::Image backgroundSource;
    juce::Image background;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuendrixAudioProcessorEditor)
};
} // namespace quendrix
