/*
 * Checks the parameter record on its own, without a manager: its defaults, the conversions between
 * values and text, what a copy keeps, and the logarithmic frequency helpers. The built-in
 * conversions work from the label, choices and default value of the record that defines them. That
 * record may still change its fields, while copies of a filled record hold on to the texts it had
 * when copied. Parsing falls back to a defined value for unreadable input, so no non-finite number
 * comes out of it.
 */
#include "support/ParamsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace params_test;

// A record with nothing filled in is already a usable host parameter. The copy test further down
// relies on these defaults, because it sets each of its fields to something else.
TEST (ParamData, DefaultRecordIsAPlainFloatParameterFromZeroToOne)
{
    const ParamData r;

    EXPECT_EQ (r.kind, ParamData::floatParam);
    EXPECT_EQ (r.range.start, 0.0f);
    EXPECT_EQ (r.range.end, 1.0f);
    EXPECT_EQ (r.range.interval, 0.0f);
    EXPECT_EQ (r.range.skew, 1.0f);
    EXPECT_FALSE (r.range.symmetricSkew);
    EXPECT_EQ (r.defaultValue, 0.0f);
    EXPECT_TRUE (r.restoredOnStateLoad);
    EXPECT_TRUE (r.hostParameter);
    EXPECT_TRUE (r.lfoAssignable);
    EXPECT_TRUE (r.automatable);
    EXPECT_FALSE (r.meta);
    EXPECT_EQ (r.versionHint, 1);
    EXPECT_EQ (r.category, 0);
    EXPECT_FALSE ((bool)r.onChange);
    EXPECT_EQ (r.currentValue.load(), 0.0f);
    EXPECT_TRUE (r.name.isEmpty() && r.parameterID.isEmpty() && r.label.isEmpty() && r.choices.isEmpty());
}

TEST (ParamData, DefaultFloatTextHasOneDecimalAndTheLabel)
{
    struct Case
    {
        float value;
        const char* label;
        const char* expected;
    };

    // The label is appended without a space. A small negative value keeps its sign after rounding,
    // so -0.04 prints as -0.0.
    const Case cases[] = {
        {0.5f, "db", "0.5db"},     {-12.0f, "", "-12.0"}, {12.5f, "%", "12.5%"},
        {3.14159f, "db", "3.1db"}, {-0.04f, "", "-0.0"},  {1000.0f, "hz", "1000.0hz"},
    };

    for (const auto& c : cases)
    {
        ParamData r;
        r.label = c.label;
        // The second argument is a maximum length of 2, yet the longer texts come out whole: the
        // default conversion does not shorten to it.
        EXPECT_EQ (r.floatToText (c.value, 2), c.expected) << c.value << " " << c.label;
    }
}

TEST (ParamData, DefaultTextToFloatNeverGivesANonFiniteValue)
{
    struct Case
    {
        const char* text;
        float expected;
    };

    // The default value 7 stands in for every text that reads as a non-finite number.
    const Case cases[] = {
        {"12.5%", 12.5f}, {"-3.2db", -3.2f}, {"abc", 0.0f},  {"", 0.0f},      {"nan", 7.0f},
        {"NaN", 7.0f},    {"inf", 7.0f},     {"-inf", 7.0f}, {"1e999", 7.0f}, {"  42", 42.0f},
    };

    ParamData r;
    // A default other than 0 tells the two fallbacks apart. Text without a number, such as abc or
    // an empty string, reads as 0, while text that reads as a number but is not finite gives the
    // default. 1e999 belongs to the second kind because it overflows to infinity.
    r.defaultValue = 7.0f;

    for (const auto& c : cases)
    {
        const auto v = r.textToFloat (c.text);
        EXPECT_TRUE (std::isfinite (v)) << c.text;
        EXPECT_FLOAT_EQ (v, c.expected) << c.text;
    }
}

