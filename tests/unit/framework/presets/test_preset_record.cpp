/*
 * Checks single preset records without any folder: how they turn into a metadata tree and back,
 * and how their fields are matched, reduced and ordered. The reading tests build trees by hand,
 * with values of unexpected kinds or with properties left out, and pass them to
 * Preset::fromValueTree. The matching, reduction and ordering rules tested here are the ones that
 * field queries on a list rely on, so a change to an expectation here also affects those queries.
 */
#include "PresetTestHelpers.h"

using namespace presettest;

namespace
{
// The default preset's id as the tree stores it: 32 lowercase hex digits. It serves as the
// expected text of the default record, as input for the id reader and as a filter value.
const juce::String defaultIdText = "049fa71d4a9048419e1115e854f9d50e";

// Sets one property and leaves the others missing, so a test sees how that value alone is read.
juce::ValueTree treeWith (const juce::Identifier& property, const juce::var& value)
{
    juce::ValueTree tree (PresetManager::presetTreeType);
    tree.setProperty (property, value, nullptr);
    return tree;
}
} // namespace

TEST (PresetRecord, MetadataTreeRoundTripKeepsEveryField)
{
    // The UTF-8 literal is split in two because a hex escape swallows every hex digit that
    // follows: written in one piece, \x9f and the letter e would form a single escape. The records
    // also cover an empty category, one empty tag, quotes in the text, and a record with a null id
    // and nothing filled in.
    const std::vector<Preset> records = {
        makeRecord ("Plain", "Factory"),
        makeRecord ("Tagged", "User", {"warm", "bass", "warm2"}, "Someone"),
        makeRecord (juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f"
                                            "e \xe2\x98\x83"),
                    "", {""}, "\"quoted\""),
        makeRecord ("", "", {}, "", juce::Uuid::null()),
    };

    for (const auto& original : records)
    {
        auto read = Preset::fromValueTree (original.toValueTree());
        EXPECT_EQ (read.name, original.name);
        EXPECT_EQ (read.category, original.category);
        EXPECT_EQ (read.tags, original.tags);
        EXPECT_EQ (read.creator, original.creator);
        EXPECT_EQ (read.id, original.id);
        // The tree does not carry a location, so a record read back holds an empty File. The
        // assertion comes first because std::get would throw if another kind were held.
        ASSERT_TRUE (std::holds_alternative<juce::File> (read.location));
        EXPECT_EQ (std::get<juce::File> (read.location), juce::File());
    }
}

