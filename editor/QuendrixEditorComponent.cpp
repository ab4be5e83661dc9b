/*
 * Builds the editor's controls, binds them to the processor's parameters and presets, and keeps
 * their look in step with the power switches. The constructor binds the widgets in its initialiser
 * list, then styles and adds them section by section, which also fixes what lies above what. The
 * table from placements() pairs widgets with names: the constructor takes component IDs from it,
 * and resized() looks up bounds by the same names. A section's switch runs applySectionPower()
 * over that section's group, while the main switch only fades a veil over everything through
 * applyPower(). The groups must be filled before a section's handler first runs, and the size must
 * be set before the first fade.
 */
#include "editor/QuendrixEditorComponent.h"

#include "editor/base/KeyboardFocus.h"
#include "editor/skin/Palette.h"
#include "framework/platform/ProductConstants.h"
#include "plugin/QuendrixAudioProcessor.h"
#include "resources/EmbeddedResources.h"
#include "resources/art/DesignLayout.h"

namespace quendrix
{
namespace
{
namespace res = tarvolen::resources;
namespace layout = tarvolen::resources::layout;

// Dereferences the pointer unchecked, so the processor must own its parameter manager before an
// editor is built. The same holds for the parameter sets that the idOf() overloads read.
ParameterManager& parametersOf (QuendrixAudioProcessor& p)
{
    return *p.getParameterManager();
}

// The type of the enumerator picks the overload, and with it the parameter set:
// ControlParamSet::gain and ThickenParamSet::gain share a name but give the IDs of two different
// records.
juce::String idOf (QuendrixAudioProcessor& p, ControlParamSet::Parameter parameter)
{
    return p.getControlParamSet()->getRecord (parameter).parameterID;
}

juce::String idOf (QuendrixAudioProcessor& p, ThickenParamSet::Parameter parameter)
{
    return p.getThickenParamSet()->getRecord (parameter).parameterID;
}

juce::String idOf (QuendrixAudioProcessor& p, FlavourParamSet::Parameter parameter)
{
    return p.getFlavourParamSet()->getRecord (parameter).parameterID;
}

// Height comes before width, in the order makeIcon() is given them: the arrows' "10, 8" is 10 high
// and 8 wide. Swapping them would still compile.
kelvrofx::IconDescription icon (const unsigned char* data, std::size_t size, int height, int width)
{
    return kelvrofx::makeIcon (data, size, height, width);
}

/** The reverb tail's number for typing: one decimal place ("2.5", "4.0"). */
juce::String oneDecimal (float value)
{
    return juce::String (value, 1);
}

// The fill mode of each knob except lo cut, which fills from its end, and tilt, which fills from
// the centre.
constexpr int fromStart = ParameterSliderBase::fillFromStart;

// Gives about half opacity (128 of 255). The cast matters: Colour::withAlpha() takes either a
// uint8 or a float, and a plain int would be ambiguous between them.
juce::Colour withAlpha128 (juce::Colour colour)
{
    return colour.withAlpha ((juce::uint8)128);
}

// Fully opaque ARGB values that do not vary by section. The section's own colour is added to them
// in styleMeter() and styleReductionLight().
const juce::Colour meterBackground{0xFF161616u};
const juce::Colour meterClip{0xFFE41B1Bu};
const juce::Colour reductionBackground{0xFF000000u};

/** The box of a widget in the design layout; an empty box for a name it does not hold. */
juce::Rectangle<int> designBox (const char* name)
{
    // Wrapping the name in a juce::String makes == compare characters, where two plain char
    // pointers would compare addresses. The match is exact and case-sensitive, and the first hit
    // wins.
    for (const auto& box : layout::widgets)
        if (juce::String (box.name) == name)
            return {box.x, box.y, box.width, box.height};

    // Stops a debug build when placements() holds a name that the layout lacks. A release build
    // carries on with the empty box, which leaves the widget without a size and so unseen.
    jassertfalse;
    return {};
}
} // namespace

// Members are initialised in the order the class declares them, whatever the order written here. A
// label takes its slider as an argument, so each slider has to stay declared before its label. The
// level meters are numbered in left and right pairs: 0 and 1 control, 2 and 3 thicken, 4 and 5
// flavour, 6 and 7 output. The reduction lights have a count of their own, 0 for control and 1 for
// flavour. Only the tail label passes a formatting function; the others pass {}.
QuendrixEditorComponent::QuendrixEditorComponent (QuendrixAudioProcessor& p)
    : processor (p), pluginLogo ("plug-in logo"), companyLogo ("company logo"),
      presetSelector (*p.getPresetManager()),
      presetBrowser (*p.getPresetManager(), {213, 58, 400, 300},
                     {PresetManager::PresetField::category, PresetManager::PresetField::name}),
      previousPresetButton (icon (res::arrow_left_icon_svg, res::arrow_left_icon_svgSize, 10, 8)),
      nextPresetButton (icon (res::arrow_right_icon_svg, res::arrow_right_icon_svgSize, 10, 8)),
      defaultPresetButton (icon (res::reset_icon_svg, res::reset_icon_svgSize, 11, 9)),
      saveButton (icon (res::arrow_down_icon_svg, res::arrow_down_icon_svgSize, 8, 10)), savePanel (p),
      powerSwitch (parametersOf (p), p.getPowerParam().parameterID,
                   kelvrofx::makeImage (res::bypass_icon_png, res::bypass_icon_pngSize, 35, 24)),
      outputGainSlider (parametersOf (p), p.getOutputGainParam().parameterID, "gain", labelHoldMs),
      outputGainLabel (outputGainSlider, {}), outputMeterLeft (p, 6), outputMeterRight (p, 7),
      limiterSwitch (parametersOf (p), p.getSafetyLimiterParam().parameterID,
                     icon (res::limiter_icon_svg, res::limiter_icon_svgSize, 11, 12)),

