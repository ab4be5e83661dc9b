/*
 * Checks the parameter records a ControlParamSet hands out: identity, range, default and flags,
 * the conversion between value and text in both directions, and the change callback. Three
 * table-driven suites build a new set for each case, look the record up by enumerator and let its
 * kind pick the integer or the float converters. The plain tests then cover what one table row
 * cannot show: record order, round trips through text, the shape of the ranges, and copies that
 * outlive a cleared label.
 */
#include "engine/sections/ControlParamSet.h"

#include <gtest/gtest.h>

using P = ControlParamSet::Parameter;
using ParamData = ControlParamSet::ParamData;

struct RecordCase
{
    // The key for the lookup; the fields below it are what the record found under it must hold.
    P parameter;
    const char* id;
    const char* name;
    ParamData::Kind kind;
    // A choice parameter uses these as indices: the range 0 to 2 with default 1 means three
    // choices with the second selected, shown as "Mode2".
    float start, end, defaultValue;
    const char* label;
    const char* defaultText;
};

// GoogleTest finds this overload through the argument's type and prints the ID for a failing case
// instead of the bytes of the struct.
std::ostream& operator<< (std::ostream& os, const RecordCase& c)
{
    return os << c.id;
}

class ControlRecords : public ::testing::TestWithParam<RecordCase>
{
};

// IDs and ranges are what presets, host state and automation refer to.
TEST_P (ControlRecords, DefineTheHostParameter)
{
    const auto c = GetParam();
    ControlParamSet set;
    const auto& r = set.getRecord (c.parameter);
    EXPECT_EQ (r.parameterID, c.id);
    EXPECT_EQ (r.name, c.name);
    EXPECT_EQ (r.kind, c.kind);
    EXPECT_FLOAT_EQ (r.range.start, c.start);
    EXPECT_FLOAT_EQ (r.range.end, c.end);
    EXPECT_FLOAT_EQ (r.defaultValue, c.defaultValue);
    EXPECT_EQ (r.label, c.label);
    EXPECT_TRUE (r.restoredOnStateLoad && r.hostParameter && r.lfoAssignable);
    // A new set starts without callbacks; one appears only after setChangeCallback.
    EXPECT_FALSE ((bool)r.onChange);

    const auto text = r.kind == ParamData::choiceParam ? r.intToText ((int)c.defaultValue, 100)
                                                       : r.floatToText (c.defaultValue, 100);
    EXPECT_EQ (text, c.defaultText);
}

INSTANTIATE_TEST_SUITE_P (
    ControlParams, ControlRecords,
    ::testing::Values (
        RecordCase{P::power, "control_power", "Control Power", ParamData::choiceParam, 0, 1, 1, "", "On"},
        RecordCase{P::gain, "control_gain", "Control Gain", ParamData::floatParam, -24, 24, 0, "db", "0.0db"},
        RecordCase{P::loCut, "control_locut", "Control LoCut", ParamData::floatParam, 20, 20000, 20, "",
                   "20hz"},
        RecordCase{P::hiCut, "control_hicut", "Control HiCut", ParamData::floatParam, 20, 20000, 20000, "",
                   "20.0khz"},
        RecordCase{P::drive, "control_drive", "Control Drive", ParamData::floatParam, 0, 100, 50, "%", "50%"},
        RecordCase{P::driveType, "control_drive_type", "Control Drive Type", ParamData::choiceParam, 0, 2, 1,
                   "", "Mode2"},
        RecordCase{P::mix, "control_mix", "Control Mix", ParamData::floatParam, 0, 100, 25, "%", "25%"},
        RecordCase{P::chop, "control_chop", "Control Chop", ParamData::floatParam, 0, 100, 75, "%", "75%"},
        RecordCase{P::release, "control_release", "Control Release", ParamData::floatParam, 5, 500, 30, "ms",
                   "30ms"}));

// ControlRecords looks records up by enumerator and would still pass if enumerators and records
// were reordered together. This list also fixes the number behind each ID.
TEST (ControlParams, RecordsFollowTheEnumeratorOrder)
{
    ControlParamSet set;
    const char* ids[] = {"control_power", "control_gain",  "control_locut",
                         "control_hicut", "control_drive", "control_drive_type",
                         "control_mix",   "control_chop",  "control_release"};
    // The bound comes from the enum and not from the array, so a new parameter needs its ID added
    // to the list at the same position.
    for (int i = 0; i < ControlParamSet::numParameters; ++i)
        EXPECT_EQ (set.getRecord ((P)i).parameterID, ids[i]) << i;
}

//==============================================================================
struct TextCase
{
    P parameter;
    // In the parameter's own unit, not a 0 to 1 position; for a choice it is the index.
    float value;
    const char* text;
};

