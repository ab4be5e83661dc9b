/*
 * Builds preset lists in memory and checks what the manager answers when asked for sorted presets
 * or for the distinct values of one field. Records go in through the fixture's add, so the
 * registration order is known and no folder takes part. The answers are then compared by name, by
 * field value or by the address of the data block a record came from.
 */
#include "PresetTestHelpers.h"

using namespace presettest;

namespace
{
/** A manager whose list holds the given records, each registered from its own block of preset data. */
struct ListFixture : ::testing::Test
{
    // Serialises the record and keeps the bytes before registering them, since the manager
    // receives a bare pointer and the listed location holds that same pointer.
    void add (const Preset& p)
    {
        blocks.push_back (std::make_unique<juce::MemoryBlock> (presetBytes (p)));
        manager.addEmbeddedPreset (blocks.back()->getData(), blocks.back()->getSize());
    }

    // Address of the bytes added at this position, counted from 0; comparing it with a listed
    // location tells which registration that entry came from.
    const void* blockOf (size_t index) const { return blocks[index]->getData(); }

    // std::get throws unless the field holds a String, so this suits fields such as name, category
    // and creator; tags hold a StringArray and id a Uuid.
    std::vector<juce::String> texts (const std::vector<Preset>& presets, PresetField field)
    {
        std::vector<juce::String> result;
        for (const auto& p : presets)
            result.push_back (std::get<juce::String> (p.getField (field)));
        return result;
    }

    // Declared before the manager and therefore destroyed after it, because registered locations
    // point into these blocks. Holding them by unique_ptr means a growing vector moves pointers
    // and leaves the blocks where they are.
    std::vector<std::unique_ptr<juce::MemoryBlock>> blocks;
    PresetManager manager{nullptr, juce::File(), ".vmbl", quietInterval};
};
} // namespace

TEST_F (ListFixture, EmptyList)
{
    EXPECT_TRUE (manager.getPresets().empty());
    EXPECT_TRUE (manager.getFieldValues (PresetField::name, {}).empty());
}

TEST_F (ListFixture, PresetsSortByNameCaseSensitivelyOrByTheGivenComparison)
{
    add (makeRecord ("b", "User"));
    add (makeRecord ("a", "User"));
    add (makeRecord ("B", "Factory"));
    add (makeRecord ("Z", "User"));

    // Uppercase letters sort before lowercase ones, so B and Z come before a and b; the
    // registration order b, a, B, Z has no influence.
    EXPECT_EQ (names (manager.getPresets()), (std::vector<juce::String>{"B", "Z", "a", "b"}));

    // B is the only Factory record, so the category puts it first, and the names then order Z, a,
    // b within User.
    const auto byCategoryThenName =
        manager.getPresets ([] (const Preset& x, const Preset& y)
                            { return x.category != y.category ? x.category < y.category : x.name < y.name; });
    EXPECT_EQ (names (byCategoryThenName), (std::vector<juce::String>{"B", "Z", "a", "b"}));

    const auto reversed =
        manager.getPresets ([] (const Preset& x, const Preset& y) { return y.name < x.name; });
    EXPECT_EQ (names (reversed), (std::vector<juce::String>{"b", "a", "Z", "B"}));
}

