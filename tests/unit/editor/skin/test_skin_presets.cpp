// The skin's preset selector and browser over a preset folder of the test's own: the columns and their order,
// the category filter and the pinned "User" category, choosing a preset, calls from other threads, many
// presets, and what they draw.

#include "editor/skin/SkinLookAndFeel.h"
#include "editor/skin/SkinPresets.h"
#include "support/PresetWidgetTestSupport.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace preset_widget_test;

namespace
{
using Names = std::vector<juce::String>;

/** Counts the rows its lists make, and those made on a thread other than the message thread. */
struct RowCount
{
    std::atomic<int> made{0};
    std::atomic<int> madeElsewhere{0};
};

class CountingWrapper : public kelvrofx::ListWrapper
{
public:
    CountingWrapper (quendrix::PresetManager* presets, PresetField field, RowCount& c)
        : kelvrofx::ListWrapper (presets, field), count (c)
    {
    }

    std::unique_ptr<quendrix::ListEntryComponentBase> createEntryComponent (Preset preset) override
    {
        count.made++;

        if (!juce::MessageManager::existsAndIsCurrentThread())
            count.madeElsewhere++;

        return kelvrofx::ListWrapper::createEntryComponent (std::move (preset));
    }

    RowCount& count;
};

/** The skin's column with the counting wrapper (the skin's own column makes its wrapper in its constructor).
 */
class CountingList : public quendrix::ListComponentBase
{
public:
    CountingList (quendrix::PresetManager& presets, PresetField field, RowCount& c)
        : quendrix::ListComponentBase (presets, field), count (c)
    {
        setMargins (juce::BorderSize<int> (10));
        viewport.setScrollBarThickness (2.0f);
        viewport.setScrollBarInset (7.0f);
    }

    std::unique_ptr<quendrix::ListWrapperBase> createListWrapper (quendrix::PresetManager* presets,
                                                                  PresetField field) override
    {
        return std::make_unique<CountingWrapper> (presets, field, count);
    }

    RowCount& count;
};

class CountingBrowser : public kelvrofx::PresetWindow
{
public:
    CountingBrowser (quendrix::PresetManager& presets, RowCount& c)
        : kelvrofx::PresetWindow (presets, {213, 58, 400, 300}, {PresetField::category, PresetField::name}),
          count (c)
    {
    }

    std::unique_ptr<quendrix::ListComponentBase> createListComponent (quendrix::PresetManager& presets,
                                                                      PresetField field) override
    {
        return std::make_unique<CountingList> (presets, field, count);
    }

    RowCount& count;
};

/** The selector and the browser in a component of the editor's size with the product's look-and-feel, over a
    folder with presets in three categories and none of the user's. */
struct Browsing : ::testing::Test
{
    Browsing()
    {
        rig.writePreset ("Bass", "Deep", 10.0f);
        rig.writePreset ("Bass", "Round", 20.0f);
        rig.writePreset ("Pads", "Warm Pad", 30.0f);
        rig.writePreset ("Pads", "Air", 40.0f);
        rig.writePreset ("Keys", "EP", 50.0f);
        rig.rescan();

        editor.setLookAndFeel (&lookAndFeel);
        editor.setBounds (0, 0, 832, 504);
        editor.addAndMakeVisible (combo);
        combo.setBounds (213, 29, 400, 20);
        editor.addAndMakeVisible (browser);
        browser.setBounds (editor.getLocalBounds());
    }

    ~Browsing() override { editor.setLookAndFeel (nullptr); }

    quendrix::ListComponentBase& categories() { return *browser.getList (0); }
    quendrix::ListComponentBase& names() { return *browser.getList (1); }

    /** Clicks the row that shows the text in the column. */
    void choose (quendrix::ListComponentBase& list, const juce::String& text)
    {
        auto* row = rowOf (list, text);
        ASSERT_NE (row, nullptr) << text;
        click (*row);
    }

    PresetRig rig;
    PluginLookAndFeel lookAndFeel;
    juce::Component editor;
    RowCount rows;
    kelvrofx::PresetCombo combo{rig.manager};
    CountingBrowser browser{rig.manager, rows};
};
} // namespace

