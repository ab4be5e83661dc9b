/*
 * Builds a scrolling column of preset rows in three layers: the list holds a viewport, the
 * viewport shows a tall wrapper, and the wrapper owns one row per record. Records and selections
 * pass down from the list to the wrapper, which rebuilds or marks its rows. Sizes pass down too:
 * the viewport's width and the right margin set the row width, and the row count sets the height.
 * A click goes the other way, from the row up through its ancestors to the preset browser.
 */
#include "editor/base/ListBases.h"

#include "editor/base/PresetBases.h"

namespace quendrix
{
ListComponentBase::ListComponentBase (PresetManager& presets, PresetField field_)
    : field (field_), presetManager (&presets)
{
}

ListComponentBase::~ListComponentBase()
{
    // The viewport only views the wrapper: it lets go of it before the wrapper (and its rows) go.
    viewport.setViewedComponent (nullptr, false);
    wrapper.reset();
}

std::unique_ptr<ListWrapperBase> ListComponentBase::createListWrapper (PresetManager* presets, PresetField f)
{
    return std::make_unique<ListWrapperBase> (presets, f);
}

ListWrapperBase& ListComponentBase::ensureWrapper()
{
    // The wrapper is made on first use because createListWrapper is virtual: called from the
    // constructor, it would not reach a skin's override.
    if (wrapper == nullptr)
    {
        wrapper = createListWrapper (presetManager, field);
        // The false leaves ownership with the unique_ptr; the viewport must not delete the
        // wrapper.
        viewport.setViewedComponent (wrapper.get(), false);
        addAndMakeVisible (viewport);
        // This calls ensureWrapper again, which returns at once because the wrapper is already
        // set.
        resized();
    }

    return *wrapper;
}

void ListComponentBase::resized()
{
    auto& list = ensureWrapper();

    // With margins of 8 left, 10 top, 6 bottom and 12 right, a 200 by 100 list puts the viewport
    // at (8, 10), sized 192 by 84; the 12 is not taken off here.
    viewport.setBounds (margins.getLeft(), margins.getTop(), juce::jmax (getWidth() - margins.getLeft(), 0),
                        juce::jmax (juce::jmax (getHeight() - margins.getTop(), 0) - margins.getBottom(), 0));

    // This comes after setBounds, as the wrapper works out its width from its parent's current
    // one.
    list.setRightMargin (margins.getRight());
}

void ListComponentBase::setMargins (juce::BorderSize<int> newMargins)
{
    margins = newMargins;

    if (wrapper != nullptr)
        wrapper->setRightMargin (margins.getRight());

    resized();
}

void ListComponentBase::setPresets (const std::vector<Preset>& presets)
{
    ensureWrapper().setPresets (presets);
}

void ListComponentBase::setSelected (const Preset& preset)
{
    ensureWrapper().setSelected (preset);
}

std::optional<ListComponentBase::Preset> ListComponentBase::getSelected()
{
    return ensureWrapper().getSelected();
}

//==================================================================================================================
ListWrapperBase::ListWrapperBase (PresetManager* presets, PresetField field_)
    : presetManager (presets), field (field_)
{
}

ListWrapperBase::~ListWrapperBase()
{
    entries.clear();
}

std::unique_ptr<ListEntryComponentBase> ListWrapperBase::createEntryComponent (Preset preset)
{
    return std::make_unique<ListEntryComponentBase> (presetManager, preset, field);
}

void ListWrapperBase::parentSizeChanged()
{
    // Before the wrapper is viewed it keeps its width; only the number of rows sets its height.
    const auto* parent = getParentComponent();
    const auto width = parent != nullptr ? juce::jmax (parent->getWidth() - rightMargin, 0) : getWidth();
    // Three rows give a height of 72. setSize leads to resized only if the size really changes,
    // which setPresets has to allow for.
    setSize (width, (int)entries.size() * rowHeight);
}

void ListWrapperBase::resized()
{
    int y = 0;
    int remaining = getHeight();

    for (auto& entry : entries)
    {
        // Rows share out the height there is: in 60 pixels three rows get 24, 24 and 12, and
        // further ones would get 0.
        const auto h = juce::jmax (juce::jmin (remaining, rowHeight), 0);
        entry->setBounds (0, y, getWidth(), h);
        y += h;
        remaining -= h;
    }
}

void ListWrapperBase::setPresets (const std::vector<Preset>& newPresets)
{
    const auto before = entries.size();

    // A caller may hand back the vector from getPresets, which needs no copy.
    if (&newPresets != &presets)
        presets = newPresets;

    // The old rows are deleted here, possibly including one whose mouseDown is still running.
    entries.clear();
    entries.reserve (presets.size());

    for (const auto& record : presets)
    {
        entries.push_back (createEntryComponent (record));
        addAndMakeVisible (*entries.back());
    }

    // With an unchanged row count the height stays the same, so setSize would not trigger a layout
    // and the new rows would keep empty bounds. They are placed directly instead.
    if (entries.size() == before)
        resized();
    else
        parentSizeChanged();
}

void ListWrapperBase::setSelected (const Preset& preset)
{
    // Rows are matched by the shown field, not the whole record, so several rows with an equal
    // value are all selected.
    const auto wanted = preset.getField (field);

    for (auto& entry : entries)
        entry->setSelected (entry->getPreset().getField (field) == wanted);
}

std::optional<ListWrapperBase::Preset> ListWrapperBase::getSelected() const
{
    for (const auto& entry : entries)
        if (entry->isSelected())
            return entry->getPreset();

    return std::nullopt;
}

void ListWrapperBase::setRightMargin (int margin)
{
    rightMargin = margin;

    // Without a parent there is no width to subtract from, so the margin is only stored.
    if (getParentComponent() != nullptr)
        parentSizeChanged();
}

ListEntryComponentBase* ListWrapperBase::getEntry (int index) const
{
    return juce::isPositiveAndBelow (index, (int)entries.size()) ? entries[(size_t)index].get() : nullptr;
}

//==================================================================================================================
ListEntryComponentBase::ListEntryComponentBase (PresetManager* presets, const Preset& preset_,
                                                PresetField field_)
    : field (field_), presetManager (presets), preset (preset_)
{
    // paint depends on isMouseOver, so the row has to be redrawn when the pointer enters or
    // leaves.
    setRepaintsOnMouseActivity (true);
}

ListEntryComponentBase::~ListEntryComponentBase() = default;

void ListEntryComponentBase::setSelected (bool shouldBeSelected)
{
    if (selected == shouldBeSelected)
        return;

    selected = shouldBeSelected;
    repaint();
}

void ListEntryComponentBase::mouseDown (const juce::MouseEvent&)
{
    // The parent and at most ten further ancestors: the browser is five levels up in the editor.
    auto* ancestor = getParentComponent();

    for (int level = 0; ancestor != nullptr && level <= 10;
         ++level, ancestor = ancestor->getParentComponent())
    {
        // The nearest browser alone is told; with none in reach the click does nothing.
        if (auto* browser = dynamic_cast<PresetWindowBase*> (ancestor))
        {
            // Choosing a name loads that preset, and the browser then refills its lists: this row is deleted
            // inside the call. The record goes as a copy, and nothing of this row is touched afterwards.
            browser->entryChosen (Preset (preset), field);
            return;
        }
    }
}

void ListEntryComponentBase::paint (juce::Graphics& g)
{
    const auto value = preset.getField (field);
    // Under the pointer the alpha falls to 0xBF, 191 of 255 or about 75%.
    const auto colour = juce::Colour (0xFFFF0000u).withAlpha ((juce::uint8) (isMouseOver() ? 0xBF : 0xFF));

    // A field value that is not a string draws no text.
    if (const auto* text = std::get_if<juce::String> (&value))
    {
        g.setColour (colour);
        g.drawText (*text,
                    juce::Rectangle<int> (4, 0, juce::jmax (getWidth() - 8, 0), juce::jmax (getHeight(), 0)),
                    juce::Justification::centred, true);
    }

    if (selected)
    {
        // The 12-pixel dot is centred in a strip at the right edge, 30 wide or the whole row if
        // that is narrower. In a 200 by 24 row, x is 170 + 9 = 179 and y is 6.
        const auto d = (float)juce::jmin (getWidth(), 30);
        const auto x = ((float)getWidth() - d) + (d - 12.0f) / 2.0f;
        const auto y = ((float)getHeight() - 12.0f) / 2.0f;
        g.fillEllipse (x, y, 12.0f, 12.0f);
    }
}
} // namespace quendrix