      controlPower (parametersOf (p), idOf (p, ControlParamSet::power)),
      controlGain (parametersOf (p), idOf (p, ControlParamSet::gain), "gain", labelHoldMs),
      loCutKnob (parametersOf (p), idOf (p, ControlParamSet::loCut), "lo cut",
                 ParameterSliderBase::fillFromEnd, labelHoldMs),
      hiCutKnob (parametersOf (p), idOf (p, ControlParamSet::hiCut), "hi cut", fromStart, labelHoldMs),
      driveKnob (parametersOf (p), idOf (p, ControlParamSet::drive), "drive", fromStart, labelHoldMs),
      controlMixKnob (parametersOf (p), idOf (p, ControlParamSet::mix), "mix", fromStart, labelHoldMs),
      chopKnob (parametersOf (p), idOf (p, ControlParamSet::chop), "chop", fromStart, labelHoldMs),
      releaseKnob (parametersOf (p), idOf (p, ControlParamSet::release), "release", fromStart, labelHoldMs),
      controlGainLabel (controlGain, {}), loCutLabel (loCutKnob, {}), hiCutLabel (hiCutKnob, {}),
      driveLabel (driveKnob, {}), controlMixLabel (controlMixKnob, {}), chopLabel (chopKnob, {}),
      releaseLabel (releaseKnob, {}),
      driveTypeSelector (parametersOf (p), idOf (p, ControlParamSet::driveType)),
      controlReductionLight (p, 0), controlMeterLeft (p, 0), controlMeterRight (p, 1),

      thickenPower (parametersOf (p), idOf (p, ThickenParamSet::power)),
      thickenGain (parametersOf (p), idOf (p, ThickenParamSet::gain), "gain", labelHoldMs),
      spreadKnob (parametersOf (p), idOf (p, ThickenParamSet::spread), "spread", fromStart, labelHoldMs),
      diffuseKnob (parametersOf (p), idOf (p, ThickenParamSet::diffuse), "diffuse", fromStart, labelHoldMs),
      darkenKnob (parametersOf (p), idOf (p, ThickenParamSet::tone), "darken", fromStart, labelHoldMs),
      widthKnob (parametersOf (p), idOf (p, ThickenParamSet::width), "width", fromStart, labelHoldMs),
      thickenGainLabel (thickenGain, {}), spreadLabel (spreadKnob, {}), diffuseLabel (diffuseKnob, {}),
      darkenLabel (darkenKnob, {}), widthLabel (widthKnob, {}), thickenMeterLeft (p, 2),
      thickenMeterRight (p, 3), soloSwitch (parametersOf (p), idOf (p, ThickenParamSet::solo)),

