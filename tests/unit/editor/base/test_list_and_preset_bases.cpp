// The list bases (columns of rows over preset records) and the preset selector and browser bases: geometry,
// selection by field value, clicks, and a list used before it is shown.

#include "editor/base/ListBases.h"
#include "editor/base/PresetBases.h"
#include "editor/base/QuendrixLookAndFeel.h"
#include "support/PresetWidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace preset_widget_test;
using quendrix::ListComponentBase;
using quendrix::ListEntryComponentBase;
using quendrix::ListWrapperBase;

namespace
{
// Builds a preset in memory, with no file behind it, for tests that need just the fields the lists
// display and compare.
Preset record (const juce::String& name, const juce::String& category, juce::StringArray tags = {})
{
    Preset p;
    p.name = name;
    p.category = category;
    p.tags = std::move (tags);
    // A fresh random id for each record, so two records with equal names can still be told apart.
    p.id = juce::Uuid();
    return p;
}

// Names count from 0, as P0, P1 and so on, and the category is the same for all of them, so
// selecting by category matches every row while selecting by name matches one.
std::vector<Preset> numbered (int count, const juce::String& prefix = "P")
{
    std::vector<Preset> records;

    for (int i = 0; i < count; ++i)
        records.push_back (record (prefix + juce::String (i), "Cat"));

    return records;
}

// The limits leave room for rounding, while the alpha limit drops the faint pixels at antialiased
// edges.
bool isRed (juce::Colour c)
{
    return c.getAlpha() > 200 && c.getRed() > 200 && c.getGreen() < 40 && c.getBlue() < 40;
}
} // namespace

TEST (ListBases, RowsStackInAWrapperAsWideAsTheViewportLessTheRightMargin)
{
    PresetRig rig;
    ListComponentBase list (rig.manager, PresetField::name);
    list.setBounds (0, 0, 200, 300);
    // BorderSize takes top, left, bottom, right, so this is a right margin of 10 and the rows
    // become 200 - 10 = 190 wide.
    list.setMargins ({0, 0, 0, 10});
    list.setPresets (numbered (10));

    // This pointer is used again after each refill below, so the list must keep its wrapper and
    // exchange the rows inside it.
    auto* wrapper = list.getWrapper();
    ASSERT_NE (wrapper, nullptr);
    EXPECT_EQ (list.getViewport().getBounds(), juce::Rectangle<int> (0, 0, 200, 300));
    EXPECT_EQ (wrapper->getWidth(), 190);
    EXPECT_EQ (wrapper->getHeight(), 240);
    ASSERT_EQ (wrapper->getNumEntries(), 10);

    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (wrapper->getEntry (i)->getBounds(), juce::Rectangle<int> (0, 24 * i, 190, 24)) << i;

    // The same number of rows again: laid out anew at the same size; another number resizes the wrapper.
    list.setPresets (numbered (10, "Q"));
    EXPECT_EQ (wrapper->getHeight(), 240);
    EXPECT_EQ (textOf (wrapper->getEntry (9)->getPreset(), PresetField::name), "Q9");
    // The last of ten rows starts at 9 * 24 = 216 and ends at 240, the wrapper's height.
    EXPECT_EQ (wrapper->getEntry (9)->getBounds(), juce::Rectangle<int> (0, 216, 190, 24));

    list.setPresets (numbered (3));
    EXPECT_EQ (wrapper->getHeight(), 72);
    EXPECT_EQ (wrapper->getEntry (2)->getBounds(), juce::Rectangle<int> (0, 48, 190, 24));

    // Margins on all sides: the viewport inside them but for the right one, which narrows the rows.
    list.setMargins (juce::BorderSize<int> (10));
    // Left, top and bottom are taken off the viewport: 200 - 10 = 190 wide and 300 - 20 = 280
    // high. The right margin then comes off the rows, giving 190 - 10 = 180.
    EXPECT_EQ (list.getViewport().getBounds(), juce::Rectangle<int> (10, 10, 190, 280));
    EXPECT_EQ (wrapper->getWidth(), 180);
}

