/*
 * Registers lists of records with a manager and checks both sides of the result: the JUCE
 * parameters the host sees and the values, ranges and listeners the manager keeps. Registration
 * decides the type, range, steps and meta flag of each host parameter and turns away records it
 * cannot use. Values then go through the manager, which snaps them for host parameters and stores
 * hidden ones as given, telling listeners within the setting call. Handlers are different: they
 * run when a block processes the pending changes. The modulation assignments follow the same
 * split.
 */
#include "support/ParamsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using namespace params_test;

namespace
{
// The six core records plus five make eleven. The hidden one sits in the middle, so the host
// parameters after it show that skipping a record does not disturb the order. The bounds of steps
// are fractions on purpose, to show how they become whole numbers.
juce::Array<ParamData> mixedRecords()
{
    auto list = coreRecords();
    list.add (choiceRecord ("drive_type", {"Mode1", "Mode2", "Mode3"}, 1));
    list.add (intRecord ("steps", 0.9f, 10.7f, 3.9f));

    auto hidden = floatRecord ("hidden_amount", 0.0f, 10.0f, 2.0f, 1.0f);
    hidden.hostParameter = false;
    list.add (hidden);

    list.add (floatRecord ("link_low", 0.0f, 1.0f, 0.2f));
    list.add (floatRecord ("link_high", 0.0f, 1.0f, 0.8f));
    return list;
}
} // namespace

TEST (Registration, HostParametersFollowTheListWithTheirKindsStepsAndDefaults)
{
    Harness h;
    // Registered before init, since a JUCE parameter gets its meta flag when it is constructed.
    // The empty third argument means that the link has no switch.
    h.manager.registerLinkedGroup (LinkedGroup ("link_low", "link_high", {}, 0.1f));
    h.init (mixedRecords());

    enum class Type
    {
        choice,
        boolean,
        floating,
        integer
    };

    // The step count is the range divided by the interval, plus one. Gain runs from -24 to 24 in
    // steps of 0.1, giving 480 + 1 = 481, and the mix from 0 to 100 in steps of 1 gives 101. The
    // two link parameters have no interval and report JUCE's default count.
    struct Expect
    {
        const char* id;
        Type type;
        int steps;
        float defaultPlain;
        bool meta;
    };

    const auto floatSteps = juce::AudioProcessor::getDefaultNumParameterSteps();

    // The hidden record makes no host parameter, so the host sees the other ten in list order.
    const Expect expected[] = {
        {"power", Type::choice, 2, 1.0f, false},
        {"host_bypass", Type::boolean, 2, 0.0f, false},
        {"input_gain", Type::floating, 481, 0.0f, false},
        {"output_gain", Type::floating, 481, 0.0f, false},
        {"mix", Type::floating, 101, 100.0f, false},
        {"safety_limiter", Type::boolean, 2, 1.0f, false},
        {"drive_type", Type::choice, 3, 1.0f, false},
        {"steps", Type::integer, 11, 3.0f, false},
        {"link_low", Type::floating, floatSteps, 0.2f, true},
        {"link_high", Type::floating, floatSteps, 0.8f, true},
    };

    const auto& hostParameters = h.processor.getParameters();
    // Asserted rather than expected, because the loop indexes the expected array by the host's
    // count and would run past its end if there were more parameters.
    ASSERT_EQ (hostParameters.size(), (int)std::size (expected));

    for (int i = 0; i < hostParameters.size(); ++i)
    {
        const auto& e = expected[i];
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (hostParameters[i]);
        ASSERT_NE (p, nullptr);
        SCOPED_TRACE (e.id);

        EXPECT_EQ (p->paramID, e.id);
        EXPECT_EQ (p, h.manager.getParameter (e.id));
        // The printed text already contains the unit, as in 49%, so a label as well could make a
        // host show it twice. The manager's own copy of the record has its label cleared too.
        EXPECT_TRUE (p->getLabel().isEmpty());
        EXPECT_EQ (p->isMetaParameter(), e.meta);
        EXPECT_EQ (p->getNumSteps(), e.steps);
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), e.defaultPlain);
        EXPECT_FLOAT_EQ (h.manager.getParameterValue (e.id), e.defaultPlain);
        EXPECT_EQ (h.manager.getParamData (e.id).meta, e.meta);
        EXPECT_TRUE (h.manager.getParamData (e.id).label.isEmpty());

        switch (e.type)
        {
        case Type::choice:
            EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (p), nullptr);
            break;
        case Type::boolean:
            EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (p), nullptr);
            break;
        case Type::integer:
            EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (p), nullptr);
            break;
        case Type::floating:
            EXPECT_NE (dynamic_cast<juce::AudioProcessorValueTreeState::Parameter*> (p), nullptr);
            break;
        }
    }

    // Hidden records count as registered although they have no JUCE parameter behind them, so code
    // that walks the registered IDs must expect a null from getParameter.
    EXPECT_EQ (h.manager.getRegisteredIds().size(), 11);
    EXPECT_EQ (h.manager.getParameter ("hidden_amount"), nullptr);
}