TEST_F (Browsing, CategoriesThenNamesEachInOrder)
{
    ASSERT_EQ (browser.getNumLists(), 2);
    EXPECT_EQ (categories().getField(), PresetField::category);
    EXPECT_EQ (names().getField(), PresetField::name);

    // No current preset and no choice yet: the categories, sorted, with "User" offered after them; no names.
    EXPECT_EQ (rowTexts (categories()), (Names{"Bass", "Keys", "Pads", "User"}));
    EXPECT_EQ (selectedTexts (categories()), Names{});
    EXPECT_EQ (rowTexts (names()), Names{});

    choose (categories(), "Pads");
    EXPECT_EQ (selectedTexts (categories()), Names{"Pads"});
    EXPECT_EQ (rowTexts (names()), (Names{"Air", "Warm Pad"}));
    EXPECT_EQ (selectedTexts (names()), Names{});

    choose (categories(), "Bass");
    EXPECT_EQ (rowTexts (names()), (Names{"Deep", "Round"}));

    // The skin's geometry: 10-pixel margins, rows 24 high across the list less its right margin.
    auto* wrapper = names().getWrapper();
    EXPECT_EQ (names().getViewport().getBounds(), juce::Rectangle<int> (10, 10, 256, 280));
    EXPECT_EQ (wrapper->getBounds().getWidth(), 246);
    EXPECT_EQ (wrapper->getEntry (1)->getBounds(), juce::Rectangle<int> (0, 24, 246, 24));
}

TEST_F (Browsing, TheCurrentPresetIsMarkedInBothColumns)
{
    ASSERT_TRUE (rig.manager.loadPreset (*rig.find ("Pads", "Warm Pad")));
    EXPECT_EQ (selectedTexts (categories()), Names{"Pads"});
    EXPECT_EQ (rowTexts (names()), (Names{"Air", "Warm Pad"}));
    EXPECT_EQ (selectedTexts (names()), Names{"Warm Pad"});

    // Another category shows its names, none marked; back to the current one marks it again.
    choose (categories(), "Keys");
    EXPECT_EQ (rowTexts (names()), Names{"EP"});
    EXPECT_EQ (selectedTexts (names()), Names{});
    choose (categories(), "Pads");
    EXPECT_EQ (selectedTexts (names()), Names{"Warm Pad"});

    // A list change refills both, the current preset's category chosen again.
    choose (categories(), "Bass");
    rig.writePreset ("Bass", "Sub", 60.0f);
    rig.rescan();
    EXPECT_EQ (selectedTexts (categories()), Names{"Pads"});
    EXPECT_EQ (rowTexts (categories()), (Names{"Bass", "Keys", "Pads", "User"}));
}

TEST_F (Browsing, TheUserCategoryIsAlwaysOffered)
{
    // With none of the user's presets, "User" is there and lists nothing.
    choose (categories(), "User");
    EXPECT_EQ (selectedTexts (categories()), Names{"User"});
    EXPECT_EQ (rowTexts (names()), Names{});

    // Once there are some it is listed once, in its sorted place, with them.
    rig.writePreset ("User", "Mine", 70.0f);
    rig.writePreset ("Zither", "Plucked", 80.0f);
    rig.rescan();
    EXPECT_EQ (rowTexts (categories()), (Names{"Bass", "Keys", "Pads", "User", "Zither"}));
    choose (categories(), "User");
    EXPECT_EQ (rowTexts (names()), Names{"Mine"});

    // A preset saved from the editor goes there, and shows at once.
    ASSERT_EQ (quendrix::writeUserPreset (rig.manager, "Saved", rig.userFolder()),
               quendrix::UserPresetSaveResult::saved);
    EXPECT_EQ (selectedTexts (categories()), Names{"User"});
    EXPECT_EQ (rowTexts (names()), (Names{"Mine", "Saved"}));
    EXPECT_EQ (selectedTexts (names()), Names{"Saved"});
    EXPECT_EQ (combo.getDisplayText(), "saved");
}

TEST_F (Browsing, ChoosingANameLoadsThatPresetAndTheSelectorShowsIt)
{
    EXPECT_EQ (combo.getDisplayText(), "No Preset");

    choose (categories(), "Pads");
    juce::Component::SafePointer<quendrix::ListEntryComponentBase> clicked (rowOf (names(), "Warm Pad"));
    ASSERT_NE (clicked, nullptr);
    click (*clicked);

    const auto current = rig.manager.getCurrentPreset();
    ASSERT_TRUE (current.has_value());
    EXPECT_EQ (current->name, "Warm Pad");
    EXPECT_EQ (current->getId(), rig.find ("Pads", "Warm Pad")->getId())
        << "the listed preset itself, so that stepping from it finds it";
    EXPECT_NEAR (rig.parameters.value ("mix"), 30.0f, 0.01f);
    EXPECT_EQ (combo.getDisplayText(), "warm pad");

    // The load refilled the lists: the clicked row is gone, and its successor is marked.
    EXPECT_EQ (clicked, nullptr);
    EXPECT_EQ (selectedTexts (names()), Names{"Warm Pad"});

    // And the next choice from the refilled lists.
    choose (categories(), "Bass");
    choose (names(), "Round");
    EXPECT_EQ (combo.getDisplayText(), "round");
    EXPECT_NEAR (rig.parameters.value ("mix"), 20.0f, 0.01f);
    EXPECT_EQ (selectedTexts (categories()), Names{"Bass"});
}

