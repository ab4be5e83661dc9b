/*
 * Saves and restores the parameter state through a Harness and its manager, and checks what
 * survives. A typical test fills the manager with records, takes the bytes from save, edits them
 * as a tree or damages them, changes the live values so that an ineffective load would show,
 * loads, and compares values, modulation assignments and the next save. Host parameters travel as
 * "PARAM" children, hidden ones as "hidden_param" children, and assignments in "lfo_data_tree".
 * Accepted loads may fill gaps with defaults or current values, while refused bytes must leave
 * everything as it was. Two tests also call the manager from a second thread.
 */
#include "support/ParamsTestSupport.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace params_test;

namespace
{
// Has to list the same IDs as the host parameters in coreRecords: expectWellFormed and the handler
// checks walk this list, so a parameter missing here would go unchecked.
const char* const coreIds[] = {"power", "host_bypass", "input_gain", "output_gain", "mix", "safety_limiter"};

/** Core records plus one hidden record. */
juce::Array<ParamData> recordsWithHidden()
{
    auto list = coreRecords();
    // The last argument, 2.0, is the default that the hidden-value tests expect when a loaded
    // value is missing or not finite.
    auto hidden = floatRecord ("hidden_amount", 0.0f, 10.0f, 2.0f);
    hidden.hostParameter = false;
    list.add (hidden);
    return list;
}

// Moves the core parameters away from the values a fresh manager has, for example "mix" from 100
// to 42 and "input_gain" from 0 to -6.5, so a load that does nothing cannot pass. The hidden
// record is not touched; tests that use it set it themselves.
void setNonDefaults (Harness& h)
{
    h.manager.setParameterValue ("power", 0.0f);
    h.manager.setParameterValue ("host_bypass", 1.0f);
    h.manager.setParameterValue ("input_gain", -6.5f);
    h.manager.setParameterValue ("output_gain", 3.0f);
    h.manager.setParameterValue ("mix", 42.0f);
    h.manager.setParameterValue ("safety_limiter", 0.0f);
}

// Comparing two of these maps is an exact float comparison of every ID, so both managers need the
// same records.
std::map<juce::String, float> valuesOf (Harness& h)
{
    std::map<juce::String, float> values;

    for (const auto& id : h.manager.getRegisteredIds())
        values[id] = h.manager.getParameterValue (id);

    return values;
}

// Returns the first match, or an invalid tree when there is none. Reading a property of an invalid
// tree gives a void value that converts to 0, so a missing child shows up as a wrong number in the
// caller.
juce::ValueTree paramChild (const juce::ValueTree& root, const juce::String& id)
{
    for (const auto& child : root)
        if (child.hasType ("PARAM") && child.getProperty ("id").toString() == id)
            return child;

    return {};
}

/** A saved state is well formed: it reads back, names every host parameter once with a finite value. */
void expectWellFormed (Harness& h, const juce::MemoryBlock& bytes, const std::string& context)
{
    // A failed ASSERT only leaves this helper, not the test that called it, so the context text is
    // what ties a failure to its case.
    const auto tree = Harness::toTree (bytes);
    ASSERT_TRUE (tree.isValid()) << context;

    for (const char* id : coreIds)
    {
        // Counts the matches instead of stopping at the first one, so a parameter written twice is
        // caught as well as a missing one.
        int count = 0;

        for (const auto& child : tree)
        {
            if (child.hasType ("PARAM") && child.getProperty ("id").toString() == id)
            {
                ++count;
                ASSERT_TRUE (child.hasProperty ("value")) << context << " " << id;
                EXPECT_TRUE (std::isfinite ((double)child.getProperty ("value"))) << context << " " << id;
            }
        }

        EXPECT_EQ (count, 1) << context << " " << id;
    }

    EXPECT_TRUE (tree.getChildWithName ("lfo_data_tree").isValid()) << context;
}
} // namespace