TEST (ListBases, RowsAreSelectedByTheirColumnsFieldValue)
{
    PresetRig rig;

    struct Case
    {
        const char* what;
        PresetField field;
        Preset wanted;
        std::vector<juce::String> selectedNames;
        int firstSelected; // the index of the first selected record, -1 for none
    };

    // The two records named Air differ in category, tags and id, so the cases can tell a match by
    // field from a match by record.
    const std::vector<Preset> records = {record ("Air", "Pads", {"soft"}), record ("Bass", "Low", {"hard"}),
                                         record ("Cloud", "Pads", {"soft"}),
                                         record ("Drift", "Pads", {"soft", "wide"}),
                                         record ("Air", "Keys", {"hard"})};

    // The wanted records have ids of their own that occur in no row, so a comparison by id would
    // select nothing. With tags, Drift stays out because soft and wide together do not equal soft
    // alone.
    const Case cases[] = {
        {"three presets share the category",
         PresetField::category,
         record ("x", "Pads"),
         {"Air", "Cloud", "Drift"},
         0},
        {"a name matches whatever the id", PresetField::name, record ("Air", "Other"), {"Air", "Air"}, 0},
        {"tag lists must be equal", PresetField::tags, record ("x", "y", {"soft"}), {"Air", "Cloud"}, 0},
        {"the first selected row need not be the first row",
         PresetField::category,
         record ("x", "Low"),
         {"Bass"},
         1},
        {"no row has the value", PresetField::category, record ("x", "Strings"), {}, -1},
    };

    for (const auto& c : cases)
    {
        ListComponentBase list (rig.manager, c.field);
        list.setBounds (0, 0, 200, 300);
        list.setPresets (records);
        list.setSelected (c.wanted);

        // Collected from top to bottom, so the comparison checks the order of the selected rows as
        // well as their names.
        std::vector<juce::String> selected;
        auto* wrapper = list.getWrapper();

        for (int i = 0; i < wrapper->getNumEntries(); ++i)
            if (wrapper->getEntry (i)->isSelected())
                selected.push_back (wrapper->getEntry (i)->getPreset().name);

        EXPECT_EQ (selected, c.selectedNames) << c.what;

        // The first selected row's record, whole.
        const auto first = list.getSelected();
        // Stops the test on a mismatch, which also keeps the -1 of the last case from being used
        // as an index below.
        ASSERT_EQ (first.has_value(), !c.selectedNames.empty()) << c.what;

        // Compared by id because the name Air would fit two records and could not show which one
        // came back.
        if (first.has_value())
            EXPECT_EQ (first->getId(), records[(size_t)c.firstSelected].getId()) << c.what;

        // A refill leaves every row unselected.
        list.setPresets (records);
        EXPECT_FALSE (list.getSelected().has_value()) << c.what;
    }
}

TEST (ListBases, AListUsedBeforeItIsShownOrLaidOut)
{
    PresetRig rig;

    // Never filled, never sized: the first question makes an empty wrapper.
    ListComponentBase list (rig.manager, PresetField::category);
    EXPECT_FALSE (list.getSelected().has_value());
    ASSERT_NE (list.getWrapper(), nullptr);
    EXPECT_EQ (list.getWrapper()->getNumEntries(), 0);

    list.setPresets (numbered (4));
    // The column shows categories, so the wanted record matches through Cat, not through its name
    // or id.
    list.setSelected (record ("P0", "Cat"));
    EXPECT_TRUE (list.getSelected().has_value());

    // A wrapper on its own, with no parent at all: its height follows its rows, and nothing reaches for the
    // parent that is not there.
    ListWrapperBase wrapper (&rig.manager, PresetField::name);
    // The margin is set while the wrapper has neither a parent nor a width to take it from; the
    // height must still come out as 5 * 24 = 120.
    wrapper.setRightMargin (10);
    wrapper.setPresets (numbered (5));
    EXPECT_EQ (wrapper.getHeight(), 120);
    wrapper.setSelected (record ("P3", "Cat"));
    ASSERT_TRUE (wrapper.getSelected().has_value());
    EXPECT_EQ (wrapper.getSelected()->name, "P3");
    // Called directly, since without a parent no resize would trigger it; the height must not
    // change.
    wrapper.parentSizeChanged();
    EXPECT_EQ (wrapper.getHeight(), 120);
}