TEST (Registration, ChoiceAndIntRangesComeFromTheirTextsAndWholeNumbers)
{
    Harness h;
    h.init (mixedRecords());

    // Three texts give the indices 0 to 2 in whole steps; the range comes from the number of
    // texts.
    const auto& choiceRange = h.manager.getParamData ("drive_type").range;
    EXPECT_EQ (choiceRange.start, 0.0f);
    EXPECT_EQ (choiceRange.end, 2.0f);
    EXPECT_EQ (choiceRange.interval, 1.0f);

    auto* steps = dynamic_cast<juce::AudioParameterInt*> (h.manager.getParameter ("steps"));
    ASSERT_NE (steps, nullptr);
    // The fractions are cut off, not rounded: 0.9 becomes 0, 10.7 becomes 10 and the default 3.9
    // becomes 3. Rounding would have given 1, 11 and 4.
    EXPECT_EQ (steps->getRange().getStart(), 0);
    EXPECT_EQ (steps->getRange().getEnd(), 10);
    EXPECT_EQ (steps->get(), 3);
}

TEST (Registration, HostParametersShowTheRecordsTextsAndParseThem)
{
    Harness h;
    h.init (mixedRecords());

    struct Case
    {
        const char* id;
        float plain;
        const char* text;
    };

    const Case cases[] = {
        {"input_gain", 3.5f, "+3.5dB"}, {"input_gain", -24.0f, "-24.0dB"}, {"mix", 49.0f, "49%"},
        {"power", 0.0f, "Off"},         {"drive_type", 2.0f, "Mode3"},     {"host_bypass", 1.0f, "On"},
        {"steps", 7.0f, "7"},
    };

    // Each row goes both ways, value to text and text back to value. The parameter works with
    // normalised values on both sides, so plain values are converted first: a gain of 3.5 is (3.5
    // + 24) / 48, about 0.573.
    for (const auto& c : cases)
    {
        auto* p = h.manager.getParameter (c.id);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getText (p->convertTo0to1 (c.plain), 0), c.text) << c.id;
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getValueForText (c.text)), c.plain) << c.id;
    }

    // A typed non-number never reaches a float parameter: it reads as the default.
    for (const char* text : {"nan", "inf", "-inf"})
    {
        auto* gain = h.manager.getParameter ("output_gain");
        const auto normalised = gain->getValueForText (text);
        EXPECT_TRUE (std::isfinite (normalised)) << text;
        EXPECT_FLOAT_EQ (gain->convertFrom0to1 (normalised), 0.0f) << text;
    }
}

TEST (Registration, RecordsThatCannotMakeAHostParameterAreRefused)
{
    auto list = coreRecords();

    ParamData badKind = floatRecord ("bad_kind", 0.0f, 1.0f, 0.0f);
    // A value outside the enumeration, for which no parameter type exists. It matters only when a
    // host parameter has to be made, which is why the hidden twin below is accepted.
    badKind.kind = static_cast<ParamData::Kind> (7);
    list.add (badKind);

    ParamData hiddenBadKind = badKind;
    hiddenBadKind.parameterID = "hidden_bad_kind";
    hiddenBadKind.hostParameter = false;
    list.add (hiddenBadKind);

    // A single text would give a range from 0 to 0, with nothing to choose.
    list.add (choiceRecord ("one_choice", {"Only"}, 0));

    // A second record under a registered ID neither replaces it nor adds a second host parameter.
    list.add (floatRecord ("mix", -1.0f, 1.0f, 0.5f));

    Harness h;
    h.init (list);

    // Just the six core records reach the host. The two refused records are missing from the
    // manager as well, so looking up their values throws instead of returning a default.
    EXPECT_EQ (h.processor.getParameters().size(), 6);
    EXPECT_EQ (h.manager.getParameter ("bad_kind"), nullptr);
    EXPECT_THROW (h.manager.getParameterValue ("bad_kind"), std::out_of_range);
    EXPECT_THROW (h.manager.getParameterValue ("one_choice"), std::out_of_range);
    EXPECT_EQ (h.manager.getParamData ("mix").range.end, 100.0f);
    EXPECT_FLOAT_EQ (h.manager.getParameterValue ("mix"), 100.0f);

    // A hidden record of any kind keeps its value in the manager.
    EXPECT_EQ (h.manager.getParameterValue ("hidden_bad_kind"), 0.0f);

    // The first block after init runs the handler of each registered record once. A single call
    // for mix confirms that the duplicate record did not add a second entry.
    h.block();
    EXPECT_EQ (h.log.count ("bad_kind"), 0);
    EXPECT_EQ (h.log.count ("hidden_bad_kind"), 1);
    EXPECT_EQ (h.log.count ("mix"), 1);
}