TEST (StateTree, SavingAfterConstructionAndLoadingGivesTheSameState)
{
    Harness h;
    h.init (recordsWithHidden());
    const auto saved = h.save();
    const auto before = valuesOf (h);

    const auto tree = Harness::toTree (saved);
    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (tree.getType().toString(), "Tarvolen_state");

    // One assignment child per parameter, unassigned; the hidden value as its own child.
    const auto lfo = tree.getChildWithName ("lfo_data_tree");
    // Six core parameters plus the hidden one: hidden parameters have a modulation assignment too.
    ASSERT_EQ (lfo.getNumChildren(), 7);

    for (const auto& child : lfo)
    {
        EXPECT_TRUE (child.hasType ("lfo_data_child"));
        EXPECT_EQ ((int)child.getProperty ("lfo_data_index"), -1);
        EXPECT_EQ ((double)child.getProperty ("lfo_data_depth"), 0.0);
        EXPECT_TRUE (h.manager.isRegistered (child.getProperty ("lfo_data_param").toString()));
        // Pins the positions of these properties, because their order is part of the saved bytes.
        EXPECT_EQ (child.getPropertyName (0).toString(), "lfo_data_index");
        EXPECT_EQ (child.getPropertyName (2).toString(), "lfo_data_param");
    }

    const auto hidden = tree.getChildWithProperty ("param_name", "hidden_amount");
    ASSERT_TRUE (hidden.isValid());
    EXPECT_TRUE (hidden.hasType ("hidden_param"));
    EXPECT_EQ ((double)hidden.getProperty ("param_val"), 2.0);

    // Everything saved above is changed before loading, so the equal values afterwards must come
    // from the load.
    setNonDefaults (h);
    h.manager.setParameterValue ("hidden_amount", 7.5f);
    h.manager.setLfoAssignment ("mix", 3, 0.25f);

    ASSERT_TRUE (h.load (saved));
    EXPECT_EQ (valuesOf (h), before);
    EXPECT_EQ (h.manager.getLfoAssignment ("mix")->first, -1);
    EXPECT_EQ (h.manager.getLfoAssignment ("mix")->second, 0.0f);

    // The next save gives back the same bytes.
    EXPECT_EQ (h.save(), saved);
}

TEST (StateTree, ChangedValuesAndAssignmentsRoundTrip)
{
    Harness h;
    h.init (recordsWithHidden());
    setNonDefaults (h);
    h.manager.setParameterValue ("hidden_amount", 7.5f);
    h.manager.setLfoAssignment ("input_gain", 2, 0.75f);
    h.block();

    const auto saved = h.save();
    const auto expected = valuesOf (h);

    Harness other;
    other.init (recordsWithHidden());
    // Runs a block and clears the log first, so the counts further down cover only the calls
    // caused by the load.
    other.block();
    other.log.clear();
    ASSERT_TRUE (other.load (saved));

    EXPECT_EQ (valuesOf (other), expected);
    EXPECT_EQ (other.manager.getLfoAssignment ("input_gain")->first, 2);
    EXPECT_EQ (other.manager.getLfoAssignment ("input_gain")->second, 0.75f);

    // The loaded values reach the handlers at the next block, once each.
    other.block();

    for (const char* id : coreIds)
    {
        // Exactly one call: none would mean that the handler missed the loaded value, and two that
        // it was notified twice for one load.
        EXPECT_EQ (other.log.count (id), 1) << id;
        EXPECT_EQ (other.log.last (id), expected.at (id)) << id;
    }

    EXPECT_EQ (other.log.last ("hidden_amount"), 7.5f);
}

TEST (StateTree, TheTypeNameIsNotCompared)
{
    for (const char* type : {"Tarvoln_state", "Tarvolen_state", "anything"})
    {
        Harness source;
        // The second argument sets the type name of the state tree. Without it the type is
        // "Tarvolen_state", so one name in the list matches the loading side and two do not.
        source.init (coreRecords(), type);
        setNonDefaults (source);

        Harness h;
        h.init (coreRecords());
        ASSERT_TRUE (h.load (source.save())) << type;
        EXPECT_EQ (valuesOf (h), valuesOf (source)) << type;
        // The loaded tree replaces the root with its type, so the manager carries the foreign name
        // from here on.
        EXPECT_EQ (h.manager.getValueTreeState().state.getType().toString(), type);
    }
}

