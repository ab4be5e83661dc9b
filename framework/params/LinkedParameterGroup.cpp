/*
 * Keeps pairs of parameters in a fixed relation. When a parameter changes, updateLinkedParameters
 * finds the groups naming it and, by the group's mode, makes the partner equal (0), keeps the
 * difference (1), mirrors the movement (2) or holds a minimum gap (3). The difference, first minus
 * second, lives in the group's amount; setLinkedAmount copies it to the state tree on the message
 * thread, writeLinkedAmounts adds it on request and readLinkedAmounts brings it back. With domain
 * 1, values, amounts and gaps are normalised to 0..1; otherwise they are in plain units.
 */
#include "framework/params/ParameterManager.h"

#include <cmath>

namespace quendrix
{
namespace
{
juce::Identifier amountPropertyOf (const ParameterManager::LinkedParameterGroup& group)
{
    return juce::Identifier (group.switchID + "_delta");
}

// With no message manager there is no message thread to respect, so the calling thread counts as
// it.
bool isMessageThreadOrNone()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm == nullptr || mm->isThisTheMessageThread();
}
} // namespace

ParameterManager::LinkedParameterGroup::LinkedParameterGroup (juce::String first, juce::String second,
                                                              juce::String switchParameter, float gap)
    : firstID (std::move (first)), secondID (std::move (second)), switchID (std::move (switchParameter)),
      mode (3), domain (1), amount (0.0f), minimumGap (gap), updating (false)
{
}

void ParameterManager::registerLinkedGroup (LinkedParameterGroup group)
{
    jassert (valueTreeState == nullptr); // groups mark their parameters as meta parameters at registration
    linkedGroups.add (group);
}

// Without the isNotEmpty test an empty ID would match every group that has no switch.
bool ParameterManager::isLinked (const juce::String& parameterID) const
{
    for (const auto& group : linkedGroups)
        if (parameterID == group.firstID || parameterID == group.secondID ||
            (group.switchID.isNotEmpty() && parameterID == group.switchID))
            return true;

    return false;
}

float ParameterManager::readLinkedValue (const LinkedParameterGroup& group,
                                         const juce::String& parameterID) const
{
    return group.domain == 1 ? getNormalisedValue (parameterID) : getParameterValue (parameterID);
}

void ParameterManager::setLinkedValue (const LinkedParameterGroup& group, const juce::String& parameterID,
                                       float value)
{
    const auto& record = paramData.at (parameterID);

    if (group.domain != 1)
    {
        setParameterValue (parameterID, record.range.snapToLegalValue (value));
        return;
    }

    value = juce::jlimit (0.0f, 1.0f, value);

    if (record.hostParameter)
    {
        if (auto* parameter = getParameter (parameterID))
            parameter->setValueNotifyingHost (value);

        return;
    }

    // No host parameter announces a hidden value, so it is stored and parameterChanged called
    // directly. The store comes first, so a read during the call finds the new value.
    const auto plain = record.range.convertFrom0to1 (value);
    hiddenValues.at (parameterID).store (plain);
    parameterChanged (parameterID, plain);
}

