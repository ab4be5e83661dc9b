/*
 * Checks the fixed facts of the thicken parameters and the conversions between their values and
 * texts. Expected results sit in tables of cases, and the tests compare them with the records that
 * getRecord returns. The enumerators double as indices: they must match the row order of the first
 * table, and the last test uses them to address an array. Each test builds its own set, so a
 * callback bound in one cannot reach another.
 */
#include "engine/sections/ThickenParamSet.h"

#include <gtest/gtest.h>

namespace
{
using ParamData = ThickenParamSet::ParamData;
using P = ThickenParamSet::Parameter;
} // namespace

TEST (ThickenParams, RecordsInOrderWithTheirDefinitions)
{
    struct Case
    {
        P parameter;
        const char* id;
        const char* name;
        ParamData::Kind kind;
        float start, end, interval;
        float defaultValue;
        const char* label;
        juce::StringArray choices;
    };
    const Case cases[] = {
        {P::power, "thicken_power", "Thicken Power", ParamData::choiceParam, 0, 1, 0, 1, "", {"Off", "On"}},
        {P::gain, "thicken_gain", "Thicken Gain", ParamData::floatParam, -24, 24, 0.1f, 0, "db", {}},
        {P::spread, "thicken_spread", "Thicken Spread", ParamData::floatParam, 0, 100, 1, 50, "%", {}},
        {P::diffuse, "thicken_diffuse", "Thicken Diffuse", ParamData::floatParam, 0, 100, 1, 25, "%", {}},
        {P::tone, "thicken_tone", "Thicken Tone", ParamData::floatParam, 0, 100, 1, 50, "%", {}},
        {P::width, "thicken_width", "Thicken Width", ParamData::floatParam, 0, 100, 1, 100, "%", {}},
        {P::solo, "thicken_solo", "Thicken Solo", ParamData::boolParam, 0, 1, 0, 0, "", {}},
    };

    ThickenParamSet set;
    // Stops the test here if a parameter is added without a row, since the loop below walks the
    // rows and would not notice the missing one.
    ASSERT_EQ ((int)std::size (cases), ThickenParamSet::numParameters);

    for (int i = 0; i < (int)std::size (cases); ++i)
    {
        const auto& c = cases[i];
        EXPECT_EQ ((int)c.parameter, i);
        const auto& r = set.getRecord (c.parameter);
        EXPECT_EQ (r.parameterID, c.id);
        EXPECT_EQ (r.name, c.name);
        EXPECT_EQ (r.kind, c.kind) << c.id;
        EXPECT_EQ (r.range.start, c.start) << c.id;
        EXPECT_EQ (r.range.end, c.end) << c.id;
        EXPECT_FLOAT_EQ (r.range.interval, c.interval) << c.id;
        EXPECT_EQ (r.range.skew, 1.0f) << c.id;
        EXPECT_EQ (r.defaultValue, c.defaultValue) << c.id;
        EXPECT_EQ (r.label, c.label) << c.id;
        EXPECT_EQ (r.choices, c.choices) << c.id;
        EXPECT_TRUE (r.restoredOnStateLoad && r.hostParameter && r.lfoAssignable && r.automatable) << c.id;
        EXPECT_FALSE (r.meta) << c.id;
        EXPECT_FALSE ((bool)r.onChange) << c.id;
    }
}

TEST (ThickenParams, ValueTexts)
{
    struct Case
    {
        P parameter;
        float value;
        const char* text;
    };
    // Gain keeps one decimal and gets a plus sign only above zero, so 0.05 reads +0.1db but 0
    // reads 0.0db. Percentages round to whole numbers with halves going up: 2.5 gives 3%, 35.4
    // gives 35%.
    const Case cases[] = {
        {P::gain, 24.0f, "+24.0db"}, {P::gain, -24.0f, "-24.0db"}, {P::gain, 0.0f, "0.0db"},
        {P::gain, 0.05f, "+0.1db"},  {P::spread, 50.0f, "50%"},    {P::diffuse, 2.5f, "3%"},
        {P::tone, 35.4f, "35%"},     {P::width, 100.0f, "100%"},   {P::width, 0.4f, "0%"},
    };

    ThickenParamSet set;
    // The second argument, 3, must not shorten the text: +24.0db is expected whole, at seven
    // characters.
    for (const auto& c : cases)
        EXPECT_EQ (set.getRecord (c.parameter).floatToText (c.value, 3), c.text)
            << set.getRecord (c.parameter).parameterID << " at " << c.value;

    // A bool record puts its name before the state, whereas the power choice prints the bare
    // option.
    const auto& solo = set.getRecord (P::solo);
    EXPECT_EQ (solo.boolToText (false, 2), "Thicken Solo Off");
    EXPECT_EQ (solo.boolToText (true, 2), "Thicken Solo On");
    EXPECT_EQ (set.getRecord (P::power).intToText (1, 10), "On");
}

TEST (ThickenParams, SwitchTextsParseBack)
{
    struct Case
    {
        const char* text;
        bool on;
    };
    // Short forms and the full text printed by boolToText must both parse; empty text counts as
    // off.
    const Case cases[] = {
        {"on", true}, {"Y", true}, {"Thicken Solo On", true}, {"off", false}, {"Thicken Solo Off", false},
        {"", false}};

    ThickenParamSet set;
    for (const auto& c : cases)
        EXPECT_EQ (set.getRecord (P::solo).textToBool (c.text), c.on) << "\"" << c.text << "\"";
    EXPECT_EQ (set.getRecord (P::power).textToInt ("off"), 0);
}

TEST (ThickenParams, TextsKeepTheirUnitInCopiesWithoutALabel)
{
    ThickenParamSet set;
    // Taken by value, so clearing the label leaves the set's own record alone. The unit must
    // therefore come from the conversion itself, not from the label of the record it is called on.
    ParamData copy = set.getRecord (P::width);
    copy.label = {};
    EXPECT_EQ (copy.floatToText (70.0f, 8), "70%");

    ParamData gainCopy = set.getRecord (P::gain);
    gainCopy.label = {};
    EXPECT_EQ (gainCopy.floatToText (-1.24f, 8), "-1.2db");
}

TEST (ThickenParams, ChangeCallbacksAreBoundPerRecord)
{
    ThickenParamSet set;
    // Starts at zero, so a slot whose callback has not run still reads 0, as width does at the
    // end.
    float seen[ThickenParamSet::numParameters]{};
    // The index is captured by value because it changes with each pass; the array is captured by
    // reference so the writes are visible here.
    for (int i = 0; i < ThickenParamSet::numParameters; ++i)
        set.setChangeCallback ((P)i, [&seen, i] (float v) { seen[i] = v; });

    set.getRecord (P::solo).onChange (1.0f);
    set.getRecord (P::gain).onChange (-6.0f);
    EXPECT_EQ (seen[P::solo], 1.0f);
    EXPECT_EQ (seen[P::gain], -6.0f);
    EXPECT_EQ (seen[P::width], 0.0f);
}