TEST (ListBases, ARowClickOutsideABrowserChangesNothing)
{
    PresetRig rig;
    rig.writePreset ("Pads", "Warm", 30.0f);
    // The file just written becomes known to the manager through the rescan, and the list below is
    // filled from the manager.
    rig.rescan();

    ListComponentBase list (rig.manager, PresetField::name);
    list.setBounds (0, 0, 200, 300);
    list.setPresets (rig.manager.getFieldValues (PresetField::name, {}));
    // An assertion, because the click below dereferences the same lookup.
    ASSERT_NE (rowOf (list, "Warm"), nullptr);

    click (*rowOf (list, "Warm"));
    EXPECT_FALSE (rig.manager.getCurrentPreset().has_value());

    // A row with no parent at all.
    ListEntryComponentBase row (&rig.manager, record ("Warm", "Pads"), PresetField::name);
    click (row);
    EXPECT_FALSE (rig.manager.getCurrentPreset().has_value());
}

TEST (ListBases, ARowDrawsItsValueAndADotAtItsRightEndWhenSelected)
{
    PresetRig rig;
    ListEntryComponentBase row (&rig.manager, record ("Init", "Pads"), PresetField::name);
    row.setBounds (0, 0, 200, 24);

    // Counts the red pixels in an area whose right and bottom edges are exclusive, as is usual for
    // juce::Rectangle.
    const auto countRed = [] (const juce::Image& image, juce::Rectangle<int> area)
    {
        int n = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += isRed (image.getPixelAt (x, y)) ? 1 : 0;

        return n;
    };

    // The dot is centred in the rightmost 30 pixels: 12 across around (185, 12).
    const juce::Rectangle<int> dotArea (179, 6, 12, 12);
    // A strip around the row's centre, x from 60 to 140, which stays well clear of the dot that
    // starts at 179.
    const juce::Rectangle<int> textArea (60, 0, 80, 24);

    auto image = widget_test::snapshot (row);
    // Letter shapes leave many pixels only partly red, so the test asks for more than a handful
    // and not for an exact number that would depend on the font.
    EXPECT_GT (countRed (image, textArea), 10);
    EXPECT_EQ (countRed (image, dotArea), 0);

    row.setSelected (true);
    image = widget_test::snapshot (row);
    EXPECT_TRUE (isRed (image.getPixelAt (185, 12)));
    // The dot spans y from 6 to 18 and x from 179 to 191, so a point at y 2 and one at x 175 lie
    // outside it; a filled square over the right end would fail here.
    EXPECT_FALSE (isRed (image.getPixelAt (185, 2)));
    EXPECT_FALSE (isRed (image.getPixelAt (175, 12)));
}

//==================================================================================================================
TEST (PresetWindowBase, TheColumnsShareTheListAreaAThirdAndTwoThirds)
{
    PresetRig rig;

    struct Case
    {
        std::vector<PresetField> columns;
        std::vector<juce::Rectangle<int>> bounds;
    };

    // A third of 400 is 133 in whole pixels and two thirds are 266, so two columns start at 213
    // and 213 + 133 = 346. Three columns take 133 each, the last from 479, and a single column
    // takes the full 400.
    const Case cases[] = {
        {{PresetField::category, PresetField::name}, {{213, 58, 133, 300}, {346, 58, 266, 300}}},
        {{PresetField::creator, PresetField::category, PresetField::name},
         {{213, 58, 133, 300}, {346, 58, 133, 300}, {479, 58, 133, 300}}},
        {{PresetField::name}, {{213, 58, 400, 300}}},
    };

    for (const auto& c : cases)
    {
        quendrix::PresetWindowBase browser (rig.manager, {213, 58, 400, 300}, c.columns, {});
        EXPECT_EQ (browser.getNumLists(), 0) << "no lists before the first layout";
        browser.setBounds (0, 0, 832, 504);
        // Has to hold before the loop, which asks for a list at each column's index.
        ASSERT_EQ (browser.getNumLists(), (int)c.columns.size());

        for (size_t i = 0; i < c.columns.size(); ++i)
        {
            EXPECT_EQ (browser.getList ((int)i)->getBounds(), c.bounds[i]) << i;
            EXPECT_EQ (browser.getList ((int)i)->getField(), c.columns[i]) << i;
        }
    }
}

