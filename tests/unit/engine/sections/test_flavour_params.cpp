/*
 * Checks the section's parameter table: the definition stored for each parameter, the conversions
 * between values and texts, and the change callbacks. Each test builds its own set and reaches a
 * record through the parameter's enum value, so callbacks bound in one test cannot show up in
 * another. The conversions are called straight on the record, with no host or processor in
 * between.
 */
#include "engine/sections/FlavourParamSet.h"

#include <gtest/gtest.h>

namespace
{
using ParamData = FlavourParamSet::ParamData;
using P = FlavourParamSet::Parameter;
} // namespace

// Compares the set with a hand-written table, row by row. An id, range, default or choice list
// changed in the set has to be changed here as well.
TEST (FlavourParams, RecordsInOrderWithTheirDefinitions)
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
        {P::power, "flavour_power", "Flavour Power", ParamData::choiceParam, 0, 1, 0, 1, "", {"Off", "On"}},
        {P::gain, "flavour_gain", "Flavour Gain", ParamData::floatParam, -24, 24, 0.1f, 0, "db", {}},
        {P::reverbTail,
         "flavour_reverb_tail",
         "Flavour Reverb Tail",
         ParamData::choiceParam,
         0,
         9,
         1,
         4,
         "s",
         {"0.5s", "1.0s", "1.5s", "2.0s", "2.5s", "3.0s", "3.5s", "4.0s", "4.5s", "5.0s"}},
        {P::detune, "flavour_detune", "Flavour Detune", ParamData::floatParam, 0, 100, 1, 35, "%", {}},
        {P::delayRepeats,
         "flavour_delay_repeats",
         "Flavour Delay Repeats",
         ParamData::floatParam,
         0,
         100,
         1,
         25,
         "%",
         {}},
        {P::delayRepeatsType,
         "flavour_delay_repeats_type",
         "Flavour Delay Repeats Type",
         ParamData::choiceParam,
         0,
         2,
         0,
         1,
         "",
         {"Mode1", "Mode2", "Mode3"}},
        {P::delayBlend,
         "flavour_delay_blend",
         "Flavour Delay Blend",
         ParamData::floatParam,
         0,
         100,
         1,
         35,
         "%",
         {}},
        {P::tilt, "flavour_tilt", "Flavour Tilt", ParamData::floatParam, -100, 100, 1, 0, "%", {}},
        {P::duck, "flavour_duck", "Flavour Duck", ParamData::floatParam, 0, 100, 1, 25, "%", {}},
    };

    FlavourParamSet set;
    // The loop below walks the table, not the set, so a parameter without a row would go unnoticed
    // there. This check stops the test first.
    ASSERT_EQ ((int)std::size (cases), FlavourParamSet::numParameters);

    for (int i = 0; i < (int)std::size (cases); ++i)
    {
        const auto& c = cases[i];
        // Ties the enum order to the row order: reverbTail, in the third row, must have the value
        // 2. Moving an enumerator fails here even if its record is unchanged.
        EXPECT_EQ ((int)c.parameter, i);
        const auto& r = set.getRecord (c.parameter);
        EXPECT_EQ (r.parameterID, c.id);
        EXPECT_EQ (r.name, c.name);
        EXPECT_EQ (r.kind, c.kind) << c.id;
        EXPECT_EQ (r.range.start, c.start) << c.id;
        EXPECT_EQ (r.range.end, c.end) << c.id;
        // Compared with a tolerance because the gain's step of 0.1 has no exact binary form. The
        // other numbers in the table are exact, so they are compared as they are.
        EXPECT_FLOAT_EQ (r.range.interval, c.interval) << c.id;
        EXPECT_EQ (r.range.skew, 1.0f) << c.id;
        EXPECT_EQ (r.defaultValue, c.defaultValue) << c.id;
        EXPECT_EQ (r.label, c.label) << c.id;
        EXPECT_EQ (r.choices, c.choices) << c.id;
        EXPECT_TRUE (r.restoredOnStateLoad && r.hostParameter && r.lfoAssignable && r.automatable) << c.id;
        EXPECT_FALSE (r.meta) << c.id;
        // A new set has no callbacks, so onChange must be bound before it is called.
        EXPECT_FALSE ((bool)r.onChange) << c.id;
    }
}

