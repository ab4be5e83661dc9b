#pragma once

#include "editor/QuendrixAudioProcessorEditor.h"
#include "editor/base/WidgetSupport.h"
#include "plugin/QuendrixAudioProcessor.h"
#include "support/Waiting.h"
#include "support/WidgetTestSupport.h"
#include "unit/framework/presets/PresetTestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

/** The editor on a processor of its own, whose preset folders lie in a fresh temporary data folder. */
namespace editor_window_test
{
using quendrix::editor_scale::DisplayInfo;

/** A 1920 x 1080 display at 96 DPI with a task bar: the display at which the default scale is 1. */
inline DisplayInfo fullHd()
{
    return {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96.0};
}

struct EditorRig
{
    EditorRig() = default;

    ~EditorRig() { editor.reset(); }

    quendrix::QuendrixAudioProcessorEditor& open (std::optional<DisplayInfo> display = fullHd())
    {
        editor = std::make_unique<quendrix::QuendrixAudioProcessorEditor> (processor, display);
        return *editor;
    }

    void close() { editor.reset(); }

    quendrix::QuendrixEditorComponent& main() { return editor->getMainComponent(); }

    /** The main component's child with the component ID, as the given class; fails the test when there is
        none of that class. */
    template <typename Widget> Widget& child (const juce::String& id)
    {
        auto* component = main().findChildWithID (id);
        auto* widget = dynamic_cast<Widget*> (component);

        if (widget == nullptr)
            ADD_FAILURE() << "no " << id << " of the expected class";

        return *widget;
    }

    quendrix::ParameterManager& parameters() { return *processor.getParameterManager(); }
    quendrix::PresetManager& presets() { return *processor.getPresetManager(); }

    /** Sets a parameter as a host's automation does, from a thread of the host's, and lets the message thread
        deliver it. */
    void automate (const juce::String& id, float plainValue)
    {
        auto* parameter = parameters().getParameter (id);
        testwait::onOwnThread ([&]
                               { parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue)); });
    }

    /** Writes a preset file (and its folder) holding the current parameters with one of them at value;
        the parameters stay as they were. Returns whether the file was written. */
    bool writePresetFile (const juce::File& file, const quendrix::PresetManager::Preset& preset,
                          const juce::String& parameterID, float value)
    {
        const auto before = parameters().getParameterValue (parameterID);
        parameters().setParameterValue (parameterID, value);
        juce::MemoryBlock state;
        parameters().getStateAsBinary (state);
        parameters().setParameterValue (parameterID, before);

        file.getParentDirectory().createDirectory();
        const auto bytes = quendrix::PresetManager::writePresetData (preset, state);
        return file.replaceWithData (bytes.getData(), bytes.getSize());
    }

    double storedScale() { return (double)parameters().getStateProperty (juce::Identifier ("scale_fac_id")); }

    presettest::TempFolder data;
    presettest::ScopedDataHome home{data.folder.getFullPathName().toStdString()};
    quendrix::QuendrixAudioProcessor processor;
    std::unique_ptr<quendrix::QuendrixAudioProcessorEditor> editor;
};
} // namespace editor_window_test