TEST (StateTree, MissingEntriesKeepOrDefaultTheirParametersAndAreWrittenBack)
{
    Harness h;
    h.init (coreRecords());
    setNonDefaults (h);

    // "mix" has a child without a value: it goes to its default. "input_gain" has no child: it keeps its
    // value.
    juce::ValueTree tree ("Tarvolen_state");
    // The ID alone is enough for the entry to count as present, which is what separates this case
    // from a missing child.
    juce::ValueTree mix ("PARAM");
    mix.setProperty ("id", "mix", nullptr);
    tree.appendChild (mix, nullptr);

    juce::ValueTree output ("PARAM");
    output.setProperty ("id", "output_gain", nullptr);
    output.setProperty ("value", -12.0, nullptr);
    tree.appendChild (output, nullptr);

    ASSERT_TRUE (h.load (tree));

    EXPECT_EQ (h.manager.getParameterValue ("mix"), 100.0f);
    EXPECT_EQ (h.manager.getParameterValue ("output_gain"), -12.0f);
    EXPECT_EQ (h.manager.getParameterValue ("input_gain"), -6.5f);
    // "power" has no child either and keeps the 0 set above.
    EXPECT_EQ (h.manager.getParameterValue ("power"), 0.0f);

    const auto bytes = h.save();
    // The loaded tree named only two parameters, so finding each core ID exactly once shows that
    // saving adds the missing entries without doubling those that came with the load.
    expectWellFormed (h, bytes, "after partial load");
    const auto saved = Harness::toTree (bytes);
    EXPECT_EQ ((double)paramChild (saved, "mix").getProperty ("value"), 100.0);
    EXPECT_FLOAT_EQ ((float)(double)paramChild (saved, "input_gain").getProperty ("value"), -6.5f);

    // And the saved state brings the same values back.
    setNonDefaults (h);
    // Here "mix" has to go from 42 back to 100 and "output_gain" from 3 to -12. "input_gain" is
    // -6.5 on both sides.
    ASSERT_TRUE (h.load (bytes));
    EXPECT_EQ (h.manager.getParameterValue ("mix"), 100.0f);
    EXPECT_EQ (h.manager.getParameterValue ("input_gain"), -6.5f);
    EXPECT_EQ (h.manager.getParameterValue ("output_gain"), -12.0f);
}

TEST (StateTree, UnknownChildrenAndPropertiesAreCarriedOver)
{
    Harness h;
    h.init (coreRecords());
    auto tree = Harness::toTree (h.save());

    juce::ValueTree legacy ("legacy_child");
    legacy.setProperty ("note", juce::String (juce::CharPointer_UTF8 ("gr\xc3\xbc\xc3\x9f")), nullptr);
    // The inner child makes the comparison cover whole subtrees and not just the properties of the
    // unknown child.
    legacy.appendChild (juce::ValueTree ("inner"), nullptr);
    tree.appendChild (legacy, nullptr);
    tree.setProperty ("scale_fac_id", 1.25, nullptr);

    ASSERT_TRUE (h.load (tree));
    const auto saved = Harness::toTree (h.save());

    EXPECT_TRUE (saved.getChildWithName ("legacy_child").isEquivalentTo (legacy));
    EXPECT_EQ ((double)saved.getProperty ("scale_fac_id"), 1.25);
}

TEST (StateTree, TheStateIsAppendedBehindWhatTheBlockHolds)
{
    Harness h;
    h.init (coreRecords());

    // Three bytes already in the block stand for data the caller wrote first. They must stay
    // unchanged, and the tree has to start at offset 3.
    const char prefix[] = {0, 0, 0};
    juce::MemoryBlock block (prefix, sizeof (prefix));
    h.manager.getStateAsBinary (block);

    ASSERT_GT (block.getSize(), sizeof (prefix));
    EXPECT_EQ (std::memcmp (block.getData(), prefix, sizeof (prefix)), 0);

    juce::MemoryInputStream in (block, false);
    in.setPosition (sizeof (prefix));
    const auto tree = quendrix::readValueTreeSafely (in);
    EXPECT_TRUE (tree.isValid());
    EXPECT_TRUE (in.isExhausted()); // the block ends right after the tree

    juce::MemoryBlock live;
    h.manager.appendLiveState (live);
    // Starting from an empty block, the live state has to be exactly as long as what
    // getStateAsBinary added behind the prefix.
    EXPECT_EQ (live.getSize(), block.getSize() - sizeof (prefix));

    // A host asking from its own thread gets the same bytes and the live tree is left untouched.
    juce::MemoryBlock fromHostThread;
    // The comparison below needs the call to have finished, so it relies on onOwnThread returning
    // only after the function has run.
    testwait::onOwnThread ([&] { h.manager.appendLiveState (fromHostThread); });
    EXPECT_EQ (fromHostThread, live);
}