TEST (ParamData, DefaultBoolTextsAndParsing)
{
    const ParamData r;
    EXPECT_EQ (r.boolToText (true, 0), "On");
    EXPECT_EQ (r.boolToText (false, 0), "Off");

    struct Case
    {
        const char* text;
        bool expected;
    };

    // The whole trimmed text has to match one of the accepted words, in upper or lower case. So
    // onward is not taken for on, 2 is not taken for 1, and anything unknown reads as off.
    const Case cases[] = {{"On", true},  {"on", true},   {"ON", true},   {"Y", true},       {"y", true},
                          {"yes", true}, {"Yes", true},  {"true", true}, {"TRUE", true},    {"1", true},
                          {" 1 ", true}, {"Off", false}, {"no", false},  {"false", false},  {"0", false},
                          {"n", false},  {"", false},    {"2", false},   {"onward", false}, {"x", false}};

    for (const auto& c : cases)
        EXPECT_EQ (r.textToBool (c.text), c.expected) << c.text;
}

TEST (ParamData, BoolTextThatTheRecordPrintsParsesBack)
{
    ParamData solo;
    solo.kind = ParamData::boolParam;
    // Only the printing side is replaced. The default parser has to pick up the new texts from it,
    // besides the usual switch words.
    solo.boolToText = [] (bool v, int) { return v ? "Thicken Solo On" : "Thicken Solo Off"; };

    const ParamData copy = solo;

    struct Case
    {
        const char* text;
        bool expected;
    };

    // The printed texts match without regard to case but must be complete, so Thicken alone reads
    // as off.
    const Case cases[] = {{"Thicken Solo On", true},
                          {"thicken solo on", true},
                          {"Thicken Solo Off", false},
                          {"On", true},
                          {"Off", false},
                          {"Thicken", false}};

    // The list type is spelled out because the two addresses have different types, one pointing to
    // a const record, and a bare braced list could not deduce a common one.
    for (const ParamData* record : std::initializer_list<const ParamData*>{&solo, &copy})
    {
        for (const auto& c : cases)
            EXPECT_EQ (record->textToBool (c.text), c.expected) << c.text;

        // What the record prints reads back as what it printed.
        for (const bool v : {true, false})
            EXPECT_EQ (record->textToBool (record->boolToText (v, 100)), v);
    }
}

TEST (ParamData, DefaultIntTextsAndParsingWithChoices)
{
    ParamData r;
    r.choices = {"Off", "On"};

    struct TextCase
    {
        int value;
        const char* expected;
    };

    // An index past the last choice prints as a number, 2 here, and a negative index gives an
    // empty text.
    for (const auto& c : {TextCase{0, "Off"}, TextCase{1, "On"}, TextCase{2, "2"}, TextCase{-1, ""}})
        EXPECT_EQ (r.intToText (c.value, 0), c.expected) << c.value;

    struct ParseCase
    {
        const char* text;
        int expected;
    };

    // An Off/On choice is a switch and reads a switch's words too.
    for (const auto& c : {ParseCase{"on", 1}, ParseCase{"OFF", 0}, ParseCase{"5", 5}, ParseCase{"x", 0},
                          ParseCase{"yes", 1}, ParseCase{"true", 1}, ParseCase{"1", 1}, ParseCase{"no", 0},
                          ParseCase{"false", 0}, ParseCase{"0", 0}})
        EXPECT_EQ (r.textToInt (c.text), c.expected) << c.text;

    // Other choices do not.
    ParamData modes;
    // A number in the text is taken as the index itself, so 2 selects the third choice, Mode3,
    // while mode2 matches a text and gives index 1. Parsing does not limit the result to the
    // choices: 5 stayed 5 above with two of them.
    modes.choices = {"Mode1", "Mode2", "Mode3"};
    for (const auto& c :
         {ParseCase{"mode2", 1}, ParseCase{"yes", 0}, ParseCase{"true", 0}, ParseCase{"2", 2}})
        EXPECT_EQ (modes.textToInt (c.text), c.expected) << c.text;

    const ParamData noChoices;
    EXPECT_EQ (noChoices.intToText (5, 0), "5");
    EXPECT_EQ (noChoices.intToText (0, 0), "0");
}