TEST_F (Browsing, ListenerCallsFromAnotherThreadReachTheWidgetsOnTheMessageThread)
{
    ASSERT_TRUE (testwait::deliverPostedMessages());
    const auto made = rows.made.load();
    ASSERT_GT (made, 0) << "the count sees the rows of the first fill";

    // Straight calls from another thread: nothing changes until the message thread has run.
    const auto warm = *rig.find ("Pads", "Warm Pad");
    testwait::onOwnThread (
        [&]
        {
            combo.currentPresetChanged (warm);
            browser.presetListChanged();
        });

    EXPECT_EQ (combo.getDisplayText(), "No Preset");
    EXPECT_EQ (rows.made.load(), made);
    ASSERT_TRUE (testwait::deliverPostedMessages());
    EXPECT_EQ (combo.getDisplayText(), "warm pad");
    EXPECT_GT (rows.made.load(), made) << "the browser refilled";

    // The host restores its state on a thread of its own: the preset it names reaches both widgets.
    juce::MemoryBlock state;
    ASSERT_TRUE (rig.manager.loadPreset (*rig.find ("Keys", "EP")));
    rig.manager.appendHostState (state);
    ASSERT_TRUE (rig.manager.loadPreset (*rig.find ("Bass", "Deep")));
    ASSERT_EQ (combo.getDisplayText(), "deep");

    testwait::onOwnThread ([&] { rig.manager.restoreHostState (state.getData(), (int)state.getSize()); });
    ASSERT_TRUE (testwait::pumpUntil ([&] { return combo.getDisplayText() == "ep"; }));
    ASSERT_TRUE (testwait::deliverPostedMessages());
    EXPECT_EQ (selectedTexts (categories()), Names{"Keys"});
    EXPECT_EQ (selectedTexts (names()), Names{"EP"});
    EXPECT_EQ (rows.madeElsewhere.load(), 0);

    // A call passed on for a selector that is gone by the time it arrives is dropped.
    auto doomed = std::make_unique<kelvrofx::PresetCombo> (rig.manager);
    testwait::onOwnThread ([&] { doomed->currentPresetChanged (std::nullopt); });
    doomed.reset();
    EXPECT_TRUE (testwait::deliverPostedMessages());
}

TEST (SkinPresetBrowser, TwoThousandPresetsInFiftyCategories)
{
    // In memory, as the embedded preset is held, so that the test spends its time in the browser.
    PresetRig rig;
    std::vector<juce::MemoryBlock> blocks;
    blocks.reserve (2000);
    juce::MemoryBlock state;
    rig.parameters.manager.getStateAsBinary (state);

    for (int i = 0; i < 2000; ++i)
    {
        Preset p;
        p.name = "Preset " + juce::String (i).paddedLeft ('0', 4);
        p.category = "Category " + juce::String (i % 50).paddedLeft ('0', 2);
        p.id = juce::Uuid();
        blocks.push_back (PresetManager::writePresetData (p, state));
        rig.manager.addEmbeddedPreset (blocks.back().getData(), blocks.back().getSize());
    }

    ASSERT_EQ (rig.manager.getPresets().size(), 2000u);

    PluginLookAndFeel lookAndFeel;
    kelvrofx::PresetWindow browser (rig.manager, {213, 58, 400, 300},
                                    {PresetField::category, PresetField::name});
    browser.setLookAndFeel (&lookAndFeel);
    browser.setBounds (0, 0, 832, 504);

    auto& categories = *browser.getList (0);
    auto& names = *browser.getList (1);
    ASSERT_EQ (rowTexts (categories).size(), 51u);
    EXPECT_EQ (rowTexts (categories).back(), "User");

    click (*rowOf (categories, "Category 17"));
    const auto listed = rowTexts (names);
    ASSERT_EQ (listed.size(), 40u);
    EXPECT_EQ (listed.front(), "Preset 0017");
    EXPECT_EQ (listed.back(), "Preset 1967");
    EXPECT_EQ (names.getWrapper()->getHeight(), 40 * 24) << "taller than the list: it scrolls";

    click (*rowOf (names, "Preset 1017"));
    ASSERT_TRUE (rig.manager.getCurrentPreset().has_value());
    EXPECT_EQ (rig.manager.getCurrentPreset()->name, "Preset 1017");
    EXPECT_EQ (selectedTexts (names), Names{"Preset 1017"});
    EXPECT_EQ (selectedTexts (categories), Names{"Category 17"});

    // Every preset is still offered after the refill that the load caused.
    click (*rowOf (categories, "Category 49"));
    EXPECT_EQ (rowTexts (names).size(), 40u);
    browser.setLookAndFeel (nullptr);
}