TEST (StateTree, ModulationAssignmentsAreReadFromTheFirstTreeOnly)
{
    Harness h;
    h.init (coreRecords());
    h.manager.setLfoAssignment ("mix", 4, 0.5f);
    h.manager.setLfoAssignment ("power", 1, 0.1f);

    // Each case starts from this state, in which "mix" has index 4 and depth 0.5 and "power" has
    // index 1, and edits one aspect of it.
    auto base = Harness::toTree (h.save());

    struct Case
    {
        const char* name;
        std::function<void (juce::ValueTree&)> edit;
        int expectedMixIndex;
        float expectedMixDepth;
        int expectedPowerIndex;
    };

    const Case cases[] = {
        {"no assignment tree leaves the assignments",
         [] (juce::ValueTree& t) { t.removeChild (t.getChildWithName ("lfo_data_tree"), nullptr); }, 4, 0.5f,
         1},
        {"only the first assignment tree counts",
         [] (juce::ValueTree& t)
         {
             juce::ValueTree second ("lfo_data_tree");
             juce::ValueTree child ("lfo_data_child");
             child.setProperty ("lfo_data_param", "mix", nullptr);
             // If the second tree were read as well, "mix" would end up with index 9 instead of 4.
             child.setProperty ("lfo_data_index", 9, nullptr);
             second.appendChild (child, nullptr);
             t.appendChild (second, nullptr);
         },
         4, 0.5f, 1},
        {"a child without index is unassigned; missing depth is 0",
         [] (juce::ValueTree& t)
         {
             auto lfo = t.getChildWithName ("lfo_data_tree");
             auto child = lfo.getChildWithProperty ("lfo_data_param", "mix");
             child.removeProperty ("lfo_data_index", nullptr);
             child.removeProperty ("lfo_data_depth", nullptr);
         },
         -1, 0.0f, 1},
        {"odd values are made safe",
         [] (juce::ValueTree& t)
         {
             auto lfo = t.getChildWithName ("lfo_data_tree");
             auto child = lfo.getChildWithProperty ("lfo_data_param", "mix");
             // NaN has no integer value, so the index must fall back to -1, unassigned; the
             // infinite depth becomes 0.
             child.setProperty ("lfo_data_index", std::numeric_limits<double>::quiet_NaN(), nullptr);
             child.setProperty ("lfo_data_depth", std::numeric_limits<double>::infinity(), nullptr);
             // 1e30 is finite but far beyond the range of int, and it too has to give -1 instead
             // of an arbitrary converted number.
             lfo.getChildWithProperty ("lfo_data_param", "power")
                 .setProperty ("lfo_data_index", 1e30, nullptr);
         },
         -1, 0.0f, -1},
        {"children of any type and unknown IDs",
         [] (juce::ValueTree& t)
         {
             auto lfo = t.getChildWithName ("lfo_data_tree");
             // The saved child for "mix" with index 4 is still there and this one comes after it,
             // so the expected index 6 shows that the later entry wins and that the child's type
             // is not looked at.
             juce::ValueTree odd ("something_else");
             odd.setProperty ("lfo_data_param", "mix", nullptr);
             odd.setProperty ("lfo_data_index", 6, nullptr);
             odd.setProperty ("lfo_data_depth", 0.125, nullptr);
             lfo.appendChild (odd, nullptr);
             juce::ValueTree unknown ("lfo_data_child");
             // An assignment for an ID that is not registered is passed over, and the load still
             // succeeds.
             unknown.setProperty ("lfo_data_param", "nope", nullptr);
             lfo.appendChild (unknown, nullptr);
         },
         6, 0.125f, 1},
    };

    for (const auto& c : cases)
    {
        // ValueTree copies share their node, so without a deep copy the edits of one case would
        // leak into base and into the cases after it.
        auto tree = base.createCopy();
        c.edit (tree);

        // The load of the previous case changed these, so they are set again. The first case
        // depends on it, since it expects the current assignments to be left alone.
        h.manager.setLfoAssignment ("mix", 4, 0.5f);
        h.manager.setLfoAssignment ("power", 1, 0.1f);
        ASSERT_TRUE (h.load (tree)) << c.name;

        EXPECT_EQ (h.manager.getLfoAssignment ("mix")->first, c.expectedMixIndex) << c.name;
        EXPECT_EQ (h.manager.getLfoAssignment ("mix")->second, c.expectedMixDepth) << c.name;
        EXPECT_EQ (h.manager.getLfoAssignment ("power")->first, c.expectedPowerIndex) << c.name;
    }
}