TEST (ParamData, CopiesKeepTheDefiningRecordsTextsWithoutReferringToIt)
{
    auto definer = std::make_unique<ParamData>();
    definer->label = "db";
    definer->choices = {"A", "B"};
    definer->defaultValue = 3.0f;

    ParamData copy = *definer;
    copy.label = {}; // as registration does with its own copy
    copy.choices.clear();

    // This copy is made after the label and choices were cleared, so it shows that the kept texts
    // are passed on from copy to copy and not taken again from the now empty fields.
    ParamData copyOfCopy = copy;
    ParamData assigned;
    assigned = copy;

    // The definer is gone before its copies are used: they must not read it.
    definer.reset();

    for (const ParamData* r : {&copy, &copyOfCopy, &assigned})
    {
        EXPECT_EQ (r->floatToText (0.5f, 0), "0.5db");
        EXPECT_EQ (r->intToText (1, 0), "B");
        EXPECT_EQ (r->textToInt ("a"), 0);
        EXPECT_EQ (r->textToFloat ("nan"), 3.0f);
    }
}

TEST (ParamData, TheDefiningRecordReadsItsFieldsWhenCalled)
{
    ParamData definer;
    definer.label = "%";
    // The copy is made while the label is still the percent sign, and that fixes its text. The
    // later change to ms reaches the definer alone.
    const ParamData earlyCopy = definer;
    definer.label = "ms";

    EXPECT_EQ (definer.floatToText (2.0f, 0), "2.0ms");
    EXPECT_EQ (earlyCopy.floatToText (2.0f, 0), "2.0%");

    // A conversion taken out of its record keeps working after the record is gone.
    std::function<juce::String (float, int)> detached;
    {
        ParamData shortLived;
        shortLived.label = "hz";
        // This copies just the function object, so none of the record's own copying code runs. The
        // conversion has to bring the label along by itself; a plain pointer back to the record
        // would dangle after the closing brace.
        detached = shortLived.floatToText;
    }
    EXPECT_EQ (detached (20.0f, 0), "20.0hz");
}

TEST (ParamData, FreshRecordsInAListCanBeFilledInPlace)
{
    juce::Array<ParamData> list;
    list.resize (3); // copies of a default record

    // Copies of an untouched record have no texts to hold on to, so each still reads its own
    // fields. That is what lets a list be resized first and filled afterwards.
    list.getReference (1).label = "ms";
    list.getReference (2).choices = {"Mode1", "Mode2"};

    // Indexing the array returns the record by value, so this text comes from a temporary copy,
    // whereas getReference reads the element in place.
    EXPECT_EQ (list[1].floatToText (30.0f, 0), "30.0ms");
    EXPECT_EQ (list.getReference (2).intToText (1, 0), "Mode2");

    // Growing the list copies the filled records; the copies keep their texts.
    for (int i = 0; i < 20; ++i)
        list.add (ParamData());

    EXPECT_EQ (list.getReference (1).floatToText (30.0f, 0), "30.0ms");
    EXPECT_EQ (list.getReference (2).intToText (0, 0), "Mode1");
}

TEST (ParamData, CopyCarriesEveryField)
{
    // Each value set here differs from the record's default, so a field that the copy leaves out
    // fails its check. A field added to the record needs a line here and another among the checks.
    ParamData r;
    r.kind = ParamData::intParam;
    r.name = "N";
    r.parameterID = "id";
    r.label = "l";
    r.choices = {"x"};
    r.range = juce::NormalisableRange<float> (2.0f, 9.0f, 0.5f, 0.7f);
    r.defaultValue = 4.0f;
    r.restoredOnStateLoad = false;
    r.hostParameter = false;
    r.lfoAssignable = false;
    r.meta = true;
    r.automatable = false;
    r.versionHint = 3;
    r.category = 2;
    int calls = 0;
    r.onChange = [&calls] (float) { ++calls; };
    r.currentValue = 5.5f;

    const ParamData c = r;

    EXPECT_EQ (c.kind, ParamData::intParam);
    EXPECT_EQ (c.name, "N");
    EXPECT_EQ (c.parameterID, "id");
    EXPECT_EQ (c.label, "l");
    EXPECT_EQ (c.choices, juce::StringArray ("x"));
    EXPECT_EQ (c.range.start, 2.0f);
    EXPECT_EQ (c.range.end, 9.0f);
    EXPECT_EQ (c.range.interval, 0.5f);
    EXPECT_EQ (c.range.skew, 0.7f);
    EXPECT_EQ (c.defaultValue, 4.0f);
    EXPECT_FALSE (c.restoredOnStateLoad);
    EXPECT_FALSE (c.hostParameter);
    EXPECT_FALSE (c.lfoAssignable);
    EXPECT_TRUE (c.meta);
    EXPECT_FALSE (c.automatable);
    EXPECT_EQ (c.versionHint, 3);
    EXPECT_EQ (c.category, 2);
    EXPECT_EQ (c.currentValue.load(), 5.5f);
    // The handler holds a reference to the counter, so calling the copy's handler raises the same
    // count and proves that it was carried over.
    c.onChange (1.0f);
    EXPECT_EQ (calls, 1);
}

