#pragma once

#include "editor/base/ViewportBase.h"
#include "framework/presets/PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>
#include <vector>

namespace quendrix
{
class ListWrapperBase;
class ListEntryComponentBase;

/** One column of the preset browser: a scrolling list of preset records that shows one field of each and
   marks the selected rows. It owns an overlay-bar viewport and, from its first use on, the tall wrapper that
   the viewport shows; a skin substitutes its own wrapper through createListWrapper. Message thread only. */
class ListComponentBase : public juce::Component
{
public:
    using Preset = PresetManager::Preset;
    using PresetField = PresetManager::PresetField;

    ListComponentBase (PresetManager& presets, PresetField field);
    ~ListComponentBase() override;

    void resized() override;

    /** The wrapper of this column; the base makes a plain one. */
    virtual std::unique_ptr<ListWrapperBase> createListWrapper (PresetManager* presets, PresetField field);

    /** The viewport sits inside the margins, except the right one, which narrows the rows instead and so
       leaves a strip at the right of the viewport for the overlay bar. Lays the list out again. */
    void setMargins (juce::BorderSize<int> newMargins);
    const juce::BorderSize<int>& getMargins() const noexcept { return margins; }

    /** Replaces the rows with one per record, in order, none selected. */
    void setPresets (const std::vector<Preset>& presets);

    /** Selects every row whose value of this column's field equals the record's, and unselects the others. */
    void setSelected (const Preset& preset);

    /** The record of the first selected row. */
    std::optional<Preset> getSelected();

    PresetField getField() const noexcept { return field; }
    ViewportBase& getViewport() noexcept { return viewport; }

    /** Null until the list is first laid out, filled or asked for its selection. */
    ListWrapperBase* getWrapper() const noexcept { return wrapper.get(); }

protected:
    ListWrapperBase& ensureWrapper();

    ViewportBase viewport{{}};
    juce::BorderSize<int> margins{0};
    PresetField field;
    PresetManager* presetManager;
    std::unique_ptr<ListWrapperBase> wrapper;

private:
    JUCE_DECLARE_NON_COPYABLE (ListComponentBase)
};

//==================================================================================================================
/** The tall component inside a list's viewport: it owns the records and one row per record, stacked from the
    top at rowHeight each, and is as wide as the viewport less the right margin. */
class ListWrapperBase : public juce::Component
{
public:
    using Preset = PresetManager::Preset;
    using PresetField = PresetManager::PresetField;

    ListWrapperBase (PresetManager* presets, PresetField field);
    ~ListWrapperBase() override;

    void resized() override;
    void parentSizeChanged() override;

    /** The row of one record; the base makes a plain one. */
    virtual std::unique_ptr<ListEntryComponentBase> createEntryComponent (Preset preset);

    void setPresets (const std::vector<Preset>& newPresets);
    void setSelected (const Preset& preset);
    std::optional<Preset> getSelected() const;

    void setRightMargin (int margin);
    int getRightMargin() const noexcept { return rightMargin; }
    int getRowHeight() const noexcept { return rowHeight; }

    int getNumEntries() const noexcept { return (int)entries.size(); }
    ListEntryComponentBase* getEntry (int index) const;
    const std::vector<Preset>& getPresets() const noexcept { return presets; }

protected:
    PresetManager* presetManager;
    PresetField field;
    std::vector<Preset> presets;
    std::vector<std::unique_ptr<ListEntryComponentBase>> entries;
    int rightMargin = 0;
    int rowHeight = 24;

private:
    JUCE_DECLARE_NON_COPYABLE (ListWrapperBase)
};

//==================================================================================================================
/** One row of a list: a copy of its record, the field it shows, and whether it is selected. A click tells the
    nearest preset browser above it which record was chosen. */
class ListEntryComponentBase : public juce::Component
{
public:
    using Preset = PresetManager::Preset;
    using PresetField = PresetManager::PresetField;

    ListEntryComponentBase (PresetManager* presets, const Preset& preset, PresetField field);
    ~ListEntryComponentBase() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override {}

    bool isSelected() const noexcept { return selected; }

    /** Repaints when the selection changes. */
    void setSelected (bool shouldBeSelected);

    const Preset& getPreset() const noexcept { return preset; }
    PresetField getField() const noexcept { return field; }

protected:
    bool selected = false;
    PresetField field;
    PresetManager* presetManager;
    Preset preset;

private:
    JUCE_DECLARE_NON_COPYABLE (ListEntryComponentBase)
};
} // namespace quendrix