TEST (Registration, LookupsOfUnregisteredIdsThrow)
{
    Harness h;
    h.init (coreRecords());
    RecordingListener listener;

    // Wrapping the calls as functions without a result lets lookups with different return types
    // share one list. Setters and listener calls throw for unknown IDs as well, so a misspelt ID
    // does not pass silently.
    const std::function<void()> lookups[] = {
        [&] { h.manager.getParameterValue ("nope"); },
        [&] { h.manager.getNormalisedValue ("nope"); },
        [&] { h.manager.setParameterValue ("nope", 1.0f); },
        [&] { h.manager.setNormalisedValue ("nope", 1.0f); },
        [&] { h.manager.addListener ("nope", &listener); },
        [&] { h.manager.removeListener ("nope", &listener); },
        [&] { h.manager.getParamData ("nope"); },
        [&] { h.manager.getParameterValue ("Mix"); }, // IDs are compared exactly
    };

    for (const auto& lookup : lookups)
        EXPECT_THROW (lookup(), std::out_of_range);

    // This lookup is the exception and returns null, the same answer as for a hidden record.
    EXPECT_EQ (h.manager.getParameter ("nope"), nullptr);
}

//==================================================================================================================
TEST (Values, SettingAPlainValueSnapsItWithTheHostRange)
{
    auto list = mixedRecords();
    Harness h;
    h.init (list);

    struct Case
    {
        const char* id;
        float set;
        float expectedPlain;
        float expectedNormalised;
    };

    // Values are limited to the range and rounded to the nearest step: 3.14 becomes 3.1, at
    // position (3.1 + 24) / 48. Whole-number parameters round here too, so 2.6 becomes 3, unlike
    // the bounds at registration, which are cut off. Infinity counts as a non-number and sets the
    // default instead of going to the upper end.
    const Case cases[] = {
        {"input_gain", 3.14f, 3.1f, 27.1f / 48.0f},
        {"input_gain", 99.0f, 24.0f, 1.0f},
        {"input_gain", -99.0f, -24.0f, 0.0f},
        {"mix", 33.4f, 33.0f, 0.33f},
        {"drive_type", 1.7f, 2.0f, 1.0f},
        {"steps", 2.6f, 3.0f, 0.3f},
        {"host_bypass", 0.7f, 1.0f, 1.0f},
        {"power", 0.2f, 0.0f, 0.0f},
        {"input_gain", std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.5f}, // a non-number sets the default
        {"mix", std::numeric_limits<float>::infinity(), 100.0f, 1.0f},
    };

    for (const auto& c : cases)
    {
        // Both are moved off their defaults before each row. Otherwise the rows with a non-number
        // would pass even if the manager had ignored the call.
        h.manager.setParameterValue ("mix", 50.0f);
        h.manager.setParameterValue ("input_gain", 10.0f);
        h.manager.setParameterValue (c.id, c.set);
        EXPECT_NEAR (h.manager.getParameterValue (c.id), c.expectedPlain, 1e-4f) << c.id << " " << c.set;
        EXPECT_NEAR (h.manager.getNormalisedValue (c.id), c.expectedNormalised, 1e-4f)
            << c.id << " " << c.set;
    }

    h.manager.setNormalisedValue ("mix", 0.25f);
    EXPECT_FLOAT_EQ (h.manager.getParameterValue ("mix"), 25.0f);
    h.manager.setNormalisedValue ("mix", std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ (h.manager.getParameterValue ("mix"), 100.0f);
}

TEST (Values, HiddenValuesAreStoredUnsnappedAndToldToListeners)
{
    Harness h;
    h.init (mixedRecords());
    RecordingListener listener;
    h.manager.addListener ("hidden_amount", &listener);

    EXPECT_EQ (h.manager.getParameterValue ("hidden_amount"), 2.0f);

    h.manager.setParameterValue ("hidden_amount", 2.5f); // the range's interval is 1: no snapping here
    EXPECT_EQ (h.manager.getParameterValue ("hidden_amount"), 2.5f);
    // The stored value has no JUCE parameter to convert it, so the record's own range does: 2.5 of
    // 0 to 10 is 0.25.
    EXPECT_FLOAT_EQ (h.manager.getNormalisedValue ("hidden_amount"), 0.25f);

    h.manager.setNormalisedValue ("hidden_amount", 0.5f);
    EXPECT_FLOAT_EQ (h.manager.getParameterValue ("hidden_amount"), 5.0f);

    h.manager.setParameterValue ("hidden_amount", std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (h.manager.getParameterValue ("hidden_amount"), 2.0f);

    // No block was processed in between, so the listeners of a hidden value are told within the
    // setting call. The value replacing the non-number, the default 2, is what they receive.
    ASSERT_EQ (listener.changes.size(), 3u);
    EXPECT_EQ (listener.changes[0].value, 2.5f);
    EXPECT_EQ (listener.changes[1].value, 5.0f);
    EXPECT_EQ (listener.changes[2].value, 2.0f);

    h.manager.removeListener ("hidden_amount", &listener);
}

TEST (Values, AListenerIsCalledOncePerChangeHoweverOftenItWasAdded)
{
    Harness h;
    h.init (coreRecords());

    RecordingListener listener, removed;
    h.manager.addListener ("mix", &listener);
    // Adding the same listener again has no effect, and null is ignored in both directions. One
    // removal is therefore enough at the end of the test.
    h.manager.addListener ("mix", &listener);
    h.manager.addListener ("mix", nullptr);
    h.manager.addListener ("mix", &removed);
    h.manager.removeListener ("mix", &removed);
    h.manager.removeListener ("mix", nullptr);

    h.manager.setParameterValue ("mix", 10.0f);
    h.manager.setParameterValue ("mix", 20.0f);
    h.manager.setParameterValue ("input_gain", 1.0f); // another ID's listeners only

    ASSERT_EQ (listener.changes.size(), 2u);
    EXPECT_EQ (listener.changes[0].id, "mix");
    EXPECT_EQ (listener.changes[0].value, 10.0f);
    EXPECT_EQ (listener.changes[1].value, 20.0f);
    EXPECT_TRUE (removed.changes.empty());

    // The manager keeps the pointer it was given, and the listener is destroyed before the harness
    // because it was declared later. Removing it first leaves no dangling pointer behind.
    h.manager.removeListener ("mix", &listener);
}

//==================================================================================================================
TEST (LfoAssignments, ExistForAssignableRecordsAndNotifyTheirListeners)
{
    auto list = coreRecords();
    auto fixed = floatRecord ("not_assignable", 0.0f, 1.0f, 0.0f);
    fixed.lfoAssignable = false;
    list.add (fixed);

    Harness h;
    h.init (list);
    // Takes the initial round of handler calls out of the way, so that the counts below come from
    // the assignments alone.
    h.block();
    h.log.clear();

    // An empty result covers both a record that may not be assigned and an unknown ID, so this
    // lookup does not throw as the value lookups do.
    EXPECT_FALSE (h.manager.getLfoAssignment ("not_assignable").has_value());
    EXPECT_FALSE (h.manager.getLfoAssignment ("nope").has_value());
    h.manager.setLfoAssignment ("not_assignable", 1, 1.0f); // ignored
    EXPECT_FALSE (h.manager.getLfoAssignment ("not_assignable").has_value());

    ASSERT_TRUE (h.manager.getLfoAssignment ("mix").has_value());
    // Index -1 with depth 0 stands for an assignable parameter that has nothing assigned. It is a
    // present value, distinct from the empty result above.
    EXPECT_EQ (h.manager.getLfoAssignment ("mix")->first, -1);
    EXPECT_EQ (h.manager.getLfoAssignment ("mix")->second, 0.0f);

    RecordingListener listener;
    h.manager.addListener ("mix", &listener);

    h.manager.setLfoAssignment ("mix", 2, 0.5f);
    h.block();
    EXPECT_EQ (h.log.count ("mix"), 0); // assigning does not run the handler

    h.manager.setLfoAssignment ("mix", -1, 0.0f);
    h.manager.setLfoAssignment ("mix", -1, 0.0f); // already unassigned: not queued again
    h.block();
    EXPECT_EQ (h.log.count ("mix"), 1); // removing hands the parameter back to its value
    EXPECT_EQ (h.log.last ("mix"), 100.0f);

    // The listener hears all three calls, including the repeated removal that queued nothing for
    // the handler. Listeners must therefore accept being told the same state twice.
    ASSERT_EQ (listener.assignments.size(), 3u);
    EXPECT_EQ (listener.assignments[0].index, 2);
    EXPECT_EQ (listener.assignments[0].depth, 0.5f);
    EXPECT_EQ (listener.assignments[1].index, -1);

    // A depth that is not a number is stored as 0, so it cannot spread into values computed from
    // it.
    h.manager.setLfoAssignment ("mix", 1, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (h.manager.getLfoAssignment ("mix")->second, 0.0f);

    h.manager.removeListener ("mix", &listener);
}