std::ostream& operator<< (std::ostream& os, const TextCase& c)
{
    // The parameter prints as its enumerator number, so gain at 1.5 reads "1 1.5".
    return os << (int)c.parameter << " " << c.value;
}

class ControlValueText : public ::testing::TestWithParam<TextCase>
{
};

TEST_P (ControlValueText, ShowsTheValue)
{
    const auto c = GetParam();
    ControlParamSet set;
    const auto& r = set.getRecord (c.parameter);
    // The float converter gets 2 as its second argument although texts as long as "+24.0db" are
    // expected, so that argument must not shorten the text.
    const auto text =
        r.kind == ParamData::choiceParam ? r.intToText ((int)c.value, 100) : r.floatToText (c.value, 2);
    EXPECT_EQ (text, c.text);
}

// The rows sit on the rounding edges. Hertz are cut to whole numbers, so 999.9 shows "999hz", and
// from 1000 on the text changes to kilohertz with one decimal, 10023.7 giving "10.0khz". Percent
// and milliseconds round to nearest with halves going up: 74.5 shows "75%" and 49.4 shows "49%".
// Gain carries a plus sign above zero but none at zero.
INSTANTIATE_TEST_SUITE_P (
    ControlParams, ControlValueText,
    ::testing::Values (TextCase{P::gain, 0.0f, "0.0db"}, TextCase{P::gain, 2.0f, "+2.0db"},
                       TextCase{P::gain, 1.5f, "+1.5db"}, TextCase{P::gain, -3.0f, "-3.0db"},
                       TextCase{P::gain, -24.0f, "-24.0db"}, TextCase{P::gain, 24.0f, "+24.0db"},
                       TextCase{P::hiCut, 999.9f, "999hz"}, TextCase{P::hiCut, 1000.0f, "1.0khz"},
                       TextCase{P::hiCut, 1500.0f, "1.5khz"}, TextCase{P::hiCut, 20000.0f, "20.0khz"},
                       TextCase{P::hiCut, 39.905f, "39hz"}, TextCase{P::loCut, 20.0f, "20hz"},
                       TextCase{P::loCut, 632.46f, "632hz"}, TextCase{P::loCut, 10023.7f, "10.0khz"},
                       TextCase{P::drive, 50.0f, "50%"}, TextCase{P::drive, 0.5f, "1%"},
                       TextCase{P::drive, 49.4f, "49%"}, TextCase{P::mix, 100.0f, "100%"},
                       TextCase{P::chop, 74.5f, "75%"}, TextCase{P::release, 29.5f, "30ms"},
                       TextCase{P::release, 5.0f, "5ms"}, TextCase{P::release, 500.0f, "500ms"},
                       TextCase{P::power, 0.0f, "Off"}, TextCase{P::power, 1.0f, "On"},
                       TextCase{P::driveType, 0.0f, "Mode1"}, TextCase{P::driveType, 2.0f, "Mode3"}));

struct ParseCase
{
    P parameter;
    const char* text;
    float value;
};

std::ostream& operator<< (std::ostream& os, const ParseCase& c)
{
    return os << c.text;
}

class ControlTextToValue : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P (ControlTextToValue, ReadsTheValue)
{
    const auto c = GetParam();
    ControlParamSet set;
    const auto& r = set.getRecord (c.parameter);
    // A choice text yields an index, widened to float so that one comparison serves both kinds.
    const float value =
        r.kind == ParamData::choiceParam ? (float)r.textToInt (c.text) : r.textToFloat (c.text);
    EXPECT_FLOAT_EQ (value, c.value);
}

// Units may be missing, "440" being taken as hertz, and "khz" multiplies by 1000. Case and a space
// before the unit do not matter: "2.5 kHz" gives 2500. Choice names also ignore case and count
// from zero, so "mode3" gives 2.
INSTANTIATE_TEST_SUITE_P (
    ControlParams, ControlTextToValue,
    ::testing::Values (ParseCase{P::gain, "+1.5db", 1.5f}, ParseCase{P::gain, "-3.0db", -3.0f},
                       ParseCase{P::gain, "0.0db", 0.0f}, ParseCase{P::gain, "6", 6.0f},
                       ParseCase{P::hiCut, "1.5khz", 1500.0f}, ParseCase{P::hiCut, "20.0khz", 20000.0f},
                       ParseCase{P::hiCut, "999hz", 999.0f}, ParseCase{P::loCut, "20hz", 20.0f},
                       ParseCase{P::loCut, "2.5 kHz", 2500.0f}, ParseCase{P::loCut, "440", 440.0f},
                       ParseCase{P::drive, "50%", 50.0f}, ParseCase{P::mix, "25", 25.0f},
                       ParseCase{P::chop, "75%", 75.0f}, ParseCase{P::release, "30ms", 30.0f},
                       ParseCase{P::power, "On", 1.0f}, ParseCase{P::power, "off", 0.0f},
                       ParseCase{P::driveType, "Mode2", 1.0f}, ParseCase{P::driveType, "mode3", 2.0f}));