void ParameterManager::updateLinkedParameters (const juce::String& changedID)
{
    for (auto& group : linkedGroups)
    {
        const bool isFirst = changedID == group.firstID;
        const bool isSecond = changedID == group.secondID;
        const bool isSwitch = group.switchID.isNotEmpty() && changedID == group.switchID;

        // A group that is updating is skipped: its own writes to the partner may come back here
        // and would otherwise bounce between the two.
        if ((!isFirst && !isSecond && !isSwitch) || group.updating)
            continue;

        // A group naming a parameter that was never registered does nothing rather than fail on the audio
        // thread.
        if (!isRegistered (group.firstID) || !isRegistered (group.secondID) ||
            (group.switchID.isNotEmpty() && !isRegistered (group.switchID)))
            continue;

        const bool active = group.switchID.isEmpty() || getParameterValue (group.switchID) > 0.5f;

        if (!active)
            continue;

        const auto& changedRecord = paramData.at (changedID);
        // Mode 2 measures its step from this value, so currentValue must still hold the value from
        // before the change.
        auto previous = changedRecord.currentValue.load();

        if (group.domain == 1)
            previous = changedRecord.range.convertTo0to1 (previous);

        const auto& partner = paramData.at (isFirst ? group.secondID : group.firstID);
        const auto a = readLinkedValue (group, group.firstID);
        const auto b = readLinkedValue (group, group.secondID);

        const juce::ScopedValueSetter<bool> updatingNow (group.updating, true);

        // Turning the switch on makes the second follow the first in mode 0. Modes 1 and 2 move
        // nothing and capture the present difference: 0.7 and 0.4 give 0.3. Mode 3 does nothing
        // until a parameter moves.
        if (isSwitch)
        {
            if (group.mode == 0)
                setLinkedValue (group, group.secondID, a);
            else if (group.mode == 1 || group.mode == 2)
                setLinkedAmount (group, a - b);
        }
        else if (isFirst)
        {
            switch (group.mode)
            {
            case 0:
                setLinkedValue (group, group.secondID, a);
                break;
            case 1:
                // The amount stays as it is even when the partner is clamped, so the offset
                // returns: with 0.3 in domain 1, a = 0.2 puts the second at 0 and a = 0.5 puts it
                // at 0.2.
                setLinkedValue (group, group.secondID, a - group.amount.load());
                break;
            case 2:
            {
                // A step of d moves the partner by -d, so the difference changes by 2d. From 0.5
                // and 0.3, moving the first to 0.6 gives an amount of 0.4 and a second of 0.2.
                const auto newAmount = group.amount.load() + 2.0f * (a - previous);
                setLinkedAmount (group, newAmount);
                setLinkedValue (group, group.secondID, a - newAmount);
                break;
            }
            case 3:
                // The partner is pushed ahead until it meets the end of its range, then the moved
                // parameter is held back. With gap 0.1 and b = 0.5 in domain 1, a = 0.45 sends b
                // to 0.55, while a = 0.95 ends as 0.9 with b at 1.
                if (a > b - group.minimumGap)
                {
                    const auto upper = group.domain == 1 ? 1.0f : partner.range.end;
                    auto newA = a;
                    auto newB = a + group.minimumGap;

                    if (a + group.minimumGap > upper)
                    {
                        newA = upper - group.minimumGap;
                        newB = upper;
                    }

                    if (newA != a)
                        setLinkedValue (group, group.firstID, newA);

                    if (newB != b)
                        setLinkedValue (group, group.secondID, newB);
                }
                break;
            default:
                break;
            }
        }
        else // the second parameter moved
        {
            switch (group.mode)
            {
            case 0:
                setLinkedValue (group, group.firstID, b);
                break;
            case 1:
                setLinkedValue (group, group.firstID, b + group.amount.load());
                break;
            case 2:
            {
                // The sign flips because raising the second shrinks the difference: from 0.5 and
                // 0.3, the second at 0.4 gives an amount of 0 and a first of 0.4.
                const auto newAmount = group.amount.load() - 2.0f * (b - previous);
                setLinkedAmount (group, newAmount);
                setLinkedValue (group, group.firstID, newAmount + b);
                break;
            }
            case 3:
                // The mirror case pushes the first down: with gap 0.1 and a = 0.3 in domain 1, b =
                // 0.05 ends as 0.1 and a as 0.
                if (b < a + group.minimumGap)
                {
                    const auto lower = group.domain == 1 ? 0.0f : partner.range.start;
                    auto newB = b;
                    auto newA = b - group.minimumGap;

                    if (b - group.minimumGap < lower)
                    {
                        newB = lower + group.minimumGap;
                        newA = lower;
                    }

                    if (newB != b)
                        setLinkedValue (group, group.secondID, newB);

                    if (newA != a)
                        setLinkedValue (group, group.firstID, newA);
                }
                break;
            default:
                break;
            }
        }
    }
}

void ParameterManager::setLinkedAmount (LinkedParameterGroup& group, float amount)
{
    // A NaN would otherwise carry over into later differences and the saved state.
    amount = std::isfinite (amount) ? amount : 0.0f;

    // The audio thread never edits the state tree: the amount goes in before the state is next written.
    if (valueTreeState != nullptr && !isAudioThread() && isMessageThreadOrNone())
    {
        const juce::ScopedLock sl (stateLock);
        valueTreeState->state.setProperty (amountPropertyOf (group), (double)amount, nullptr);
    }

    group.amount = amount;
    group.amountStored = true;
}

void ParameterManager::writeLinkedAmounts (juce::ValueTree& root)
{
    for (const auto& group : linkedGroups)
        if (group.amountStored.load())
            root.setProperty (amountPropertyOf (group), (double)group.amount.load(), nullptr);
}

void ParameterManager::readLinkedAmounts()
{
    const juce::ScopedLock sl (stateLock);

    if (valueTreeState == nullptr)
        return;

    const auto& root = valueTreeState->state;

    for (auto& group : linkedGroups)
    {
        const auto property = amountPropertyOf (group);
        const bool present = root.hasProperty (property);
        const auto amount = present ? (float)(double)root.getProperty (property) : 0.0f;

        // A missing property gives 0 and clears the flag, so an amount from the earlier state does
        // not survive a load.
        group.amount = std::isfinite (amount) ? amount : 0.0f;
        group.amountStored = present;
    }
}

float ParameterManager::constrainLinkedValue (const juce::String& parameterID, float plainValue) const
{
    const auto& record = paramData.at (parameterID);
    auto v = record.range.snapToLegalValue (plainValue);

    for (const auto& group : linkedGroups)
    {
        const bool isFirst = parameterID == group.firstID;
        const bool isSecond = parameterID == group.secondID;
        const bool isSwitch = group.switchID.isNotEmpty() && parameterID == group.switchID;

        if (!isFirst && !isSecond && !isSwitch)
            continue;

        // The first group that names the parameter decides; later ones are not looked at. Switches
        // and the modes other than 3 only get the snapped value.
        if (group.mode != 3 || isSwitch)
            return v;

        const bool normalised = group.domain == 1;

        if (normalised)
            v = record.range.convertTo0to1 (v);

        // Leaves room for the partner to keep the gap: on a linear range of 0 to 100 with a
        // normalised gap of 0.1, the first stops at 90 and the second at 10.
        if (isFirst)
            v = std::min (v, (normalised ? 1.0f : record.range.end) - group.minimumGap);
        else
            v = std::max (v, (normalised ? 0.0f : record.range.start) + group.minimumGap);

        return normalised ? record.range.convertFrom0to1 (v) : v;
    }

    return v;
}
} // namespace quendrix
