#pragma once

#include "editor/base/ListBases.h"
#include "editor/base/PresetBases.h"

namespace kelvrofx
{
/** The skin's preset selector: the current preset's name in lower case over a one-pixel underline, darker
   while pressed and brighter under the pointer. */
class PresetCombo : public quendrix::PresetComboBase
{
public:
    enum ColourIds : int
    {
        lineColourId = quendrix::colour_ids::skin::PresetCombo::lineColourId,
        textColourId = quendrix::colour_ids::skin::PresetCombo::textColourId
    };

    explicit PresetCombo (quendrix::PresetManager& presets);
    ~PresetCombo() override;

    void paint (juce::Graphics&) override;
};

//==================================================================================================================
/** The skin's preset browser: the lists on a dark panel with an outline and a line between the columns; the
    area around the panel stays unpainted, so the editor shows around it. The category column always offers
    "User", the folder of the user's own presets. */
class PresetWindow : public quendrix::PresetWindowBase
{
public:
    enum ColourIds : int
    {
        backgroundColourId = quendrix::colour_ids::skin::PresetWindow::backgroundColourId,
        lineColourId = quendrix::colour_ids::skin::PresetWindow::lineColourId
    };

    PresetWindow (quendrix::PresetManager& presets, juce::Rectangle<int> listArea,
                  std::vector<quendrix::PresetManager::PresetField> columns);
    ~PresetWindow() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    std::unique_ptr<quendrix::ListComponentBase> createListComponent (quendrix::PresetManager& presets,
                                                                      PresetField field) override;
};

//==================================================================================================================
/** A column of the skin's browser: 10-pixel margins and a 2-pixel overlay bar 7 pixels in from the right. */
class ListComponent : public quendrix::ListComponentBase
{
public:
    ListComponent (quendrix::PresetManager& presets, PresetField field);
    ~ListComponent() override;

    std::unique_ptr<quendrix::ListWrapperBase> createListWrapper (quendrix::PresetManager* presets,
                                                                  PresetField field) override;
};

class ListWrapper : public quendrix::ListWrapperBase
{
public:
    ListWrapper (quendrix::PresetManager* presets, PresetField field);
    ~ListWrapper() override;

    std::unique_ptr<quendrix::ListEntryComponentBase> createEntryComponent (Preset preset) override;
};

/** A row of the skin's browser: the value in lower case, left-aligned, dimmed under the pointer, and a
   rounded outline around a selected row. */
class ListEntryComponent : public quendrix::ListEntryComponentBase
{
public:
    enum ColourIds : int
    {
        textColourId = quendrix::colour_ids::skin::ListEntryComponent::textColourId
    };

    ListEntryComponent (quendrix::PresetManager* presets, const Preset& preset, PresetField field);
    ~ListEntryComponent() override;

    void paint (juce::Graphics&) override;
};
} // namespace kelvrofx