// What a parameter shows must read back as (nearly) the same value, so a host's text entry round-trips.
TEST (ControlParams, FloatTextsReadBack)
{
    ControlParamSet set;
    // The two choice parameters are left out because their texts go through intToText and
    // textToInt.
    for (P p : {P::gain, P::loCut, P::hiCut, P::drive, P::mix, P::chop, P::release})
    {
        const auto& r = set.getRecord (p);
        for (float position : {0.0f, 0.13f, 0.37f, 0.5f, 0.71f, 0.96f, 1.0f})
        {
            const float value = r.range.convertFrom0to1 (position);
            const float back = r.textToFloat (r.floatToText (value, 100));
            // one decimal, whole numbers, whole hertz below 1 kHz and 0.1 kHz above
            const float resolution = p == P::gain                          ? 0.05f
                                     : value >= 1000.0f && p != P::release ? 50.0f
                                                                           : 1.0f;
            // For example, 10023.7 shows as "10.0khz" and reads back as 10000, 23.7 off where 50
            // is allowed; 632.46 shows as "632hz" and loses 0.46 of the 1 allowed.
            EXPECT_NEAR (back, value, resolution) << r.parameterID << " at " << position;
        }
    }
}

//==============================================================================
TEST (ControlParams, RangesPlaceTheirValues)
{
    ControlParamSet set;
    const auto& release = set.getRecord (P::release).range;
    EXPECT_NEAR (release.convertFrom0to1 (0.5f), 100.0f, 0.5f); // 100 ms at mid travel
    // The skew that puts 100 ms at the middle: 100 lies (100 - 5) / (500 - 5) = 95 / 495 of the
    // way along the range, and raising that fraction to the skew must give 0.5.
    EXPECT_NEAR (release.skew, std::log (0.5f) / std::log (95.0f / 495.0f), 1e-6f);

    // The cuts cannot reach each other's end of the scale.
    const auto& lo = set.getRecord (P::loCut).range;
    const auto& hi = set.getRecord (P::hiCut).range;
    // The range's end stays 20000, as ControlRecords checks, so the limit comes from snapping. It
    // lies a factor of about 1.995 below the top, just as the high cut's 39.905 lies above 20.
    EXPECT_NEAR (lo.snapToLegalValue (20000.0f), 10023.7f, 0.5f);
    EXPECT_NEAR (lo.snapToLegalValue (10.0f), 20.0f, 1e-3f);
    EXPECT_NEAR (hi.snapToLegalValue (20.0f), 39.905f, 0.01f);
    EXPECT_NEAR (hi.convertFrom0to1 (1.0f), 20000.0f, 0.01f);
    // Travel is logarithmic over the full 20 to 20000, not up to the snapping limit: the middle is
    // sqrt (20 * 20000) = 632.46.
    EXPECT_NEAR (lo.convertFrom0to1 (0.5f), 632.46f, 0.05f);

    const auto& gain = set.getRecord (P::gain).range;
    // Gain snaps to steps of 0.1, matching the single decimal its text shows.
    EXPECT_NEAR (gain.snapToLegalValue (1.234f), 1.2f, 1e-5f);
}

TEST (ControlParams, CopiesKeepTheirTextsWhenTheLabelIsCleared)
{
    // Registration clears the unit label in its own copy; the value texts must not lose their units.
    ControlParamSet set;
    for (P p : {P::gain, P::drive, P::release})
    {
        ParamData copy (set.getRecord (p));
        copy.label = {};
        // The expected unit is read from the set's own record, since the copy's label is empty by
        // now.
        EXPECT_TRUE (copy.floatToText (12.0f, 100).endsWith (set.getRecord (p).label)) << (int)p;
    }
    // This unit changes with the value, so the whole text is compared instead of a label at its
    // end.
    ParamData hiCopy (set.getRecord (P::hiCut));
    EXPECT_EQ (hiCopy.floatToText (2500.0f, 100), "2.5khz");
}

TEST (ControlParams, ChangeCallbackIsAssigned)
{
    ControlParamSet set;
    // Starts at a value the call below does not pass, so a callback that never ran cannot look
    // like success.
    float received = -1.0f;
    set.setChangeCallback (P::chop, [&] (float v) { received = v; });
    // Stops the test here if nothing was assigned, because the next line calls it.
    ASSERT_TRUE ((bool)set.getRecord (P::chop).onChange);
    set.getRecord (P::chop).onChange (42.0f);
    EXPECT_EQ (received, 42.0f);
    // Assigning to one parameter must leave the others without a callback.
    EXPECT_FALSE ((bool)set.getRecord (P::mix).onChange);
}