TEST (StateTree, HiddenChildrenSetOnlyHiddenRecordsAndSkipUnknownNames)
{
    Harness h;
    h.init (recordsWithHidden());
    h.manager.setParameterValue ("mix", 60.0f);

    auto tree = Harness::toTree (h.save());
    // Takes out the saved entry, so the child appended below is the only one for this parameter.
    tree.removeChild (tree.getChildWithProperty ("param_name", "hidden_amount"), nullptr);

    auto hiddenChild = [] (const juce::String& name, const juce::var& value)
    {
        juce::ValueTree child ("hidden_param");
        child.setProperty ("param_name", name, nullptr);

        // A void value leaves the property out altogether, which gives the "no value" case below.
        if (!value.isVoid())
            child.setProperty ("param_val", value, nullptr);

        return child;
    };

    tree.appendChild (hiddenChild ("not_registered", 1.0), nullptr);
    tree.appendChild (hiddenChild ("mix", 5.0), nullptr); // a host parameter: its "PARAM" child decides
    tree.appendChild (hiddenChild ("hidden_amount", 6.5), nullptr);

    ASSERT_TRUE (h.load (tree));
    EXPECT_EQ (h.manager.getParameterValue ("hidden_amount"), 6.5f);
    EXPECT_EQ (h.manager.getParameterValue ("mix"), 60.0f);

    struct Case
    {
        juce::var value;
        float expected;
    };

    const Case cases[] = {
        {juce::var(), 2.0f}, // no value: the default
        {std::numeric_limits<double>::quiet_NaN(), 2.0f},
        {"nan", 2.0f},
        {3.25, 3.25f},
    };

    for (const auto& c : cases)
    {
        auto t = Harness::toTree (h.save());
        t.removeChild (t.getChildWithProperty ("param_name", "hidden_amount"), nullptr);
        t.appendChild (hiddenChild ("hidden_amount", c.value), nullptr);
        // 9.0 is neither the default nor any loaded value, so each expected result has to come
        // from the load.
        h.manager.setParameterValue ("hidden_amount", 9.0f);
        ASSERT_TRUE (h.load (t));
        EXPECT_EQ (h.manager.getParameterValue ("hidden_amount"), c.expected) << c.value.toString();
    }

    // The current hidden value is what the next save writes.
    h.manager.setParameterValue ("hidden_amount", 4.0f);
    // The last case loaded 3.25, so reading 4.0 here shows that the live value is written and not
    // the one left in the loaded tree.
    const auto saved = Harness::toTree (h.save());
    EXPECT_EQ ((double)saved.getChildWithProperty ("param_name", "hidden_amount").getProperty ("param_val"),
               4.0);
}

