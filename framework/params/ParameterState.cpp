/*
 * Saves the parameter state to bytes and loads it back. On a save, the hidden values, LFO
 * assignments and linked amounts are refreshed as children of the tree root before the whole tree
 * is written in JUCE's binary format. On a load, the bytes are first decoded into a separate tree,
 * which is completed, swapped in with replaceState and then read back into the assignments.
 * setStateFromBinary adds a second pass for records that opt out of restoring or are not host
 * parameters. The methods share stateLock and nest under it, so it has to stay re-entrant.
 */
#include "framework/params/ParameterManager.h"

#include "framework/params/SafeValueTree.h"

#include <cmath>
#include <limits>
#include <set>

namespace quendrix
{
namespace
{
// These three names match what JUCE's AudioProcessorValueTreeState uses for its parameter
// children, so the lookups below find them only while they stay the same.
const juce::Identifier paramType ("PARAM");
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");
// This name and those below end up in the saved bytes; after a rename, states saved earlier would
// no longer be recognised.
const juce::Identifier lfoTreeType ("lfo_data_tree");
const juce::Identifier lfoChildType ("lfo_data_child");
const juce::Identifier lfoIndexProperty ("lfo_data_index");
const juce::Identifier lfoDepthProperty ("lfo_data_depth");
const juce::Identifier lfoParamProperty ("lfo_data_param");
const juce::Identifier hiddenType ("hidden_param");
const juce::Identifier hiddenNameProperty ("param_name");
const juce::Identifier hiddenValueProperty ("param_val");

bool isMessageThreadOrNone()
{
    // Asks without creating, so a save never brings a MessageManager into being. With no manager
    // there is no message thread to collide with, and the answer is true.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm == nullptr || mm->isThisTheMessageThread();
}

/** A number stored in a tree as float; missing or non-finite values give the fallback. */
float readFloat (const juce::ValueTree& tree, const juce::Identifier& property, float fallback)
{
    if (!tree.hasProperty (property))
        return fallback;

    const auto value = (double)tree.getProperty (property);

    // Checked before the cast because converting a double beyond the float range is undefined.
    // 1e300, for example, gives the fallback.
    if (!std::isfinite (value) || std::abs (value) > (double)std::numeric_limits<float>::max())
        return fallback;

    return (float)value;
}

/** An integer stored in a tree; missing values and numbers outside the int range give the fallback. */
int readInt (const juce::ValueTree& tree, const juce::Identifier& property, int fallback)
{
    if (!tree.hasProperty (property))
        return fallback;

    const auto& v = tree.getProperty (property);

    if (v.isInt())
        return (int)v;

    // Other types go through double and are truncated, so 2.9 becomes 2, while 3e9 fails the range
    // test and gives the fallback.
    const auto value = (double)v;

    if (!std::isfinite (value) || value < (double)std::numeric_limits<int>::min() ||
        value > (double)std::numeric_limits<int>::max())
        return fallback;

    return (int)value;
}

/** Restores a flag to its previous value when the scope ends. */
struct ScopedFlag
{
    // The exchange sets the flag and fetches its old value in one step. A scope nested in another
    // sees true and puts true back, so only the outermost one clears the flag.
    ScopedFlag (std::atomic<bool>& f) : flag (f), previous (f.exchange (true)) {}
    ~ScopedFlag() { flag.store (previous); }

