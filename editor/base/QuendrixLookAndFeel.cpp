/*
 * The constructor fills the colour table that widgets reach through findColour, deriving its
 * entries from one base colour and black. A colour set on a widget itself still wins over these
 * defaults.
 */
#include "editor/base/QuendrixLookAndFeel.h"

#include "editor/base/ColourIds.h"

namespace quendrix
{
// The JUCE base class is constructed first, so these entries are added on top of its own colours.
QuendrixLookAndFeel::QuendrixLookAndFeel()
{
    namespace ids = colour_ids;
    const auto base = baseColour();
    const auto black = juce::Colour (0xFF000000u);

    // Variants keep the base hue: withAlpha makes a see-through one, such as slider tracks at a
    // quarter opacity behind a solid fill, and brighter makes a lighter one for highlighted text
    // and the clip strip. The preset browser's background has alpha 0, so the editor stays visible
    // around its panel, while the bypass overlay at 0.75 dims what lies beneath.
    const std::pair<int, juce::Colour> table[] = {
        {ids::ScrollbarBase::thumbColourId, base},
        {ids::VerticalSliderBase::trackColourId, base.withAlpha (0.25f)},
        {ids::VerticalSliderBase::fillColourId, base},
        {ids::HorizontalSliderBase::trackColourId, base.withAlpha (0.25f)},
        {ids::HorizontalSliderBase::fillColourId, base},
        {ids::RotarySliderBase::bodyColourId, base.withAlpha (0.25f)},
        {ids::RotarySliderBase::arcColourId, base},
        {ids::SliderAttachedLabel::textColourId, base},
        {ids::ButtonBase::fillColourId, base},
        {ids::TextButtonBase::fillColourId, base},
        {ids::TextButtonBase::textColourId, black},
        {ids::ToggleBase::fillColourId, base},
        {ids::TextEditorBase::backgroundColourId, black},
        {ids::TextEditorBase::outlineColourId, base},
        {ids::TextEditorBase::textColourId, base},
        {ids::TextEditorBase::highlightedTextColourId, base.brighter (0.25f)},
        {ids::TextEditorBase::highlightColourId, base.withAlpha (0.5f)},
        {ids::TextEditorBase::caretColourId, base},
        {ids::MonoMeterBase::backgroundColourId, base.withAlpha (0.25f)},
        {ids::MonoMeterBase::levelColourId, base},
        {ids::MonoMeterBase::peakColourId, base},
        {ids::MonoMeterBase::clipColourId, base.brighter (0.75f)},
        {ids::GainReductionMeterBase::backgroundColourId, black},
        {ids::GainReductionMeterBase::activeColourId, base},
        {ids::ResizeCorner::fillColourId, base},
        {ids::HelpTextComponent::textColourId, base},
        {ids::PresetWindowBase::backgroundColourId, black.withAlpha (0.0f)},
        {ids::PresetWindowBase::panelColourId, black},
        {ids::PresetWindowBase::outlineColourId, base},
        {ids::PresetComboBase::backgroundColourId, black},
        {ids::PresetComboBase::outlineColourId, base},
        {ids::BypassComponent::backgroundColourId, black.withAlpha (0.75f)},
        {ids::BypassComponent::textColourId, base},
    };

    // Setting an ID twice keeps the later colour, so a duplicate row would silently replace an
    // earlier one.
    for (const auto& [id, colour] : table)
        setColour (id, colour);
}

QuendrixLookAndFeel::~QuendrixLookAndFeel() = default;
} // namespace quendrix
