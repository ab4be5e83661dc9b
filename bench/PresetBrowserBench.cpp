// Table 8: the preset browser's cost with many presets. On the message thread, with no display needed: the
// browser's first layout (its lists made and filled), a refill as a change of the list or of the current
// preset makes one, the choice of a category and the choice of a name (the load and the refill it causes),
// for 2,000 presets in 50 categories and for 2,000 presets in one category.

#include "PresetBrowserBench.h"

#include "editor/skin/SkinPresets.h"
#include "framework/presets/PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace bench
{
namespace
{
using quendrix::PresetManager;
using PresetField = PresetManager::PresetField;

/** A preset manager that holds the presets in memory, with no folder and no parameters. */
struct Shelf
{
    Shelf (int presets, int categories) : manager (nullptr, juce::File(), ".vmbl", 3600 * 1000)
    {
        const juce::ValueTree state ("Tarvolen_state");
        blocks.reserve ((size_t)presets);

        for (int i = 0; i < presets; ++i)
        {
            PresetManager::Preset p;
            p.name = "Preset " + juce::String (i).paddedLeft ('0', 4);
            p.category = "Category " + juce::String (i % categories).paddedLeft ('0', 2);
            p.id = juce::Uuid();
            blocks.push_back (PresetManager::writePresetData (p, state));
            manager.addEmbeddedPreset (blocks.back().getData(), blocks.back().getSize());
        }
    }

    std::vector<juce::MemoryBlock> blocks;
    PresetManager manager;
};

quendrix::ListEntryComponentBase* rowAt (quendrix::PresetWindowBase& browser, int column, int index)
{
    auto* wrapper = browser.getList (column)->getWrapper();
    return wrapper != nullptr ? wrapper->getEntry (index) : nullptr;
}

void press (juce::Component& row)
{
    const juce::Point<float> at (5.0f, 5.0f);
    const auto now = juce::Time::getCurrentTime();
    row.mouseDown (juce::MouseEvent (
        juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys::leftButtonModifier,
        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
        juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
        juce::MouseInputSource::defaultTiltY, &row, &row, now, at, now, 1, false));
}

struct Figures
{
    std::vector<double> layout, refill, category, name;
    int rows = 0;
};

std::string milliseconds (std::vector<double> samples)
{
    std::sort (samples.begin(), samples.end());
    return fixed (1000.0 * percentileOf (samples, 0.5), 2) + " / " + fixed (1000.0 * samples.back(), 2);
}

Figures measure (int presets, int categories, int rounds)
{
    Figures figures;
    Shelf shelf (presets, categories);

    const auto timed = [] (std::vector<double>& into, auto&& body)
    {
        const auto start = SteadyClock::now();
        body();
        into.push_back (secondsSince (start));
    };

    for (int round = 0; round < rounds; ++round)
    {
        kelvrofx::PresetWindow browser (shelf.manager, {213, 58, 400, 300},
                                        {PresetField::category, PresetField::name});
        timed (figures.layout, [&] { browser.setBounds (0, 0, 832, 504); });

        // A category from the middle of the list, then a name from the middle of its column.
        auto* categoryRow = rowAt (browser, 0, categories / 2);
        timed (figures.category, [&] { press (*categoryRow); });

        auto* nameWrapper = browser.getList (1)->getWrapper();
        figures.rows = nameWrapper->getNumEntries();
        auto* nameRow = nameWrapper->getEntry (figures.rows / 2);
        timed (figures.name, [&] { press (*nameRow); });

        timed (figures.refill, [&] { browser.presetListChanged(); });
    }

    return figures;
}
} // namespace

void presetBrowserTable (const Options& options)
{
    const int rounds = options.smoke ? 3 : 20;
    Table table (
        "9. Preset browser with 2,000 presets: milliseconds on the message thread, median / worst of " +
            std::to_string (rounds) + " rounds",
        {"presets", "rows in the name column", "first layout", "choose a category",
         "choose a name (load, refill)", "refill"});

    for (const auto& [presets, categories] : {std::pair{2000, 50}, {2000, 1}})
    {
        Figures figures;
        onMessageThread ([&] { figures = measure (presets, categories, rounds); });
        table.addRow ({std::to_string (presets) + " in " + std::to_string (categories) +
                           (categories == 1 ? " category" : " categories"),
                       std::to_string (figures.rows), milliseconds (figures.layout),
                       milliseconds (figures.category), milliseconds (figures.name),
                       milliseconds (figures.refill)});
    }

    table.addNote ("every row of a column is a component of its own, made at each refill");
    table.print();
}
} // namespace bench
