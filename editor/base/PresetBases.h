#pragma once

#include "editor/base/ColourIds.h"
#include "editor/base/ListBases.h"
#include "framework/presets/PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quendrix
{
/** The preset selector: a one-line bar that shows the current preset's name and calls onClick when its text
    area is clicked; the bar keeps 45 pixels free at each end for the buttons placed there.

    It follows the preset manager as a listener. Its state is only ever touched on the message thread: a call
    that arrives on another thread is passed on to the message thread, where it is dropped if the selector has
    gone by then. */
class PresetComboBase : public juce::Component, public PresetManager::Listener
{
public:
    using Preset = PresetManager::Preset;

    enum ColourIds : int
    {
        backgroundColourId = colour_ids::PresetComboBase::backgroundColourId,
        outlineColourId = colour_ids::PresetComboBase::outlineColourId
    };

    explicit PresetComboBase (PresetManager& presets);
    ~PresetComboBase() override;

    std::function<void()> onClick;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void currentPresetChanged (const std::optional<Preset>& preset) override;
    void presetListChanged() override;

    const std::optional<Preset>& getCurrentPreset() const noexcept { return currentPreset; }

    /** The current preset's name in lower case, or "No Preset". */
    juce::String getDisplayText() const;

    bool isHovered() const noexcept { return hover; }
    juce::Rectangle<float> getTextArea() const noexcept { return textArea; }

protected:
    std::optional<Preset> currentPreset;
    juce::Rectangle<float> textArea;
    bool hover = false;
    PresetManager& presetManager;
    juce::ErasedScopeGuard listening;
    juce::Font font;
    juce::Justification justification = juce::Justification::centred;

private:
    // Made on the message thread with the selector, so that a call from another thread only copies it.
    const juce::Component::SafePointer<PresetComboBase> self{this};

    JUCE_DECLARE_NON_COPYABLE (PresetComboBase)
};

//==================================================================================================================
/** The preset browser: an overlay with a list area split into columns, one list per preset field. Choosing a
    value in a column narrows the columns after it; choosing a name loads that preset. A click outside the
   list area hides the browser. Pinned values are offered by their field's column even when no preset carries
   them.

    It follows the preset manager as a listener, refilling its lists when the list or the current preset
    changes, on the message thread only (a call from another thread is passed on, as the selector's is). */
class PresetWindowBase : public juce::Component, public PresetManager::Listener
{
public:
    using Preset = PresetManager::Preset;
    using PresetField = PresetManager::PresetField;
    using PresetFilter = PresetManager::PresetFilter;

    enum ColourIds : int
    {
        backgroundColourId = colour_ids::PresetWindowBase::backgroundColourId,
        panelColourId = colour_ids::PresetWindowBase::panelColourId,
        outlineColourId = colour_ids::PresetWindowBase::outlineColourId
    };

    PresetWindowBase (PresetManager& presets, juce::Rectangle<int> listArea, std::vector<PresetField> columns,
                      std::vector<PresetFilter> pinnedValues);
    ~PresetWindowBase() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** Makes the lists anew, fills them and lays them out side by side in the list area. */
    void resized() override;

    /** With two columns the first gets a third of the list area and the second two thirds; otherwise the
        columns share it equally. */
    virtual int getColumnWidth (int column, int numColumns);

    /** The list of one column; the base makes a plain one. */
    virtual std::unique_ptr<ListComponentBase> createListComponent (PresetManager& presets,
                                                                    PresetField field);

    void currentPresetChanged (const std::optional<Preset>& preset) override;
    void presetListChanged() override;

    /** A row of a list was clicked: its record and its column's field. The record is taken by value, as the
        row that passes it may be deleted by the load that choosing a name starts. */
    void entryChosen (Preset preset, PresetField field);

    juce::Rectangle<int> getListArea() const noexcept { return listArea; }
    int getNumLists() const noexcept { return (int)lists.size(); }
    ListComponentBase* getList (int column) const;

protected:
    /** The filters that the selections of the columns before this one make. */
    std::vector<PresetFilter> filtersOf (size_t column);

    juce::Rectangle<int> listArea;
    std::vector<std::unique_ptr<ListComponentBase>> lists;
    PresetManager& presetManager;
    juce::ErasedScopeGuard listening;
    std::vector<PresetField> columns;
    std::vector<PresetFilter> pinnedValues;

private:
    const juce::Component::SafePointer<PresetWindowBase> self{this};

    JUCE_DECLARE_NON_COPYABLE (PresetWindowBase)
};
} // namespace quendrix