    std::atomic<bool>& flag;
    const bool previous;
};
} // namespace

//==================================================================================================================
void ParameterManager::writeHiddenParameters()
{
    const juce::ScopedLock sl (stateLock);

    if (valueTreeState != nullptr)
        writeHiddenParameters (valueTreeState->state);
}

// Overwrites the child that carries the name, or appends one if there is none, so repeated saves
// do not make the tree grow.
void ParameterManager::writeHiddenParameters (juce::ValueTree& root)
{
    for (const auto& [id, value] : hiddenValues)
    {
        bool found = false;

        for (auto child : root)
        {
            if (child.getProperty (hiddenNameProperty).toString() == id)
            {
                // Stored as a double because juce::var has no float type. The null undo manager
                // keeps the write out of any undo history.
                child.setProperty (hiddenValueProperty, (double)value.load(), nullptr);
                found = true;
                break;
            }
        }

        if (!found)
        {
            juce::ValueTree child (hiddenType);
            child.setProperty (hiddenNameProperty, id, nullptr);
            child.setProperty (hiddenValueProperty, (double)value.load(), nullptr);
            // Appended once both properties are set, so a listener on the root is told of one
            // complete child.
            root.appendChild (child, nullptr);
        }
    }
}

void ParameterManager::writeLfoAssignments()
{
    const juce::ScopedLock sl (stateLock);

    if (valueTreeState != nullptr)
        writeLfoAssignments (valueTreeState->state);
}

void ParameterManager::writeLfoAssignments (juce::ValueTree& root)
{
    auto lfoTree = root.getChildWithName (lfoTreeType);

    if (!lfoTree.isValid())
    {
        lfoTree = juce::ValueTree (lfoTreeType);
        root.appendChild (lfoTree, nullptr);
    }

    // The list is rebuilt from nothing, so an assignment that has since been removed does not
    // survive in the tree.
    lfoTree.removeAllChildren (nullptr);

    // In ID order, so that equal assignments always serialise to equal bytes.
    for (const auto& entry : paramData)
    {
        const auto it = lfoAssignments.find (entry.first);

        // Walking paramData means that most IDs may have no assignment; those write no child.
        if (it == lfoAssignments.end())
            continue;

        juce::ValueTree child (lfoChildType);
        child.setProperty (lfoIndexProperty, it->second.lfoIndex.load(), nullptr);
        child.setProperty (lfoDepthProperty, (double)it->second.depth.load(), nullptr);
        child.setProperty (lfoParamProperty, entry.first, nullptr);
        lfoTree.appendChild (child, nullptr);
    }
}

void ParameterManager::readLfoAssignments()
{
    const juce::ScopedLock sl (stateLock);

    if (valueTreeState == nullptr)
        return;

    const auto lfoTree = valueTreeState->state.getChildWithName (lfoTreeType);

    if (!lfoTree.isValid())
        return;

    // A missing or out-of-range index arrives as -1 and an unusable depth as 0, so
    // setLfoAssignment is handed defined numbers even from a damaged child.
    for (const auto& child : lfoTree)
        setLfoAssignment (child.getProperty (lfoParamProperty).toString(),
                          readInt (child, lfoIndexProperty, -1), readFloat (child, lfoDepthProperty, 0.0f));
}

//==================================================================================================================
void ParameterManager::appendTree (const juce::ValueTree& tree, juce::MemoryBlock& destination) const
{
    // The true flag keeps what the block already holds and writes after it. The stream trims the
    // block to its final size when it is destroyed, so destination is ready only once this method
    // returns.
    juce::MemoryOutputStream out (destination, true);
    tree.writeToStream (out);
}

void ParameterManager::getStateAsBinary (juce::MemoryBlock& destination)
{
    const juce::ScopedLock sl (stateLock);

    if (valueTreeState == nullptr)
        return;

    if (isMessageThreadOrNone())
    {
        writeHiddenParameters (valueTreeState->state);
        writeLfoAssignments (valueTreeState->state);
        writeLinkedAmounts (valueTreeState->state);
        // Copied last, so that the copy contains the children refreshed just above.
        appendTree (valueTreeState->copyState(), destination);
        return;
    }

    // Away from the message thread the live tree is left alone (the value-tree state updates it there); the
    // refreshed children go into the copy, which gives the same bytes.
    auto copy = valueTreeState->copyState();
    // From here on only the private copy changes, so no listener of the live tree is notified on
    // this thread.
    writeHiddenParameters (copy);
    writeLfoAssignments (copy);
    writeLinkedAmounts (copy);
    appendTree (copy, destination);
}

// Adds to the bytes already in destination rather than replacing them, since appendTree opens the
// block in append mode.
void ParameterManager::appendLiveState (juce::MemoryBlock& destination)
{
    getStateAsBinary (destination);
}

juce::var ParameterManager::getStateProperty (const juce::Identifier& name) const
{
    const juce::ScopedLock sl (stateLock);
    return valueTreeState != nullptr ? valueTreeState->state.getProperty (name) : juce::var();
}

void ParameterManager::setStateProperty (const juce::Identifier& name, const juce::var& value)
{
    const juce::ScopedLock sl (stateLock);

    // Before valueTreeState exists the value is dropped, and getStateProperty likewise answers
    // with a void var.
    if (valueTreeState != nullptr)
        valueTreeState->state.setProperty (name, value, nullptr);
}

//==================================================================================================================
void ParameterManager::prepareLoadedTree (juce::ValueTree& tree)
{
    // Collects the IDs the tree mentions, so that the second loop adds only those it lacks. With A
    // and B registered and only A in the tree, B gets a new child.
    std::set<juce::String> present;

    for (auto child : tree)
    {
        if (!child.hasType (paramType))
            continue;

        const auto id = child.getProperty (idProperty).toString();
        auto* parameter = getParameter (id);

        // A child with an unknown ID stays in the tree unchanged and is not counted as present.
        if (parameter == nullptr)
            continue;

        present.insert (id);

        // A missing value loads as the default; writing it in keeps it in the next save. A value that is not
        // a finite number loads as the default as well.
        const auto defaultValue = parameter->convertFrom0to1 (parameter->getDefaultValue());
        // NaN stands for a missing value, so the single finite test below covers both the missing
        // and the malformed case.
        const auto value = child.hasProperty (valueProperty) ? (double)child.getProperty (valueProperty)
                                                             : std::numeric_limits<double>::quiet_NaN();

        if (!std::isfinite (value) || std::abs (value) > (double)std::numeric_limits<float>::max())
            child.setProperty (valueProperty, (double)defaultValue, nullptr);
    }

    // A parameter the tree does not mention keeps its value.
    for (const auto& id : registeredIds)
    {
        if (present.count (id) != 0 || getParameter (id) == nullptr)
            continue;

        juce::ValueTree child (paramType);
        child.setProperty (idProperty, id, nullptr);
        // The live value has to be written in before replaceState runs, because JUCE loads a
        // parameter without a stored value at its default.
        child.setProperty (valueProperty, (double)getParameterValue (id), nullptr);
        tree.appendChild (child, nullptr);
    }
}

bool ParameterManager::replaceStateFromBinary (const void* data, int size)
{
    const juce::ScopedLock sl (stateLock);

    if (valueTreeState == nullptr || data == nullptr || size <= 0)
        return false;

    // The stream reads the caller's memory without copying it, so data must stay valid until the
    // tree has been decoded.
    juce::MemoryInputStream in (data, (size_t)size, false);
    auto tree = readValueTreeSafely (in);

    // Bytes that hold no well-formed tree never replace the live state.
    if (!tree.isValid())
        return false;

    // Raised only once the bytes have decoded, so a refused load leaves both counters alone. While
    // this one is ahead of replacementsFinished, say 3 against 2, a replacement is under way.
    replacementsStarted.fetch_add (1, std::memory_order_acq_rel);
    // Holds until the method returns, so the flag is still set when replacementsFinished goes up.
    const ScopedFlag replacing (replacingState);

    // Done while the tree is still detached, so the live state receives it complete in one swap.
    prepareLoadedTree (tree);
    valueTreeState->replaceState (tree);
    // Both reads look into the live state and therefore have to follow replaceState.
    readLfoAssignments();
    readLinkedAmounts();

    // Every change of the new state is queued by now.
    replacementsFinished.fetch_add (1, std::memory_order_acq_rel);
    return true;
}

bool ParameterManager::setStateFromBinary (const void* data, int size)
{
    const juce::ScopedLock sl (stateLock);

    {
        // The inner block confines restoringState to the replacement. The setParameterValue calls
        // further down run with the flag back at its earlier value, and a failed load resets it
        // too.
        const ScopedFlag restoring (restoringState);

        if (!replaceStateFromBinary (data, size))
            return false;
    }

    // The loaded tree may hold another number for records that opt out of restoring, so their
    // currentValue is set again.
    for (const auto& [id, record] : paramData)
        if (!record.restoredOnStateLoad)
            setParameterValue (id, record.currentValue.load());

    for (const auto& [id, record] : paramData)
    {
        if (record.hostParameter || !record.restoredOnStateLoad)
            continue;

        // Finds the record's value by ID. The first match wins if an ID occurs twice, and a record
        // without a child is left as it is.
        for (const auto& child : valueTreeState->state)
        {
            if (child.getProperty (idProperty).toString() == id)
            {
                setParameterValue (id, readFloat (child, valueProperty, record.defaultValue));
                break;
            }
        }
    }

    // Read again after the setParameterValue calls, so the assignments stored in the tree are
    // applied last.
    readLfoAssignments();
    return true;
}

bool ParameterManager::setStateFromStream (juce::InputStream* stream)
{
    if (stream == nullptr)
        return false;

    juce::MemoryBlock bytes;
    stream->readIntoMemoryBlock (bytes);

    // Guards the cast to int: a size above 2147483647 would not fit. An empty stream passes here
    // and is refused as size 0 in replaceStateFromBinary.
    if (bytes.getSize() > (size_t)std::numeric_limits<int>::max())
        return false;

    return setStateFromBinary (bytes.getData(), (int)bytes.getSize());
}

// JUCE's listener callback for a tree that now refers to other data. It is the reading side of
// writeHiddenParameters, taking the values back out of the hidden children.
void ParameterManager::valueTreeRedirected (juce::ValueTree& tree)
{
    for (const auto& child : tree)
    {
        if (!child.hasType (hiddenType))
            continue;

        // Only hidden records take their values from these children, and a name that is not registered is
        // passed over without ending the scan.
        const auto it = paramData.find (child.getProperty (hiddenNameProperty).toString());

        if (it == paramData.end() || it->second.hostParameter)
            continue;

        // An unusable stored number sets the record's default instead of being skipped.
        setParameterValue (it->first, readFloat (child, hiddenValueProperty, it->second.defaultValue));
    }
}
} // namespace quendrix