TEST (FlavourParams, ValueTexts)
{
    struct Case
    {
        P parameter;
        float value;
        const char* text;
    };
    // Halves round away from zero: 2.5 gives 3%, where rounding to even would give 2%, and -0.5
    // gives -1%. Only the gain shows a plus sign, and not at zero.
    const Case cases[] = {
        {P::gain, 24.0f, "+24.0db"},
        {P::gain, -24.0f, "-24.0db"},
        {P::gain, 0.0f, "0.0db"},
        {P::gain, 2.5f, "+2.5db"},
        {P::gain, -3.0f, "-3.0db"},
        {P::tilt, -100.0f, "-100%"},
        {P::tilt, 0.5f, "1%"},
        {P::tilt, -0.5f, "-1%"},
        {P::detune, 35.4f, "35%"},
        {P::detune, 2.5f, "3%"},
        {P::duck, 100.0f, "100%"},
        {P::delayBlend, 0.0f, "0%"},
        {P::delayRepeats, 99.6f, "100%"},
    };

    FlavourParamSet set;
    // The length argument is 3, yet "+24.0db" is expected whole: the texts are not cut to it.
    for (const auto& c : cases)
        EXPECT_EQ (set.getRecord (c.parameter).floatToText (c.value, 3), c.text)
            << set.getRecord (c.parameter).parameterID << " at " << c.value;

    // Choice texts are the choices themselves.
    EXPECT_EQ (set.getRecord (P::reverbTail).intToText (4, 10), "2.5s");
    EXPECT_EQ (set.getRecord (P::delayRepeatsType).intToText (2, 10), "Mode3");
    EXPECT_EQ (set.getRecord (P::power).intToText (0, 10), "Off");
}

TEST (FlavourParams, ReverbTailTextToIndex)
{
    struct Case
    {
        const char* text;
        int index;
    };
    // The choices lie 0.5 s apart from 0.5 s, so a time t belongs to index 2t - 1: 5 gives 9, and
    // 3.2 gives 5.4, hence 5. Zero, negative numbers and text without a number end at index 0.
    const Case cases[] = {{"5.0s", 9}, {"5", 9}, {"0.7s", 0}, {"0.5s", 0}, {"2.5s", 4}, {"1.0s", 1},
                          {"3.2", 5},  {"", 0},  {"s", 0},    {"-3", 0},   {"0", 0},    {"abc", 0}};

    FlavourParamSet set;
    for (const auto& c : cases)
        EXPECT_EQ (set.getRecord (P::reverbTail).textToInt (c.text), c.index) << "\"" << c.text << "\"";

    // A number too large for any index stays a positive index (the host's range limits it).
    EXPECT_GT (set.getRecord (P::reverbTail).textToInt ("1e30"), 9);
}

TEST (FlavourParams, OtherChoicesParseTheirTexts)
{
    FlavourParamSet set;
    // Case does not matter when a text is matched to its choice.
    EXPECT_EQ (set.getRecord (P::delayRepeatsType).textToInt ("mode3"), 2);
    EXPECT_EQ (set.getRecord (P::delayRepeatsType).textToInt ("Mode1"), 0);
    EXPECT_EQ (set.getRecord (P::power).textToInt ("ON"), 1);
}

TEST (FlavourParams, TextsKeepTheirUnitInCopiesWithoutALabel)
{
    // The manager registers host parameters without a label; the texts still carry the unit.
    FlavourParamSet set;
    // A copy by value, so clearing its label leaves the set's own record as it was.
    ParamData copy = set.getRecord (P::duck);
    copy.label = {};
    EXPECT_EQ (copy.floatToText (40.0f, 8), "40%");

    ParamData gainCopy = set.getRecord (P::gain);
    gainCopy.label = {};
    EXPECT_EQ (gainCopy.floatToText (1.0f, 8), "+1.0db");
}

TEST (FlavourParams, ChangeCallbacksAreBoundPerRecord)
{
    FlavourParamSet set;
    float seen[FlavourParamSet::numParameters]{};
    // The index is captured by value because the callbacks run after the loop variable is gone.
    for (int i = 0; i < FlavourParamSet::numParameters; ++i)
        set.setChangeCallback ((P)i, [&seen, i] (float v) { seen[i] = v; });

    set.getRecord (P::tilt).onChange (-40.0f);
    set.getRecord (P::reverbTail).onChange (7.0f);
    EXPECT_EQ (seen[P::tilt], -40.0f);
    EXPECT_EQ (seen[P::reverbTail], 7.0f);
    // Duck is bound last, at index 8. If the records shared one callback, both calls above would
    // land here and leave 7 instead of 0.
    EXPECT_EQ (seen[P::duck], 0.0f);
}
