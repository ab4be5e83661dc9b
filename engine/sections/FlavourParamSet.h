#pragma once

#include "framework/params/ParameterManager.h"

#include <array>
#include <functional>

/** The nine host parameters of the flavour section, "flavour_power" to "flavour_duck". The processor binds
    each record's change callback and appends copies of the records, in enumerator order, to its parameter
    list; the editor reads their IDs. */
class FlavourParamSet
{
public:
    using ParamData = quendrix::ParameterManager::ParamData;

    enum Parameter : int
    {
        power = 0,
        gain = 1,
        reverbTail = 2,
        detune = 3,
        delayRepeats = 4,
        delayRepeatsType = 5,
        delayBlend = 6,
        tilt = 7,
        duck = 8
    };

    static constexpr int numParameters = 9;

    FlavourParamSet();
    ~FlavourParamSet() = default;

    FlavourParamSet (const FlavourParamSet&) = delete;
    FlavourParamSet& operator= (const FlavourParamSet&) = delete;

    ParamData& getRecord (Parameter p) { return records[(size_t)p]; }
    const ParamData& getRecord (Parameter p) const { return records[(size_t)p]; }

    /** Moves the function into record p's change callback. */
    void setChangeCallback (Parameter p, std::function<void (float)> callback);

    /** The reverb-tail index of a text such as "2.5s" or "5": the leading number d gives d x 2 - 1,
        truncated, and 0 when that is negative or there is no number. */
    static int reverbTailTextToIndex (const juce::String& text);

private:
    std::array<ParamData, numParameters> records;
};