//==================================================================================================================
namespace
{
/** The highest red channel among the opaque pixels in the area: the text where it covers whole pixels. */
int brightest (const juce::Image& image, juce::Rectangle<int> area)
{
    int best = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto c = image.getPixelAt (x, y); c.getAlpha() >= 250)
                best = juce::jmax (best, (int)c.getRed());

    return best;
}

int mostOpaque (const juce::Image& image, juce::Rectangle<int> area)
{
    int best = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            best = juce::jmax (best, (int)image.getPixelAt (x, y).getAlpha());

    return best;
}

bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}
} // namespace

TEST_F (Browsing, TheSelectorDrawsAnUnderlineAndItsTextBrighterUnderThePointer)
{
    auto image = widget_test::snapshot (combo);
    const auto light = kelvrofx::KelvrofxLookAndFeel::lightColour();

    for (const int x : {0, 200, 399})
        EXPECT_EQ (image.getPixelAt (x, 19), light) << x;

    EXPECT_EQ (image.getPixelAt (200, 2).getAlpha(), 0) << "no background";
    EXPECT_NEAR (brightest (image, {150, 0, 100, 19}), light.getRed(), 2) << "the text, \"No Preset\"";
    EXPECT_EQ (mostOpaque (image, {0, 0, 50, 19}), 0) << "nothing in the left margin";

    combo.mouseMove (widget_test::mouseAt (combo, {200.0f, 10.0f}, {}, {200.0f, 10.0f}));
    image = widget_test::snapshot (combo);
    EXPECT_NEAR (brightest (image, {150, 0, 100, 19}), light.brighter (0.5f).getRed(), 2);

    // A name too long for the bar is cut inside the 50-pixel margins at both ends.
    Preset longOne;
    longOne.name = juce::String::repeatedString ("Very Long Preset Name ", 8);
    combo.currentPresetChanged (longOne);
    image = widget_test::snapshot (combo);
    EXPECT_EQ (mostOpaque (image, {0, 0, 50, 19}), 0);
    EXPECT_EQ (mostOpaque (image, {350, 0, 50, 19}), 0);
    EXPECT_GT (mostOpaque (image, {50, 0, 30, 19}), 200);
    EXPECT_GT (mostOpaque (image, {320, 0, 30, 19}), 200)
        << "the text runs up to the margin, with an ellipsis";
}

TEST_F (Browsing, TheBrowserPaintsOnlyItsPanelWithALineBetweenTheColumns)
{
    const auto image = widget_test::snapshot (browser);
    const auto panel = kelvrofx::KelvrofxLookAndFeel::panelColour();
    const auto light = kelvrofx::KelvrofxLookAndFeel::lightColour();

    EXPECT_EQ (image.getPixelAt (100, 100).getAlpha(), 0) << "the editor shows around the panel";
    EXPECT_EQ (image.getPixelAt (700, 400).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (600, 340), panel);
    EXPECT_EQ (image.getPixelAt (213, 200), light) << "the outline";
    EXPECT_EQ (image.getPixelAt (400, 58), light);

    // The line between the columns straddles x = 346, 133 pixels in.
    const auto line = image.getPixelAt (346, 340);
    EXPECT_GT (line.getRed(), panel.getRed() + 40);
    EXPECT_EQ (image.getPixelAt (350, 340), panel);
}

TEST_F (Browsing, RowsDrawTheirValueInLowerCaseAndASelectedRowHasAnOutline)
{
    const auto rowImage = [this] (const juce::String& category, bool selected)
    {
        Preset p;
        p.category = category;
        kelvrofx::ListEntryComponent row (&rig.manager, p, PresetField::category);
        row.setBounds (0, 0, 113, 24);
        editor.addAndMakeVisible (row); // for the look-and-feel's colours
        row.setSelected (selected);
        return widget_test::snapshot (row);
    };

    EXPECT_TRUE (sameImage (rowImage ("USER", false), rowImage ("user", false)));
    EXPECT_FALSE (sameImage (rowImage ("Bass", false), rowImage ("user", false)));

    const auto plain = rowImage ("Bass", false);
    const auto chosen = rowImage ("Bass", true);
    EXPECT_EQ (mostOpaque (plain, {0, 0, 8, 24}), 0) << "the text starts 9 pixels in";
    EXPECT_GT (mostOpaque (plain, {9, 0, 40, 24}), 200);
    EXPECT_GT (chosen.getPixelAt (2, 12).getAlpha(), 100) << "the outline's left edge";
    EXPECT_GT (chosen.getPixelAt (60, 1).getAlpha(), 100) << "its top edge";
    EXPECT_EQ (chosen.getPixelAt (60, 1).getRed(), kelvrofx::KelvrofxLookAndFeel::lightColour().getRed());
}