TEST (PresetWindowBase, AClickOutsideTheListAreaHidesIt)
{
    PresetRig rig;
    quendrix::PresetWindowBase browser (rig.manager, {213, 58, 400, 300},
                                        {PresetField::category, PresetField::name}, {});
    browser.setBounds (0, 0, 832, 504);

    struct Case
    {
        juce::Point<float> at;
        bool staysVisible;
    };

    // The area covers x from 213 up to but not including 613, and y from 58 up to but not
    // including 358. The two columns end at 346 + 266 = 612, which leaves the strip of the first
    // case.
    const Case cases[] = {
        {{612.0f, 100.0f}, true}, // the one-pixel strip at the right that no list covers
        {{213.0f, 58.0f}, true},  // the area's top-left corner
        {{613.0f, 100.0f}, false}, {{212.0f, 100.0f}, false}, {{400.0f, 57.0f}, false},
        {{400.0f, 358.0f}, false}, {{10.0f, 10.0f}, false},
    };

    for (const auto& c : cases)
    {
        // Shown again in every round, because the click of the round before may have hidden it.
        browser.setVisible (true);
        click (browser, c.at);
        EXPECT_EQ (browser.isVisible(), c.staysVisible) << c.at.toString();
    }
}

TEST (PresetComboBase, ShowsTheCurrentPresetInLowerCase)
{
    PresetRig rig;
    // Made while no preset is current and kept through the test, so it also shows that an existing
    // selector follows a later load.
    quendrix::PresetComboBase none (rig.manager);
    EXPECT_EQ (none.getDisplayText(), "No Preset");

    rig.writePreset ("Factory", "Default Preset", 50.0f);
    rig.rescan();
    ASSERT_TRUE (rig.manager.loadPreset (*rig.find ("Factory", "Default Preset")));
    EXPECT_EQ (none.getDisplayText(), "default preset");

    // A selector made while a preset is current starts with it.
    quendrix::PresetComboBase later (rig.manager);
    EXPECT_EQ (later.getDisplayText(), "default preset");

    // Calls the selector's notification directly with no preset; the fallback text keeps its
    // capitals, unlike a preset's name.
    none.currentPresetChanged (std::nullopt);
    EXPECT_EQ (none.getDisplayText(), "No Preset");
}

TEST (PresetComboBase, HoverAndClicksBelongToTheTextArea)
{
    PresetRig rig;
    quendrix::PresetComboBase combo (rig.manager);
    combo.setBounds (0, 0, 400, 20);
    // 45 pixels are kept free at each end: 400 - 2 * 45 = 310.
    EXPECT_EQ (combo.getTextArea(), juce::Rectangle<float> (45.0f, 0.0f, 310.0f, 20.0f));

    int clicks = 0;
    combo.onClick = [&clicks] { ++clicks; };

    const auto move = [&combo] (float x) {
        combo.mouseMove (widget_test::mouseAt (combo, {x, 10.0f}, {}, {x, 10.0f}));
    };

    move (20.0f);
    EXPECT_FALSE (combo.isHovered()) << "the icon strip at the left end";
    move (200.0f);
    EXPECT_TRUE (combo.isHovered());
    move (380.0f);
    EXPECT_TRUE (combo.isHovered()) << "moving out of the text area inside the bar keeps it";
    combo.mouseExit (widget_test::mouseAt (combo, {500.0f, 10.0f}));
    EXPECT_FALSE (combo.isHovered());

    // The expected counts add up over the loop. The left edge at 45 belongs to the text area and
    // the right edge at 45 + 310 = 355 does not, so the last click leaves the count at 2.
    for (const auto [x, expected] : {std::pair{20.0f, 0}, {44.0f, 0}, {45.0f, 1}, {354.0f, 2}, {355.0f, 2}})
    {
        click (combo, {x, 10.0f});
        EXPECT_EQ (clicks, expected) << x;
    }

    // The click at 200 lies inside the text area, so it reaches the point where the action would
    // be called, and an empty std::function would throw if it were.
    combo.onClick = nullptr;
    click (combo, {200.0f, 10.0f}); // no action set: nothing to call
}
