#pragma once

#include "engine/sections/ControlParamSet.h"
#include "plugin/QuendrixPluginProcessor.h"
#include "support/ParamsTestSupport.h"
#include "support/WidgetTestSupport.h"

#include <array>
#include <atomic>

/** Fixtures for the editor's widget tests: the product's own parameter records without the sound engine, and
   a processor interface whose meter readings a test sets. */
namespace editor_test
{
/** The core parameters and the control section's, with the low and high cuts linked as the processor links
    them, on a manager of their own. block() runs one audio block's change delivery on a stand-in audio
    thread. */
struct ParameterRig
{
    ParameterRig()
    {
        auto list = params_test::coreRecords();

        for (int i = 0; i < ControlParamSet::numParameters; ++i)
        {
            auto record = control.getRecord ((ControlParamSet::Parameter)i);
            record.onChange = [] (float) {};
            list.add (record);
        }

        for (auto& record : list)
            if (!record.onChange)
                record.onChange = [] (float) {};

        quendrix::ParameterManager::LinkedParameterGroup cuts;
        cuts.firstID = "control_locut";
        cuts.secondID = "control_hicut";
        cuts.mode = 3;
        cuts.domain = 1;
        cuts.minimumGap = 0.1f;
        manager.registerLinkedGroup (cuts);
        manager.init (list, processor, "Tarvolen_state");
        block();
    }

    void block()
    {
        audio.run ([this] { manager.processPendingChanges(); });
    }

    float value (const juce::String& id) const { return manager.getParameterValue (id); }

    juce::RangedAudioParameter& hostParameter (const juce::String& id) { return *manager.getParameter (id); }

    ControlParamSet control; // its records outlive the manager's copies
    params_test::TestProcessor processor;
    quendrix::ParameterManager manager;
    params_test::AudioThread audio;
};

//==================================================================================================================
/** The processor interface with meter and gain-reduction values that the test sets; it counts its readings.
 */
struct MeterSource : quendrix::QuendrixPluginProcessor
{
    quendrix::UserPresetSaveResult saveUserPreset (juce::String) override
    {
        return quendrix::UserPresetSaveResult::saved;
    }

    float getMeterLevel (int index) override
    {
        readings.fetch_add (1);
        return index >= 0 && index < (int)levels.size() ? levels[(size_t)index].load() : 0.0f;
    }

    float getGainReduction (int index) override
    {
        readings.fetch_add (1);
        return index >= 0 && index < (int)reductions.size() ? reductions[(size_t)index].load() : 0.0f;
    }

    std::array<std::atomic<float>, 10> levels{};
    std::array<std::atomic<float>, 2> reductions{};
    std::atomic<int> readings{0};
};

/** Paints the component once into an image of its size, as a repaint would. */
inline juce::Image paintOnce (juce::Component& component)
{
    return widget_test::snapshot (component);
}
} // namespace editor_test