//==================================================================================================================
TEST (StateTree, BadBytesNeverReplaceTheStateAndLeaveItWellFormed)
{
    // Every case below has to be refused as a whole: no value, no child and no property of the
    // current state may change, and the next save must still be complete.
    Harness reference;
    reference.init (coreRecords());
    const auto good = reference.save();
    // The truncation cases cut at up to 40 bytes. A shorter state would make them read past its
    // end or leave it uncut.
    ASSERT_GT (good.getSize(), 40u);

    auto bytesOf = [] (std::initializer_list<int> values)
    {
        juce::MemoryBlock block;

        for (auto v : values)
            block.append (&v, 1);

        return block;
    };

    auto deepTree = [] (int levels)
    {
        juce::MemoryBlock block;

        for (int i = 0; i < levels; ++i)
        {
            // The count {1, 1} means one byte follows with value 1. Children come last in a node,
            // so nothing has to be closed after the leaf, and deepTree (40) is a complete chain of
            // 41 nodes that only its depth makes unacceptable.
            const char node[] = {'n', 0, 0, 1, 1}; // type "n", no properties, one child
            block.append (node, sizeof (node));
        }

        const char leaf[] = {'n', 0, 0, 0};
        block.append (leaf, sizeof (leaf));
        return block;
    };

    // A fixed seed gives the same sequence on every run and platform, so the random case is
    // repeatable.
    std::mt19937 random (1234);
    juce::MemoryBlock noise (4096);

    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char)(random() & 0xff);

    struct Case
    {
        std::string name;
        juce::MemoryBlock bytes;
    };

    std::vector<Case> cases = {
        {"empty", {}},
        {"empty type name", bytesOf ({0, 0, 0})},
        {"random", noise},
        {"huge property count", bytesOf ({'t', 0, 4, 0xff, 0xff, 0xff, 0x7f})},
        {"huge child count", bytesOf ({'t', 0, 0, 4, 0xff, 0xff, 0xff, 0x7f})},
        {"negative child count", bytesOf ({'t', 0, 0, 0x81, 5})},
        {"huge value size", bytesOf ({'t', 0, 1, 1, 'p', 0, 4, 0xff, 0xff, 0xff, 0x7f, 5, 'x', 0, 0})},
        {"unterminated type", bytesOf ({'t', 'y', 'p', 'e'})},
        {"invalid UTF-8 type", bytesOf ({0xc3, 0x28, 0, 0, 0})},
        {"deep nesting", deepTree (40)},
    };

    // All lengths lie below the full size; the last one drops a single byte.
    for (size_t length : std::initializer_list<size_t>{1, 5, 17, 40, good.getSize() / 2, good.getSize() - 1})
        cases.push_back (
            {"truncated to " + std::to_string (length), juce::MemoryBlock (good.getData(), length)});

    for (const auto& c : cases)
    {
        // A fresh manager per case keeps an unexpectedly accepted state from affecting the cases
        // after it.
        Harness h;
        h.init (coreRecords());
        setNonDefaults (h);
        const auto before = valuesOf (h);
        // Has to be a copy: a reference to the live tree would change along with it, and the
        // comparison after the load would always succeed.
        const auto stateBefore = h.manager.getValueTreeState().copyState();

        EXPECT_FALSE (h.load (c.bytes)) << c.name;
        EXPECT_EQ (valuesOf (h), before) << c.name;
        EXPECT_TRUE (h.manager.getValueTreeState().state.isValid()) << c.name;
        EXPECT_TRUE (h.manager.getValueTreeState().copyState().isEquivalentTo (stateBefore)) << c.name;
        expectWellFormed (h, h.save(), c.name);
    }

    Harness h;
    h.init (coreRecords());
    // Missing data and sizes of zero or below are refused before anything is read. The stream at
    // the end holds the same good bytes, so the refusals are not caused by their content.
    EXPECT_FALSE (h.manager.setStateFromBinary (nullptr, 10));
    EXPECT_FALSE (h.manager.setStateFromBinary (good.getData(), 0));
    EXPECT_FALSE (h.manager.setStateFromBinary (good.getData(), -5));
    EXPECT_FALSE (h.manager.setStateFromStream (nullptr));
    juce::MemoryInputStream stream (good, false);
    EXPECT_TRUE (h.manager.setStateFromStream (&stream));
}