      flavourPower (parametersOf (p), idOf (p, FlavourParamSet::power)),
      flavourGain (parametersOf (p), idOf (p, FlavourParamSet::gain), "gain", labelHoldMs),
      tailKnob (parametersOf (p), idOf (p, FlavourParamSet::reverbTail), "tail", fromStart, labelHoldMs),
      detuneBlendKnob (parametersOf (p), idOf (p, FlavourParamSet::detune), "blend", fromStart, labelHoldMs),
      repeatsKnob (parametersOf (p), idOf (p, FlavourParamSet::delayRepeats), "repeats", fromStart,
                   labelHoldMs),
      delayBlendKnob (parametersOf (p), idOf (p, FlavourParamSet::delayBlend), "blend", fromStart,
                      labelHoldMs),
      tiltKnob (parametersOf (p), idOf (p, FlavourParamSet::tilt), "tilt",
                ParameterSliderBase::fillFromCentre, labelHoldMs),
      duckKnob (parametersOf (p), idOf (p, FlavourParamSet::duck), "duck", fromStart, labelHoldMs),
      flavourGainLabel (flavourGain, {}), tailLabel (tailKnob, oneDecimal),
      detuneBlendLabel (detuneBlendKnob, {}), repeatsLabel (repeatsKnob, {}),
      delayBlendLabel (delayBlendKnob, {}), tiltLabel (tiltKnob, {}), duckLabel (duckKnob, {}),
      delayTypeSelector (parametersOf (p), idOf (p, FlavourParamSet::delayRepeatsType)),
      flavourReductionLight (p, 1), flavourMeterLeft (p, 4), flavourMeterRight (p, 5)
{
    // Being a public member, this can be replaced after construction; mouseDown() also copes with
    // an empty function.
    openInBrowser = [] (const juce::URL& url) { url.launchInDefaultBrowser(); };

    // Without this the component could not hold the keyboard focus itself, and focusGained() would
    // not be called for it.
    setWantsKeyboardFocus (true);

    // The same strings serve as component IDs and as keys into the design layout, so renaming one
    // here changes both uses.
    for (auto& [component, name] : placements())
        component->setComponentID (name);

    // The overlays are named by hand because they are not in placements(): they have no box in the
    // layout, and resized() stretches them over the whole component.
    presetBrowser.setComponentID ("preset browser");
    savePanel.setComponentID ("save panel");
    bypassOverlay.setComponentID ("bypass overlay");

    // Header logos; the maker's logo is a link.
    pluginLogo.setImage (
        juce::ImageCache::getFromMemory (res::plugin_logo_png, (int)res::plugin_logo_pngSize),
        juce::RectanglePlacement::centred);
    addAndMakeVisible (pluginLogo);
    companyLogo.setImage (
        juce::ImageCache::getFromMemory (res::company_logo_png, (int)res::company_logo_pngSize),
        juce::RectanglePlacement::centred);
    // An ImageComponent has no click callback, so its mouse events are sent to this component's
    // own handlers. The false leaves out events from children of the logo.
    companyLogo.addMouseListener (this, false);
    addAndMakeVisible (companyLogo);

    // Control section.
    {
        const auto colour = kelvrofx::controlColour;
        // The group is still empty at this point. The handler that buildSection() installs holds a
        // reference to it, so it sees the members added further down.
        buildSection (controlTitle, "control", colour, controlPower, controlGroup);
        styleFader (controlGain, controlGainLabel, colour);

        // Only the first pair spells out its type. The list's element type is deduced from it, and
        // the bare braces after it are converted to that type.
        for (auto [knob, label] : {std::pair{&loCutKnob, &loCutLabel},
                                   {&hiCutKnob, &hiCutLabel},
                                   {&driveKnob, &driveLabel},
                                   {&controlMixKnob, &controlMixLabel},
                                   {&chopKnob, &chopLabel},
                                   {&releaseKnob, &releaseLabel}})
            styleKnob (*knob, *label, colour);

        styleSelector (driveTypeSelector, kelvrofx::controlLineColour, colour);
        styleReductionLight (controlReductionLight, colour);
        styleMeter (controlMeterLeft, colour);
        styleMeter (controlMeterRight, colour);

        // The title and the power switch stay out of the group. A switch that disabled itself
        // along with its section could not be clicked to turn the section on again.
        controlGroup.addArray (juce::Array<juce::Component*>{
            &controlGain, &loCutKnob, &hiCutKnob, &driveKnob, &controlMixKnob, &chopKnob, &releaseKnob,
            &controlGainLabel, &loCutLabel, &hiCutLabel, &driveLabel, &controlMixLabel, &chopLabel,
            &releaseLabel, &driveTypeSelector, &controlReductionLight, &controlMeterLeft,
            &controlMeterRight});
        // Runs the handler by hand, so that the section takes on the switch's present state
        // without toggling it. It has to follow addArray(): with an empty group only the title
        // would change.
        controlPower.onClick();
    }

    // Thicken section.
    {
        const auto colour = kelvrofx::thickenColour;
        // This section follows the same steps as the control section, but has neither a
        // three-state selector nor a reduction light.
        buildSection (thickenTitle, "thicken", colour, thickenPower, thickenGroup);
        styleFader (thickenGain, thickenGainLabel, colour);

        for (auto [knob, label] : {std::pair{&spreadKnob, &spreadLabel},
                                   {&diffuseKnob, &diffuseLabel},
                                   {&darkenKnob, &darkenLabel},
                                   {&widthKnob, &widthLabel}})
            styleKnob (*knob, *label, colour);

        // Solo borrows the look of a section's power switch but is given no onClick here, so
        // toggling it enables or disables no other widget.
        styleSwitch (soloSwitch, colour);
        addAndMakeVisible (soloSwitch);
        soloCaption.setText ("solo", juce::dontSendNotification);
        soloCaption.setJustificationType (juce::Justification::centred);
        soloCaption.setFont (kelvrofx::getSkinFont (12.0f));
        soloCaption.setColour (juce::Label::textColourId, colour);
        addAndMakeVisible (soloCaption);
        styleMeter (thickenMeterLeft, colour);
        styleMeter (thickenMeterRight, colour);

        // The solo switch and its caption belong to the group, so they go dead with the section.
        // Disabling the switch does not change its toggle state.
        thickenGroup.addArray (juce::Array<juce::Component*>{
            &thickenGain, &spreadKnob, &diffuseKnob, &darkenKnob, &widthKnob, &soloSwitch, &thickenGainLabel,
            &spreadLabel, &diffuseLabel, &darkenLabel, &widthLabel, &soloCaption, &thickenMeterLeft,
            &thickenMeterRight});
        thickenPower.onClick();
    }

    // Flavour section.
    {
        const auto colour = kelvrofx::flavourColour;
        // The title shown on screen is spelt "flavor", while the members, IDs and layout names use
        // "flavour". The shown text plays no part in any lookup.
        buildSection (flavourTitle, "flavor", colour, flavourPower, flavourGroup);
        styleFader (flavourGain, flavourGainLabel, colour);

        // The detune and delay blend knobs are both constructed with the text "blend". Their
        // component IDs, "detune blend knob" and "delay blend knob", tell them apart.
        for (auto [knob, label] : {std::pair{&tailKnob, &tailLabel},
                                   {&detuneBlendKnob, &detuneBlendLabel},
                                   {&repeatsKnob, &repeatsLabel},
                                   {&delayBlendKnob, &delayBlendLabel},
                                   {&tiltKnob, &tiltLabel},
                                   {&duckKnob, &duckLabel}})
            styleKnob (*knob, *label, colour);

        styleSelector (delayTypeSelector, kelvrofx::flavourLineColour, colour);
        styleReductionLight (flavourReductionLight, colour);
        styleMeter (flavourMeterLeft, colour);
        styleMeter (flavourMeterRight, colour);

        flavourGroup.addArray (juce::Array<juce::Component*>{
            &flavourGain, &tailKnob, &detuneBlendKnob, &repeatsKnob, &delayBlendKnob, &tiltKnob, &duckKnob,
            &flavourGainLabel, &tailLabel, &detuneBlendLabel, &repeatsLabel, &delayBlendLabel, &tiltLabel,
            &duckLabel, &delayTypeSelector, &flavourReductionLight, &flavourMeterLeft, &flavourMeterRight});
        flavourPower.onClick();
    }

    // Output column.
    styleFader (outputGainSlider, outputGainLabel, kelvrofx::outputColour);
    // The output column belongs to no group, so the section switches leave it alone; only the veil
    // covers it.
    styleMeter (outputMeterLeft, kelvrofx::outputColour);
    styleMeter (outputMeterRight, kelvrofx::outputColour);
    limiterSwitch.setColour (kelvrofx::IconToggle::iconColourId, kelvrofx::outputColour);
    addAndMakeVisible (limiterSwitch);

    // The preset selector opens the browser, which closes itself on a click outside its lists. The buttons at
    // the ends of the selector lie above it and above the open browser.
    addAndMakeVisible (presetSelector);
    presetSelector.onClick = [this]
    {
        if (!presetBrowser.isVisible())
            presetBrowser.setVisible (true);
    };
    // addChildComponent() adds without showing, unlike addAndMakeVisible(). All three overlays are
    // added this way and stay hidden until something shows them.
    addChildComponent (presetBrowser);

    // Preset navigation and saving.
    addAndMakeVisible (previousPresetButton);
    // Both arrows share one function, and the flag gives the direction: false steps back, true
    // steps forward.
    previousPresetButton.onClick = [this] { changePreset (false); };
    addAndMakeVisible (nextPresetButton);
    nextPresetButton.onClick = [this] { changePreset (true); };
    addAndMakeVisible (defaultPresetButton);
    // Loads the preset data embedded in the binary. Unlike changePreset(), it does not ask for a
    // current preset first, so it also acts when there is none.
    defaultPresetButton.onClick = [this]
    { processor.getPresetManager()->loadPresetFromData (res::defaultPreset, res::defaultPresetSize); };
    addAndMakeVisible (saveButton);
    saveButton.onClick = [this] { savePanel.setVisible (true); };

    addAndMakeVisible (powerSwitch);
    powerSwitch.onClick = [this] { applyPower(); };

    // Added after the header's buttons and the power switch, so the open panel lies above them,
    // yet still below the veil that is added next.
    addChildComponent (savePanel);

    bypassOverlay.setFont (kelvrofx::getSkinFont (20.0f));
    addChildComponent (bypassOverlay);
    // The veil lies over the power switch, so a click on the veil has to stand in for one on the
    // switch. It flips the switch with sendNotification, which runs powerSwitch.onClick, and so
    // applyPower(), and tells the button's listeners as a real click would. With
    // dontSendNotification the switch would flip and the veil would stay.
    bypassOverlay.onClick = [this]
    { powerSwitch.setToggleState (!powerSwitch.getToggleState(), juce::sendNotification); };

    // An editor opened while the plug-in is off shows the veil. The component takes its design size first:
    // the fade ends on the bounds the veil has when it starts, so a veil faded in before the first layout
    // would end at no size at all, and let every press through to the controls under it.
    setSize (layout::designWidth, layout::designHeight);
    // Called by hand because no click has happened yet. With the switch on, the fade-out merely
    // leaves the hidden veil hidden.
    applyPower();
}

// The animator belongs to the desktop and outlives this editor. Passing false leaves the veil
// where the fade has got to, instead of moving it to its end position.
QuendrixEditorComponent::~QuendrixEditorComponent()
{
    // A fade still running would touch the veil after it is gone.
    juce::Desktop::getInstance().getAnimator().cancelAnimation (&bypassOverlay, false);
    // Undoes addMouseListener() from the constructor. The logo is still alive here, since members
    // are destroyed only after this body has run.
    companyLogo.removeMouseListener (this);
}

//==================================================================================================================
void QuendrixEditorComponent::buildSection (juce::Label& title, const juce::String& text, juce::Colour colour,
                                            kelvrofx::BypassToggleButton& power,
                                            juce::Array<juce::Component*>& group)
{
    // dontSendNotification keeps the label from telling listeners about a text that no user has
    // typed.
    title.setText (text, juce::dontSendNotification);
    title.setJustificationType (juce::Justification::centred);
    title.setFont (kelvrofx::getSkinFont (20.0f));

    // The whole width of the rectangle is the title's ("control" is 74 pixels wide at 20 points, in 76), and
    // the label never squeezes it narrower than its font.
    title.setBorderSize (juce::BorderSize<int> (1, 0, 1, 0));
    title.setMinimumHorizontalScale (1.0f);
    title.setColour (juce::Label::textColourId, colour);
    addAndMakeVisible (title);

    // The section switch gets its colours here, but its state comes from the parameter it was
    // bound to in the initialiser list.
    styleSwitch (power, colour);
    addAndMakeVisible (power);
    // The handler keeps references to the switch, the group and the title, so callers must pass
    // members of this component; a local array would be gone by the first click. The colour is
    // captured by value, because the parameter ends with this call.
    power.onClick = [this, &power, &group, &title, colour]
    { applySectionPower (power, group, title, colour); };
}

// Sets colours only, so the caller has to add the toggle itself. The other style functions also
// add what they style.
void QuendrixEditorComponent::styleSwitch (kelvrofx::BypassToggleButton& toggle, juce::Colour colour)
{
    toggle.setColour (kelvrofx::BypassToggleButton::offColourId, withAlpha128 (colour));
    toggle.setColour (kelvrofx::BypassToggleButton::onColourId, colour);
}

// The track shows the section's colour at half opacity and the value part shows it in full. The
// label is added after the fader and so lies above it where the two overlap.
void QuendrixEditorComponent::styleFader (kelvrofx::VerticalSlider& fader, SliderAttachedLabel& label,
                                          juce::Colour colour)
{
    fader.setColour (kelvrofx::VerticalSlider::trackColourId, withAlpha128 (colour));
    fader.setColour (kelvrofx::VerticalSlider::valueColourId, colour);
    addAndMakeVisible (fader);
    label.setColour (SliderAttachedLabel::textColourId, colour);
    label.setFont (kelvrofx::getSkinFont (12.0f));
    addAndMakeVisible (label);
}

// Works like styleFader(), but a knob is given a single colour, with no separate one for its
// track.
void QuendrixEditorComponent::styleKnob (kelvrofx::RotarySlider& knob, SliderAttachedLabel& label,
                                         juce::Colour colour)
{
    knob.setColour (kelvrofx::RotarySlider::knobColourId, colour);
    addAndMakeVisible (knob);
    label.setColour (SliderAttachedLabel::textColourId, colour);
    label.setFont (kelvrofx::getSkinFont (12.0f));
    addAndMakeVisible (label);
}

// The two colours arrive separately because the dots use the section's line colour, the one
// paint() also gives to that section's dividers.
void QuendrixEditorComponent::styleSelector (kelvrofx::ThreeStateButton& selector, juce::Colour line,
                                             juce::Colour colour)
{
    selector.setColour (kelvrofx::ThreeStateButton::dotColourId, line);
    selector.setColour (kelvrofx::ThreeStateButton::selectedColourId, colour);
    addAndMakeVisible (selector);
}

// Only the active colour varies between sections; the background is the same opaque black for both
// lights.
void QuendrixEditorComponent::styleReductionLight (kelvrofx::GainReductionMeter& light, juce::Colour colour)
{
    light.setColour (kelvrofx::GainReductionMeter::backgroundColourId, reductionBackground);
    light.setColour (kelvrofx::GainReductionMeter::activeColourId, colour);
    addAndMakeVisible (light);
}

// Level and peak share the section's colour. Clipping uses one fixed red, so it looks the same on
// each meter, whatever the section.
void QuendrixEditorComponent::styleMeter (kelvrofx::MonoMeter& meter, juce::Colour colour)
{
    meter.setColour (MonoMeterBase::backgroundColourId, meterBackground);
    meter.setColour (MonoMeterBase::levelColourId, colour);
    meter.setColour (MonoMeterBase::peakColourId, colour);
    meter.setColour (MonoMeterBase::clipColourId, meterClip);
    addAndMakeVisible (meter);
}

//==================================================================================================================
void QuendrixEditorComponent::applySectionPower (kelvrofx::BypassToggleButton& power,
                                                 const juce::Array<juce::Component*>& group,
                                                 juce::Label& title, juce::Colour colour)
{
    // Reads the switch itself rather than taking a flag, so the same code serves a click and the
    // direct calls made in the constructor.
    const bool on = power.getToggleState();

    for (auto* member : group)
    {
        // setEnabled() touches no parameter, so the controls keep their values while the section
        // is off.
        member->setEnabled (on);
        // A plain juce::Component does not repaint when it is enabled or disabled, so without this
        // call a member could keep its former look on screen.
        member->repaint();
    }

    // The title is outside the group and is dimmed by its alpha instead: 255 when on, 128 when
    // off. Both arms are cast, since mixing in one int would make the whole expression an int,
    // which withAlpha() cannot resolve.
    title.setColour (juce::Label::textColourId, colour.withAlpha (on ? (juce::uint8)255 : (juce::uint8)128));
}

// Fades the veil in when the switch is off and out when it is on. The sections' switches and
// groups are not touched, so their state is unchanged when the veil goes. Calling this twice in
// the same state does no harm: fadeIn() leaves a fully visible component alone, and fadeOut() ends
// with it hidden.
void QuendrixEditorComponent::applyPower()
{
    auto& animator = juce::Desktop::getInstance().getAnimator();

    if (powerSwitch.getToggleState())
        animator.fadeOut (&bypassOverlay, bypassFadeMs);
    else
        animator.fadeIn (&bypassOverlay, bypassFadeMs);
}

// Loads the neighbour of the current preset in sorted order, wrapping round at both ends. The list
// is fetched and sorted anew on each call, so presets added or removed since the last click are
// taken into account.
void QuendrixEditorComponent::changePreset (bool next)
{
    auto* presets = processor.getPresetManager();
    const auto current = presets->getCurrentPreset();

    // With no current preset there is no place to step from, so the arrows do nothing.
    if (!current.has_value())
        return;

    // By category, then by name, both by code point; presets equal in both are told apart by their ids.
    const auto sorted = presets->getPresets (
        [] (const PresetManager::Preset& a, const PresetManager::Preset& b)
        {
            // compare() gives a negative, zero or positive number, and the name counts only when
            // the categories are equal. "Bass / Zed" therefore comes before "Drums / Air". Two
            // presets equal in both give false either way round, as a sort's comparison must.
            const auto byCategory = a.category.compare (b.category);
            return byCategory != 0 ? byCategory < 0 : a.name.compare (b.name) < 0;
        });

    // Searches by id, because category and name together need not be unique.
    const auto found =
        std::find_if (sorted.begin(), sorted.end(),
                      [&] (const PresetManager::Preset& preset) { return preset.id == current->id; });

    // The current preset may be absent from the list. This return also covers an empty list, so
    // count is at least 1 when it is used as a divisor below.
    if (found == sorted.end())
        return;

    const auto index = (int)std::distance (sorted.begin(), found);
    const auto count = (int)sorted.size();
    // With 5 presets, next from index 4 gives 5 % 5 = 0, and previous from index 0 gives (0 + 5 -
    // 1) % 5 = 4. Adding count first keeps the left side from going negative, since -1 % 5 is -1
    // in C++. With a single preset both directions give 0 and load it again.
    const auto target = next ? (index + 1) % count : (index + count - 1) % count;
    presets->loadPreset (sorted[(size_t)target]);
}

//==================================================================================================================
juce::URL QuendrixEditorComponent::homePageUrl()
{
    return juce::URL (juce::String (product::homePageAddress));
}

// Events from this component's own background arrive here as well as those from the logo, so each
// handler checks where the event came from. The slight fade marks the logo as clickable.
void QuendrixEditorComponent::mouseEnter (const juce::MouseEvent& e)
{
    if (e.eventComponent == &companyLogo)
        companyLogo.setAlpha (0.75f);
}

// Restores the full opacity that mouseEnter() took away.
void QuendrixEditorComponent::mouseExit (const juce::MouseEvent& e)
{
    if (e.eventComponent == &companyLogo)
        companyLogo.setAlpha (1.0f);
}

// Acts on the press, not the release, and with any mouse button. The second test matters because
// calling an empty std::function throws.
void QuendrixEditorComponent::mouseDown (const juce::MouseEvent& e)
{
    if (e.eventComponent == &companyLogo && openInBrowser)
        openInBrowser (homePageUrl());
}

// JUCE hands the keyboard back to this component without a click when the window regains the input focus that
// a window manager took at a click; an open text entry keeps it (see keyboard_focus).
void QuendrixEditorComponent::focusGained (FocusChangeType cause)
{
    // Focus gained by a click or the Tab key is left as it is; only a direct change is handed on
    // to the text entry check.
    if (cause == focusChangedDirectly)
        keyboard_focus::keepOnTextEntry (*this);
}

// Draws only the section dividers and fills no background, so whatever lies behind this component
// shows through. The child widgets are painted afterwards, above the lines.
void QuendrixEditorComponent::paint (juce::Graphics& g)
{
    // Dividers go in pairs, two to a section, so the order of the layout's table decides which
    // colour a line gets. The entries point into that table rather than copying its boxes.
    const std::pair<const layout::Box*, juce::Colour> lines[] = {
        {&layout::dividers[0], kelvrofx::controlLineColour},
        {&layout::dividers[1], kelvrofx::controlLineColour},
        {&layout::dividers[2], kelvrofx::thickenLineColour},
        {&layout::dividers[3], kelvrofx::thickenLineColour},
        {&layout::dividers[4], kelvrofx::flavourLineColour},
        {&layout::dividers[5], kelvrofx::flavourLineColour},
    };

    for (const auto& [box, colour] : lines)
    {
        g.setColour (colour);
        g.fillRect (box->x, box->y, box->width, box->height);
    }
}

// A new widget needs an entry here, a box of exactly the same name in the design layout, and a
// call that adds it to the component; without the entry it gets no bounds. The order here does not
// affect stacking, which follows the order of the add calls. Some names are shorter than their
// members: controlMixKnob is "mix knob".
std::vector<std::pair<juce::Component*, const char*>> QuendrixEditorComponent::placements()
{
    return {
        {&pluginLogo, "plug-in logo"},
        {&companyLogo, "company logo"},
        {&powerSwitch, "power switch"},
        {&presetSelector, "preset selector"},
        {&previousPresetButton, "previous-preset button"},
        {&nextPresetButton, "next-preset button"},
        {&saveButton, "save button"},
        {&defaultPresetButton, "default-preset button"},

        {&controlTitle, "control title"},
        {&controlPower, "control power switch"},
        {&controlGain, "control gain slider"},
        {&controlGainLabel, "control gain label"},
        {&loCutKnob, "lo cut knob"},
        {&loCutLabel, "lo cut label"},
        {&hiCutKnob, "hi cut knob"},
        {&hiCutLabel, "hi cut label"},
        {&driveKnob, "drive knob"},
        {&driveLabel, "drive label"},
        {&controlMixKnob, "mix knob"},
        {&controlMixLabel, "mix label"},
        {&chopKnob, "chop knob"},
        {&chopLabel, "chop label"},
        {&releaseKnob, "release knob"},
        {&releaseLabel, "release label"},
        {&driveTypeSelector, "drive-type selector"},
        {&controlReductionLight, "control gain-reduction light"},
        {&controlMeterLeft, "control meter left"},
        {&controlMeterRight, "control meter right"},

        {&thickenTitle, "thicken title"},
        {&thickenPower, "thicken power switch"},
        {&thickenGain, "thicken gain slider"},
        {&thickenGainLabel, "thicken gain label"},
        {&spreadKnob, "spread knob"},
        {&spreadLabel, "spread label"},
        {&diffuseKnob, "diffuse knob"},
        {&diffuseLabel, "diffuse label"},
        {&darkenKnob, "darken knob"},
        {&darkenLabel, "darken label"},
        {&widthKnob, "width knob"},
        {&widthLabel, "width label"},
        {&soloSwitch, "solo switch"},
        {&soloCaption, "solo caption"},
        {&thickenMeterLeft, "thicken meter left"},
        {&thickenMeterRight, "thicken meter right"},

        {&flavourTitle, "flavour title"},
        {&flavourPower, "flavour power switch"},
        {&flavourGain, "flavour gain slider"},
        {&flavourGainLabel, "flavour gain label"},
        {&tailKnob, "tail knob"},
        {&tailLabel, "tail label"},
        {&detuneBlendKnob, "detune blend knob"},
        {&detuneBlendLabel, "detune blend label"},
        {&repeatsKnob, "repeats knob"},
        {&repeatsLabel, "repeats label"},
        {&delayBlendKnob, "delay blend knob"},
        {&delayBlendLabel, "delay blend label"},
        {&tiltKnob, "tilt knob"},
        {&tiltLabel, "tilt label"},
        {&duckKnob, "duck knob"},
        {&duckLabel, "duck label"},
        {&delayTypeSelector, "delay-type selector"},
        {&flavourReductionLight, "flavour gain-reduction light"},
        {&flavourMeterLeft, "flavour meter left"},
        {&flavourMeterRight, "flavour meter right"},

        {&outputGainSlider, "output gain slider"},
        {&outputGainLabel, "output gain label"},
        {&outputMeterLeft, "output meter left"},
        {&outputMeterRight, "output meter right"},
        {&limiterSwitch, "limiter switch"},
    };
}

void QuendrixEditorComponent::resized()
{
    // Positions are absolute design coordinates and do not depend on the current size, so a
    // different size would move or stretch none of these widgets.
    for (auto& [component, name] : placements())
        component->setBounds (designBox (name));

    // The list's type is written out because the three pointers have different classes, from which
    // no common element type could be deduced.
    for (auto* overlay : std::initializer_list<juce::Component*>{&presetBrowser, &savePanel, &bypassOverlay})
        overlay->setBounds (getLocalBounds());

    // The skin's margin around the drawing of the switches, selectors and faders.
    for (auto* toggle : {&controlPower, &thickenPower, &flavourPower, &soloSwitch})
        toggle->inset = 5;

    for (auto* selector : {&driveTypeSelector, &delayTypeSelector})
        selector->inset = 5;

    // The output fader is in no section group, but it needs the same margin as the three section
    // faders.
    for (auto* fader : {&outputGainSlider, &controlGain, &thickenGain, &flavourGain})
        fader->inset = 5;
}
} // namespace quendrix
