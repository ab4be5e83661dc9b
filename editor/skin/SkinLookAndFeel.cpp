/*
 * Fills the look-and-feel's colour table with the skin's colours, nearly all derived from one
 * light grey and one dark panel colour. Widgets name the same IDs in their ColourIds enums, so a
 * findColour that climbs the parents ends at these entries. The colours are set once, during
 * construction.
 */
#include "editor/skin/SkinLookAndFeel.h"

#include "editor/base/ColourIds.h"

namespace kelvrofx
{
KelvrofxLookAndFeel::KelvrofxLookAndFeel()
{
    namespace ids = quendrix::colour_ids;
    namespace skin = quendrix::colour_ids::skin;
    // Changing either base colour changes each entry built from it, the translucent ones included:
    // the panel at alpha 0.75 becomes 0xBF2B252D.
    const auto light = lightColour();
    const auto panel = panelColour();

    // In this order, after the framework's own table.
    const std::pair<int, juce::Colour> table[] = {
        {ids::ResizeCorner::fillColourId, juce::Colour (0xFF5E5E5Eu)},
        {ids::BypassComponent::backgroundColourId, panel.withAlpha (0.75f)},
        {ids::BypassComponent::textColourId, light},
        {skin::PresetCombo::lineColourId, light},
        {skin::PresetCombo::textColourId, light},
        {skin::PresetWindow::backgroundColourId, panel},
        {skin::PresetWindow::lineColourId, light},
        {skin::ListEntryComponent::textColourId, light},
        {ids::ScrollbarBase::thumbColourId, light},
        {skin::SaveComponent::veilColourId, panel.withAlpha (0.75f)},
        {skin::SaveComponent::panelColourId, panel},
        {skin::SaveComponent::outlineColourId, light},
        {skin::RotarySlider::knobColourId, light},
        {skin::VerticalSlider::trackColourId, light.withAlpha (0.5f)},
        {skin::VerticalSlider::valueColourId, light},
        {skin::BypassToggleButton::offColourId, light.withAlpha (0.5f)},
        {skin::BypassToggleButton::onColourId, light},
        {skin::IconToggle::iconColourId, light},
        {skin::IconButton::iconColourId, light},
        {skin::TextButton::outlineColourId, light},
        {skin::TextButton::textColourId, light},
        {skin::TextEditor::outlineColourId, light},
        {skin::TextEditor::highlightColourId, light.withAlpha (0.5f)},
        {skin::TextEditor::textColourId, light},
        {skin::TextEditor::highlightedTextColourId, light.brighter (0.1f)},
        {skin::TextEditor::caretColourId, light},
    };

    // The base constructor has already run, so an ID it has set takes the colour given here, and
    // IDs not in the table keep theirs.
    for (const auto& [id, colour] : table)
        setColour (id, colour);
}

KelvrofxLookAndFeel::~KelvrofxLookAndFeel() = default;
} // namespace kelvrofx

// Nothing is added here: the skin's constructor runs first and leaves the table complete.
PluginLookAndFeel::PluginLookAndFeel() = default;
PluginLookAndFeel::~PluginLookAndFeel() = default;