TEST (PresetRecord, DefaultPresetMetadataIsTheFixed153Bytes)
{
    const auto record = PresetManager::defaultPresetRecord();
    const auto tree = record.toValueTree();
    const auto bytes = treeBytes (tree);

    // The sum is 17 bytes for the type name with its terminator, 2 for the property count, then
    // 30, 22, 16, 19 and 46 for the five properties in the order below, and 1 for the child count:
    // 153. A renamed property, a longer default text or an extra property changes it.
    EXPECT_EQ (bytes.getSize(), 153u);
    EXPECT_EQ (tree.getType().toString(), "preset_data_tree");
    EXPECT_EQ (tree.getNumChildren(), 0);

    // The properties are serialised in this order.
    const char* expectedOrder[] = {"preset_name", "preset_cat", "preset_tags", "preset_creator", "preset_id"};
    ASSERT_EQ (tree.getNumProperties(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (tree.getPropertyName (i).toString(), expectedOrder[i]);

    EXPECT_EQ (tree["preset_name"].toString(), "Default Preset");
    EXPECT_EQ (tree["preset_cat"].toString(), "Factory");
    ASSERT_TRUE (tree["preset_tags"].isArray());
    EXPECT_EQ (tree["preset_tags"].getArray()->size(), 0);
    EXPECT_EQ (tree["preset_creator"].toString(), "");
    EXPECT_EQ (tree["preset_id"].toString(), defaultIdText);

    // The bytes begin with the type name and end with a child count of zero.
    EXPECT_EQ (std::memcmp (bytes.getData(), "preset_data_tree\0", 17), 0);
    EXPECT_EQ (static_cast<const char*> (bytes.getData())[152], 0);
}

TEST (PresetRecord, IdTextsReadLikeJuceUuids)
{
    struct Case
    {
        const char* what;
        juce::var value;
        juce::String expected;
    };

    // Characters that are not hex digits are skipped, which removes braces, dashes and blanks.
    // Digits fill the id from the front: eight of them set the first four bytes and leave the
    // other twelve zero, while digits after the 32nd are ignored. An empty text gives the null id.
    const Case cases[] = {
        {"lowercase", defaultIdText, defaultIdText},
        {"uppercase dashed in braces", "{049FA71D-4A90-4841-9E11-15E854F9D50E}", defaultIdText},
        {"blanks between digits", "049f a71d 4a90 4841 9e11 15e8 54f9 d50e", defaultIdText},
        {"eight digits", "01234567", "01234567000000000000000000000000"},
        {"too many digits", defaultIdText + "ffff", defaultIdText},
        {"empty", "", juce::Uuid::null().toString()},
    };

    for (const auto& c : cases)
    {
        const auto read = Preset::fromValueTree (treeWith (PresetManager::idProperty, c.value));
        EXPECT_EQ (read.id.toString(), c.expected) << c.what;
        EXPECT_EQ (read.toValueTree()["preset_id"].toString(), c.expected) << c.what;
    }

    // A missing id property reads as the null id, just like an empty text.
    EXPECT_TRUE (Preset::fromValueTree (juce::ValueTree (PresetManager::presetTreeType)).id.isNull());
}

TEST (PresetRecord, TagsAreReadOnlyFromAnArray)
{
    juce::Array<juce::var> two{"first", "second"};
    juce::Array<juce::var> mixed{7, "x"};

    struct Case
    {
        const char* what;
        // Nothing here leaves the property unset, which is a different input from a property
        // holding something other than an array.
        std::optional<juce::var> value;
        juce::StringArray expected;
    };

    // A lone text is not taken as a list of one tag; it gives no tags, as a number does. Inside an
    // array each element is converted to text by itself, so 7 becomes "7".
    const Case cases[] = {
        {"missing", std::nullopt, {}},
        {"single text", juce::var ("solo"), {}},
        {"number", juce::var (3), {}},
        {"array of two", juce::var (two), {"first", "second"}},
        {"array with a number", juce::var (mixed), {"7", "x"}},
    };

    for (const auto& c : cases)
    {
        juce::ValueTree tree (PresetManager::presetTreeType);
        if (c.value)
            tree.setProperty (PresetManager::tagsProperty, *c.value, nullptr);

        EXPECT_EQ (Preset::fromValueTree (tree).tags, c.expected) << c.what;
    }

    // Without tags the property is still written, as an empty array.
    const auto written = makeRecord ("x").toValueTree();
    ASSERT_TRUE (written.hasProperty (PresetManager::tagsProperty));
    EXPECT_TRUE (written[PresetManager::tagsProperty].isArray());
}

TEST (PresetRecord, TextFieldsOfAnotherKindReadAsText)
{
    juce::ValueTree tree (PresetManager::presetTreeType);
    tree.setProperty (PresetManager::nameProperty, 42, nullptr);
    tree.setProperty (PresetManager::categoryProperty, 1.5, nullptr);
    // A child tree must not disturb the reading of the properties. The creator is left unset and
    // reads as empty text.
    tree.appendChild (juce::ValueTree ("ignored"), nullptr);

    const auto read = Preset::fromValueTree (tree);
    EXPECT_EQ (read.name, "42");
    EXPECT_EQ (read.category, "1.5");
    EXPECT_EQ (read.creator, "");
}

TEST (PresetRecord, MatchingRule)
{
    const auto id = PresetManager::defaultPresetId();
    const auto record = makeRecord ("Lead", "User", {"bright", "wide"}, "Ann", id);
    const juce::StringArray none;

    struct Case
    {
        PresetField field;
        PresetManager::PresetFieldValue value;
        bool expected;
    };

    // A selector that stands for no field. The cases using it and selector 0 ask for "Lead", which
    // the record does have as its name, and still expect no match.
    const auto other = static_cast<PresetField> (3);

    // A text must equal the field, or one of the tags, including case. A list matches when one of
    // its entries does: {x, Lead} matches the name through Lead, and an empty list matches
    // nothing. The id accepts its lowercase text or a Uuid, whereas a Uuid never matches the name.
    // The selector any finds text in the creator and in the tags, but does not find the record by
    // its own Uuid.
    const Case cases[] = {
        {PresetField::name, juce::String ("Lead"), true},
        {PresetField::name, juce::String ("lead"), false},
        {PresetField::name, juce::StringArray{"x", "Lead"}, true},
        {PresetField::name, id, false},
        {PresetField::category, juce::String ("User"), true},
        {PresetField::category, juce::StringArray{"Factory"}, false},
        {PresetField::tags, juce::String ("wide"), true},
        {PresetField::tags, juce::String ("Wide"), false},
        {PresetField::tags, juce::StringArray{"dark", "bright"}, true},
        {PresetField::tags, none, false},
        {PresetField::creator, juce::String ("Ann"), true},
        {PresetField::id, defaultIdText, true},
        {PresetField::id, defaultIdText.toUpperCase(), false},
        {PresetField::id, juce::StringArray{defaultIdText}, true},
        {PresetField::id, id, true},
        {PresetField::id, juce::Uuid::null(), false},
        {PresetField::any, juce::String ("Ann"), true},
        {PresetField::any, juce::String ("bright"), true},
        {PresetField::any, juce::String ("nothing"), false},
        {PresetField::any, id, false},
        {other, juce::String ("Lead"), false},
        {static_cast<PresetField> (0), juce::String ("Lead"), false},
    };

    for (size_t i = 0; i < std::size (cases); ++i)
        EXPECT_EQ (record.matches (cases[i].field, cases[i].value), cases[i].expected) << "case " << i;

    // Both records are called Lead but their categories are User and Factory, so they share one
    // field and not the other.
    const auto sameName = makeRecord ("Lead", "Factory");
    EXPECT_TRUE (record.sharesField (sameName, PresetField::name));
    EXPECT_FALSE (record.sharesField (sameName, PresetField::category));
}

TEST (PresetRecord, FieldAccessAndReduction)
{
    // Lends the location an address, which makes the record embedded, so the checks below can tell
    // that the location survives a reduction.
    int marker = 0;
    auto record = makeRecord ("Lead", "User", {"a", "b"}, "Ann");
    record.location = PresetManager::EmbeddedData{&marker, 1};

    // Neither any nor 3 selects a single field, so getField answers with an empty String; callers
    // get a valid value and no error.
    EXPECT_EQ (record.getField (PresetField::any), PresetManager::PresetFieldValue (juce::String()));
    EXPECT_EQ (record.getField (static_cast<PresetField> (3)),
               PresetManager::PresetFieldValue (juce::String()));
    EXPECT_EQ (record.getField (PresetField::tags),
               PresetManager::PresetFieldValue (juce::StringArray{"a", "b"}));
    EXPECT_EQ (record.getField (PresetField::id), PresetManager::PresetFieldValue (record.id));

    // clearOtherFields changes the record in place, so each reduction works on its own copy.
    auto keepTags = record;
    keepTags.clearOtherFields (PresetField::tags);
    EXPECT_EQ (keepTags.tags, (juce::StringArray{"a", "b"}));
    EXPECT_TRUE (keepTags.name.isEmpty() && keepTags.category.isEmpty() && keepTags.creator.isEmpty());
    EXPECT_TRUE (keepTags.id.isNull());
    EXPECT_TRUE (keepTags.isEmbedded());

    auto keepNothing = record;
    // Selector 0 spares no field, yet the location stays, because a reduction clears only the
    // fields and never where the preset lives.
    keepNothing.clearOtherFields (static_cast<PresetField> (0));
    EXPECT_TRUE (keepNothing.name.isEmpty() && keepNothing.tags.isEmpty() && keepNothing.id.isNull());
    EXPECT_TRUE (keepNothing.isEmbedded());
}

TEST (PresetRecord, FieldValueOrder)
{
    using V = PresetManager::PresetFieldValue;
    const auto less = &PresetManager::fieldValueLess;
    // The first bytes are 00 and ff, the last ones 01 and 00. Comparing from the back would put
    // high first, and so would treating bytes as signed, where ff is -1; only an unsigned
    // comparison from the front gives the expected order.
    const juce::Uuid low (juce::String ("00000000000000000000000000000001"));
    const juce::Uuid high (juce::String ("ff000000000000000000000000000000"));

    struct Case
    {
        V a, b;
        bool aBeforeB;
    };

    // The kind decides first: text before lists before ids, so "zzz" precedes {a} and {z} precedes
    // the lowest id. Texts compare with case, which puts Zebra before apple. {a} and {b} are not
    // less than each other in either direction, so a sort may leave tag lists in any order. Equal
    // texts must give false, as std::sort requires of a comparison.
    const Case cases[] = {
        {juce::String ("zzz"), juce::StringArray{"a"}, true},
        {juce::StringArray{"z"}, low, true},
        {juce::String ("Zebra"), juce::String ("apple"), true},
        {juce::String ("apple"), juce::String ("Zebra"), false},
        {juce::String ("a"), juce::String ("a"), false},
        {juce::StringArray{"a"}, juce::StringArray{"b"}, false},
        {juce::StringArray{"b"}, juce::StringArray{"a"}, false},
        {low, high, true},
        {high, low, false},
    };

    for (size_t i = 0; i < std::size (cases); ++i)
        EXPECT_EQ (less (cases[i].a, cases[i].b), cases[i].aBeforeB) << "case " << i;
}