//==================================================================================================================
TEST (ParamData, FrequencyRangeMapsLogarithmicallyAndSnapsInsideItsPositions)
{
    // The last two arguments limit the positions that snapping may return; they do not change the
    // curve, which is 20 * 1000^position for both ranges.
    const auto lo = ParamData::generateFrequencyRange (20.0f, 20000.0f, 0.0f, 0.9f);
    const auto hi = ParamData::generateFrequencyRange (20.0f, 20000.0f, 0.1f, 1.0f);

    // With no skew, a plain range would give 10010 at the middle. The expected 632.46 is 20 *
    // 1000^0.5, so the curve comes from the range's own conversion functions.
    EXPECT_EQ (lo.interval, 0.0f);
    EXPECT_EQ (lo.skew, 1.0f);
    EXPECT_NEAR (lo.convertFrom0to1 (0.5f), 632.46f, 0.01f);
    EXPECT_NEAR (lo.convertTo0to1 (632.46f), 0.5f, 1e-5f);
    EXPECT_NEAR (lo.convertFrom0to1 (0.0f), 20.0f, 1e-3f);

    struct Case
    {
        const juce::NormalisableRange<float>* range;
        float value;
        float expected;
        float tolerance;
    };

    // Snapping limits the position, not just the frequency. Position 0.9 is 20 * 1000^0.9 =
    // 10023.7 Hz, the top for the low range, and position 0.1 is 20 * 1000^0.1 = 39.905 Hz, the
    // bottom for the high one.
    const Case cases[] = {
        {&lo, 15000.0f, 10023.7f, 0.1f}, // above the highest position
        {&lo, 10.0f, 20.0f, 1e-3f},      // below the range
        {&lo, 1000.0f, 1000.0f, 0.05f},  // inside: kept
        {&hi, 20.0f, 39.905f, 0.01f},    // below the lowest position
        {&hi, 30000.0f, 20000.0f, 0.01f},
    };

    for (const auto& c : cases)
        EXPECT_NEAR (c.range->snapToLegalValue (c.value), c.expected, c.tolerance) << c.value;

    // Positions outside 0..1 are clamped before they reach the range.
    EXPECT_NEAR (lo.convertFrom0to1 (1.0f), 20000.0f, 0.01f);
    // 5 Hz would sit at about -0.2 and 40000 Hz at about 1.1. Conversion clamps to 0 and 1 rather
    // than to the limit of 0.9, which is applied when snapping.
    EXPECT_NEAR (lo.convertTo0to1 (5.0f), 0.0f, 1e-6f);
    EXPECT_NEAR (lo.convertTo0to1 (40000.0f), 1.0f, 1e-6f);
}

TEST (ParamData, FrequencyTextReadsKiloAsThousand)
{
    // The argument is the result for text that reads as a non-finite number. Text without a number
    // gives 0 instead, which lies below the audible range, so the parser does not limit its result
    // to a range.
    const auto parse = ParamData::frequencyTextToFloat (20.0f);

    struct Case
    {
        const char* text;
        float expected;
    };

    // A k after the number multiplies by 1000, in either case and with or without a space or the
    // hz. The check for a finite number also covers this path: inf khz gives the fallback of 20.
    const Case cases[] = {
        {"1.5khz", 1500.0f}, {"20.0khz", 20000.0f}, {"1.5 kHz", 1500.0f},
        {"2k", 2000.0f},     {"999hz", 999.0f},     {"440", 440.0f},
        {"  80 hz", 80.0f},  {"nan", 20.0f},        {"inf khz", 20.0f},
        {"", 0.0f},          {"hz", 0.0f},
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (parse (c.text), c.expected) << c.text;
}