TEST_F (ListFixture, DistinctFieldValues)
{
    add (makeRecord ("Lead", "User", {"a", "b"}, "Ann"));
    add (makeRecord ("Init", "Factory", {"b", "c"}, "Bob"));
    add (makeRecord ("Lead", "Factory", {"d"}, "Ann"));
    add (makeRecord ("Pad", "User", {}, "Cy"));

    using Filters = std::vector<PresetManager::PresetFilter>;

    struct Case
    {
        const char* what;
        PresetField field;
        Filters filters;
        std::vector<juce::String> expected;
    };

    // Worked example for two filters: Init is Factory but by Bob, the first Lead is by Ann but
    // User, so only the third record passes. A list filter accepts a record holding one of its
    // entries: c finds Init and d finds the third record, giving Bob and Ann, sorted as Ann, Bob.
    // Text compares with case, so "user" finds nothing.
    const std::vector<Case> cases = {
        {"categories", PresetField::category, {}, {"Factory", "User"}},
        {"names, each once", PresetField::name, {}, {"Init", "Lead", "Pad"}},
        {"names of one category",
         PresetField::name,
         {{PresetField::category, juce::String ("User")}},
         {"Lead", "Pad"}},
        {"filters combine with and",
         PresetField::name,
         {{PresetField::category, juce::String ("Factory")}, {PresetField::creator, juce::String ("Ann")}},
         {"Lead"}},
        {"tag filter", PresetField::name, {{PresetField::tags, juce::String ("b")}}, {"Init", "Lead"}},
        {"tag list filter",
         PresetField::creator,
         {{PresetField::tags, juce::StringArray{"c", "d"}}},
         {"Ann", "Bob"}},
        {"no match", PresetField::name, {{PresetField::category, juce::String ("user")}}, {}},
        {"selector 0 matches nothing",
         PresetField::name,
         {{static_cast<PresetField> (0), juce::String ("Lead")}},
         {}},
    };

    for (const auto& c : cases)
        EXPECT_EQ (texts (manager.getFieldValues (c.field, c.filters), c.field), c.expected) << c.what;
}

TEST_F (ListFixture, ReducedRecordsKeepTheLocationOfTheFirstByName)
{
    // Registered out of name order on purpose: User belongs to Zed (block 0) and Beta (block 2),
    // and the name order rather than the registration order must decide which of them supplies the
    // location.
    add (makeRecord ("Zed", "User"));
    add (makeRecord ("Alpha", "Factory"));
    add (makeRecord ("Beta", "User"));

    const auto categories = manager.getFieldValues (PresetField::category, {});
    ASSERT_EQ (categories.size(), 2u);

    for (const auto& p : categories)
    {
        EXPECT_TRUE (p.name.isEmpty() && p.creator.isEmpty() && p.tags.isEmpty()) << p.category;
        EXPECT_TRUE (p.id.isNull()) << p.category;
    }

    EXPECT_EQ (std::get<PresetManager::EmbeddedData> (categories[0].location).data, blockOf (1)); // Alpha
    EXPECT_EQ (std::get<PresetManager::EmbeddedData> (categories[1].location).data,
               blockOf (2)); // Beta, not Zed
}

TEST_F (ListFixture, TagValuesAreDisjointLists)
{
    add (makeRecord ("1", "c", {"a", "b"}));
    add (makeRecord ("2", "c", {"b", "c"}));
    add (makeRecord ("3", "c", {"d"}));

    std::vector<juce::StringArray> lists;
    for (const auto& p : manager.getFieldValues (PresetField::tags, {}))
        lists.push_back (p.tags);

    // {b, c} shares b with {a, b}, which comes earlier by name, so it is dropped; {d} shares
    // nothing and stays. Tag lists have no order among themselves, so both sequences are accepted.
    ASSERT_EQ (lists.size(), 2u);
    EXPECT_TRUE ((lists[0] == juce::StringArray{"a", "b"} && lists[1] == juce::StringArray{"d"}) ||
                 (lists[1] == juce::StringArray{"a", "b"} && lists[0] == juce::StringArray{"d"}));
}

TEST_F (ListFixture, IdFilterComparesTheLowercaseText)
{
    const auto target = makeRecord ("Target");
    add (target);
    add (makeRecord ("Other"));

    // The 32 lowercase hex digits without dashes are the only spelling the text filter accepts;
    // the uppercase and dashed forms below name the same id and still find nothing.
    const auto text = target.id.toString();
    using Filters = std::vector<PresetManager::PresetFilter>;

    EXPECT_EQ (names (manager.getFieldValues (PresetField::name, Filters{{PresetField::id, text}})),
               std::vector<juce::String>{"Target"});
    EXPECT_TRUE (
        manager.getFieldValues (PresetField::name, Filters{{PresetField::id, text.toUpperCase()}}).empty());
    EXPECT_TRUE (
        manager.getFieldValues (PresetField::name, Filters{{PresetField::id, target.id.toDashedString()}})
            .empty());

    const auto ids = manager.getFieldValues (PresetField::id, {});
    ASSERT_EQ (ids.size(), 2u);
    EXPECT_TRUE (ids[0].id < ids[1].id);
}
