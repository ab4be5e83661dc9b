/*
 * Draws the preset selector and the preset browser, and builds the browser through factory
 * overrides. The window makes a list for a field, the list makes its wrapper and the wrapper makes
 * a row for a record, so a change to one level reaches the screen through the level above it. Each
 * factory hands its caller an owning pointer to the base type. Colours are looked up at paint
 * time, parents included, so a colour set higher up needs only a repaint.
 */
#include "editor/skin/SkinPresets.h"

#include "editor/skin/Palette.h"

namespace kelvrofx
{
PresetCombo::PresetCombo (quendrix::PresetManager& presets) : quendrix::PresetComboBase (presets) {}

PresetCombo::~PresetCombo() = default;

void PresetCombo::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    g.setColour (findColour (lineColourId, true));
    // At a height of 20 this fills row 19, the last one inside the component.
    g.fillRect (0, h - 1, w, 1);

    auto colour = findColour (textColourId, true);

    // Pressed and hovered are applied in turn, not as alternatives, and they do not cancel out: a
    // channel of 255 darkens to about 170 and then brightens to about 198.
    if (isMouseButtonDown())
        colour = colour.darker (0.5f);

    if (isHovered())
        colour = colour.brighter (0.5f);

    // The text leaves 50 pixels free at each end, so a box 260 wide gives it 160. Below a width of
    // 100 the clamp keeps the rectangle from going negative. A name that is too long ends in an
    // ellipsis.
    g.setColour (colour);
    g.setFont (getSkinFont (11.0f));
    // The box starts above the bar, so the text sits a little above its middle.
    g.drawText (getDisplayText(), juce::Rectangle<int> (50, -3, juce::jmax (0, w - 100), h),
                juce::Justification::centred, true);
}

//==================================================================================================================
PresetWindow::PresetWindow (quendrix::PresetManager& presets, juce::Rectangle<int> listArea_,
                            std::vector<quendrix::PresetManager::PresetField> columns_)
    : quendrix::PresetWindowBase (presets, listArea_, std::move (columns_),
                                  {{quendrix::PresetManager::PresetField::category, juce::String ("User")}})
{
}

PresetWindow::~PresetWindow() = default;

void PresetWindow::resized()
{
    quendrix::PresetWindowBase::resized();
}

std::unique_ptr<quendrix::ListComponentBase>
PresetWindow::createListComponent (quendrix::PresetManager& presets, PresetField field)
{
    return std::make_unique<ListComponent> (presets, field);
}

void PresetWindow::paint (juce::Graphics& g)
{
    const auto area = getListArea();

    g.setColour (findColour (backgroundColourId, true));
    g.fillRect (area);

    g.setColour (findColour (lineColourId, true));
    g.drawRect (area.toFloat(), 1.0f);
    // The line is centred on the column boundary: with the list at x = 40 and a width of 200 it
    // runs from 239.5 to 240.5. The rectangle is as wide as its border, so drawing the outline
    // fills it.
    g.drawRect (juce::Rectangle<float> ((float)area.getX() + (float)getColumnWidth (0, 2) - 0.5f,
                                        (float)area.getY(), 1.0f, (float)area.getHeight()),
                1.0f);
}

//==================================================================================================================
ListComponent::ListComponent (quendrix::PresetManager& presets, PresetField field_)
    : quendrix::ListComponentBase (presets, field_)
{
    setMargins (juce::BorderSize<int> (10));
    viewport.setScrollBarThickness (2.0f);
    viewport.setScrollBarInset (7.0f);
}

ListComponent::~ListComponent() = default;

std::unique_ptr<quendrix::ListWrapperBase> ListComponent::createListWrapper (quendrix::PresetManager* presets,
                                                                             PresetField field_)
{
    return std::make_unique<ListWrapper> (presets, field_);
}

//==================================================================================================================
ListWrapper::ListWrapper (quendrix::PresetManager* presets, PresetField field_)
    : quendrix::ListWrapperBase (presets, field_)
{
}

ListWrapper::~ListWrapper() = default;

// The row gets the wrapper's own manager and field with the record, so the rows of one list show
// the same field.
std::unique_ptr<quendrix::ListEntryComponentBase> ListWrapper::createEntryComponent (Preset record)
{
    return std::make_unique<ListEntryComponent> (presetManager, record, field);
}

//==================================================================================================================
ListEntryComponent::ListEntryComponent (quendrix::PresetManager* presets, const Preset& record,
                                        PresetField field_)
    : quendrix::ListEntryComponentBase (presets, record, field_)
{
}

ListEntryComponent::~ListEntryComponent() = default;

void ListEntryComponent::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto value = getPreset().getField (getField());

    // The alpha is replaced, not multiplied: a translucent text colour becomes opaque at rest. The
    // selection outline below uses this colour too.
    g.setColour (findColour (textColourId, true).withAlpha (isMouseOver() ? 0.75f : 1.0f));

    // A field value that is not a string draws no text, but the row can still show its outline.
    if (const auto* text = std::get_if<juce::String> (&value))
    {
        g.setFont (getSkinFont (10.0f));
        g.drawText (text->toLowerCase(),
                    juce::Rectangle<int> (9, 1, juce::jmax (0, w - 18), juce::jmax (0, h - 2)),
                    juce::Justification::centredLeft, true);
    }

    // The stroke is centred on the rectangle's edge: in a row 20 high it covers 0.5 to 19.5 and so
    // stays inside the row.
    if (isSelected())
        g.drawRoundedRectangle (
            juce::Rectangle<float> (2.0f, 1.0f, (float)juce::jmax (0, w - 4), (float)juce::jmax (0, h - 2)),
            5.0f, 1.0f);
}
} // namespace kelvrofx
