#pragma once

#include "editor/base/BypassComponent.h"
#include "editor/base/SliderAttachedLabel.h"
#include "editor/skin/SkinButtons.h"
#include "editor/skin/SkinMeters.h"
#include "editor/skin/SkinPresets.h"
#include "editor/skin/SkinSavePanel.h"
#include "editor/skin/SkinSliders.h"
#include "framework/presets/PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quendrix
{
class QuendrixAudioProcessor;

/** Every control of the editor, laid out at the design size 832 x 504 (the window scales it): the header
    (logos, preset navigation, the power switch), the control, thicken and flavour sections, the output column
    and the three overlays (preset browser, save panel, bypass veil). The members are declared, built and
   added in their stacking order: later ones lie above earlier ones, the bypass veil above everything.

    Each child's component ID is its name in the design layout ("lo cut knob", "control power switch"), and
   the overlays are "preset browser", "save panel" and "bypass overlay". A click on the preset selector shows
   the browser, the save button shows the save panel; both hide themselves. */
class QuendrixEditorComponent : public juce::Component
{
public:
    explicit QuendrixEditorComponent (QuendrixAudioProcessor& processor);
    ~QuendrixEditorComponent() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void focusGained (FocusChangeType) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The address the company logo opens. */
    static juce::URL homePageUrl();

    /** Opens an address in the default browser; the company logo calls it with homePageUrl(). */
    std::function<void (const juce::URL&)> openInBrowser;

    /** The members that a section's power switch enables and disables, in order. */
    const juce::Array<juce::Component*>& getControlGroup() const noexcept { return controlGroup; }
    const juce::Array<juce::Component*>& getThickenGroup() const noexcept { return thickenGroup; }
    const juce::Array<juce::Component*>& getFlavourGroup() const noexcept { return flavourGroup; }

    /** How long the bypass veil takes to fade in or out. */
    static constexpr int bypassFadeMs = 250;

    /** The label hold time of every knob and fader. */
    static constexpr float labelHoldMs = 500.0f;

private:
    void buildSection (juce::Label& title, const juce::String& text, juce::Colour colour,
                       kelvrofx::BypassToggleButton& power, juce::Array<juce::Component*>& group);
    void styleFader (kelvrofx::VerticalSlider& fader, SliderAttachedLabel& label, juce::Colour colour);
    void styleKnob (kelvrofx::RotarySlider& knob, SliderAttachedLabel& label, juce::Colour colour);
    void styleMeter (kelvrofx::MonoMeter& meter, juce::Colour colour);
    void styleReductionLight (kelvrofx::GainReductionMeter& light, juce::Colour colour);
    void styleSelector (kelvrofx::ThreeStateButton& selector, juce::Colour line, juce::Colour colour);
    void styleSwitch (kelvrofx::BypassToggleButton& toggle, juce::Colour colour);

    void applySectionPower (kelvrofx::BypassToggleButton& power, const juce::Array<juce::Component*>& group,
                            juce::Label& title, juce::Colour colour);
    void applyPower();
    void changePreset (bool next);

    /** The children, each with its name in the design layout, in the order they are placed. */
    std::vector<std::pair<juce::Component*, const char*>> placements();

    QuendrixAudioProcessor& processor;

    juce::ImageComponent pluginLogo;
    juce::ImageComponent companyLogo;
    kelvrofx::PresetCombo presetSelector;
    kelvrofx::PresetWindow presetBrowser;
    kelvrofx::IconButton previousPresetButton;
    kelvrofx::IconButton nextPresetButton;
    kelvrofx::IconButton defaultPresetButton;
    kelvrofx::IconButton saveButton;
    kelvrofx::SaveComponent savePanel;
    BypassComponent bypassOverlay;
    kelvrofx::ImageToggle powerSwitch;
    kelvrofx::VerticalSlider outputGainSlider;
    SliderAttachedLabel outputGainLabel;
    kelvrofx::MonoMeter outputMeterLeft;
    kelvrofx::MonoMeter outputMeterRight;
    kelvrofx::IconToggle limiterSwitch;

    juce::Label controlTitle;
    kelvrofx::BypassToggleButton controlPower;
    kelvrofx::VerticalSlider controlGain;
    kelvrofx::RotarySlider loCutKnob;
    kelvrofx::RotarySlider hiCutKnob;
    kelvrofx::RotarySlider driveKnob;
    kelvrofx::RotarySlider controlMixKnob;
    kelvrofx::RotarySlider chopKnob;
    kelvrofx::RotarySlider releaseKnob;
    SliderAttachedLabel controlGainLabel;
    SliderAttachedLabel loCutLabel;
    SliderAttachedLabel hiCutLabel;
    SliderAttachedLabel driveLabel;
    SliderAttachedLabel controlMixLabel;
    SliderAttachedLabel chopLabel;
    SliderAttachedLabel releaseLabel;
    kelvrofx::ThreeStateButton driveTypeSelector;
    kelvrofx::GainReductionMeter controlReductionLight;
    kelvrofx::MonoMeter controlMeterLeft;
    kelvrofx::MonoMeter controlMeterRight;
    juce::Array<juce::Component*> controlGroup;

    juce::Label thickenTitle;
    kelvrofx::BypassToggleButton thickenPower;
    kelvrofx::VerticalSlider thickenGain;
    kelvrofx::RotarySlider spreadKnob;
    kelvrofx::RotarySlider diffuseKnob;
    kelvrofx::RotarySlider darkenKnob;
    kelvrofx::RotarySlider widthKnob;
    SliderAttachedLabel thickenGainLabel;
    SliderAttachedLabel spreadLabel;
    SliderAttachedLabel diffuseLabel;
    SliderAttachedLabel darkenLabel;
    SliderAttachedLabel widthLabel;
    kelvrofx::MonoMeter thickenMeterLeft;
    kelvrofx::MonoMeter thickenMeterRight;
    kelvrofx::BypassToggleButton soloSwitch;
    juce::Label soloCaption;
    juce::Array<juce::Component*> thickenGroup;

    juce::Label flavourTitle;
    kelvrofx::BypassToggleButton flavourPower;
    kelvrofx::VerticalSlider flavourGain;
    kelvrofx::RotarySlider tailKnob;
    kelvrofx::RotarySlider detuneBlendKnob;
    kelvrofx::RotarySlider repeatsKnob;
    kelvrofx::RotarySlider delayBlendKnob;
    kelvrofx::RotarySlider tiltKnob;
    kelvrofx::RotarySlider duckKnob;
    SliderAttachedLabel flavourGainLabel;
    SliderAttachedLabel tailLabel;
    SliderAttachedLabel detuneBlendLabel;
    SliderAttachedLabel repeatsLabel;
    SliderAttachedLabel delayBlendLabel;
    SliderAttachedLabel tiltLabel;
    SliderAttachedLabel duckLabel;
    kelvrofx::ThreeStateButton delayTypeSelector;
    kelvrofx::GainReductionMeter flavourReductionLight;
    kelvrofx::MonoMeter flavourMeterLeft;
    kelvrofx::MonoMeter flavourMeterRight;
    juce::Array<juce::Component*> flavourGroup;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuendrixEditorComponent)
};
} // namespace quendrix