TEST (StateTree, NonFiniteLoadedValuesBecomeDefaults)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        const char* name;
        juce::var value;
    };

    // 1e300 is a finite double but lies above the largest float, about 3.4e38, so the check has to
    // hold for the value as a float and not only as it was stored.
    const Case cases[] = {
        {"NaN", nan},
        {"infinity", inf},
        {"minus infinity", -inf},
        {"text nan", "nan"},
        {"too large for float", 1e300},
    };

    for (const auto& c : cases)
    {
        Harness h;
        h.init (coreRecords());
        // Saved while the parameters still have their defaults and edited afterwards; the live
        // values then move away, so a return to the default is visible.
        auto tree = Harness::toTree (h.save());
        setNonDefaults (h);
        h.block();
        h.log.clear();

        // The loop variable is a copy, but it refers to the same node, so setting the property
        // changes tree.
        for (auto child : tree)
        {
            const auto id = child.getProperty ("id").toString();

            if (id == "mix" || id == "input_gain" || id == "host_bypass")
                child.setProperty ("value", c.value, nullptr);
            else if (id == "output_gain")
                child.setProperty ("value", -9.0, nullptr);
        }

        ASSERT_TRUE (h.load (tree)) << c.name;
        EXPECT_EQ (h.manager.getParameterValue ("mix"), 100.0f) << c.name;
        EXPECT_EQ (h.manager.getParameterValue ("input_gain"), 0.0f) << c.name;
        EXPECT_EQ (h.manager.getParameterValue ("host_bypass"), 0.0f) << c.name;
        EXPECT_EQ (h.manager.getParameterValue ("output_gain"), -9.0f) << c.name;

        h.block();

        // The log was cleared before the load, so these are the calls made with the loaded values;
        // none of them may pass on NaN or infinity.
        for (const auto& call : h.log.calls)
            EXPECT_TRUE (std::isfinite (call.value)) << c.name << " " << call.id;

        expectWellFormed (h, h.save(), c.name);
    }
}

TEST (StateTree, ARootPropertyTravelsInTheStateAndIsReadAndWrittenUnderTheStateLock)
{
    Harness h;
    const juce::Identifier scale ("scale_fac_id");
    EXPECT_TRUE (h.manager.getStateProperty (scale).isVoid()) << "before init";
    h.manager.setStateProperty (scale, 2.0); // ignored before init
    h.init (coreRecords());
    // Still void, which proves that the write before init was dropped and not kept for later.
    EXPECT_TRUE (h.manager.getStateProperty (scale).isVoid());

    h.manager.setStateProperty (scale, 1.25);
    EXPECT_EQ ((double)h.manager.getStateProperty (scale), 1.25);
    EXPECT_EQ ((double)Harness::toTree (h.save()).getProperty (scale), 1.25);

    // A restored state brings its own value.
    auto tree = Harness::toTree (h.save());
    tree.setProperty (scale, 0.75, nullptr);
    ASSERT_TRUE (h.load (tree));
    EXPECT_EQ ((double)h.manager.getStateProperty (scale), 0.75);

    // The message thread writes while a host thread saves and restores the state: every saved state is well
    // formed and holds one of the values written (the thread sanitizer sees any unguarded access).
    const auto restoreBytes = h.save();
    std::atomic<bool> writing{true};
    std::atomic<int> saves{0};
    // Filled by the host thread alone and read here only after join, so it needs no lock of its
    // own.
    std::vector<double> seen;
    testwait::Thread host (
        [&]
        {
            while (writing.load())
            {
                juce::MemoryBlock block;
                h.manager.getStateAsBinary (block);
                // The fallback -1.0 is not among the accepted values, so a saved state without the
                // property fails the check at the end.
                seen.push_back ((double)Harness::toTree (block).getProperty (scale, -1.0));
                h.manager.setStateFromBinary (restoreBytes.getData(), (int)restoreBytes.getSize());
                saves.fetch_add (1);
            }
        });

    // Declared outside the polled function so that the sequence of values continues from one poll
    // to the next.
    int i = 0;
    EXPECT_TRUE (testwait::until (
        [&]
        {
            for (int k = 0; k < 50; ++k, ++i)
            {
                // Cycles through 1.0, 1.25, 1.5 and 1.75: for i = 6 the remainder is 2, which
                // gives 1.5. These fractions are exact in binary, so the test can compare with ==
                // after the round trip.
                h.manager.setStateProperty (scale, 1.0 + (double)(i % 4) * 0.25);
                (void)h.manager.getStateProperty (scale);
            }

            return saves.load() >= 20;
        }));

    // Has to come before join, or the host loop would never end. The wait above uses EXPECT, so a
    // timeout still reaches this point and the thread is stopped.
    writing.store (false);
    host.join();

    // Without this, an empty list would let the loop below pass with nothing checked.
    ASSERT_FALSE (seen.empty());

    for (const auto value : seen)
        EXPECT_TRUE (value == 0.75 || value == 1.0 || value == 1.25 || value == 1.5 || value == 1.75)
            << value;
}
