#pragma once

#include "framework/params/ParameterManager.h"

#include <array>
#include <functional>

/** The seven host parameters of the thicken section, "thicken_power" to "thicken_solo". The processor binds
    each record's change callback and appends copies of the records, in enumerator order, to its parameter
    list; the editor reads their IDs. */
class ThickenParamSet
{
public:
    using ParamData = quendrix::ParameterManager::ParamData;

    enum Parameter : int
    {
        power = 0,
        gain = 1,
        spread = 2,
        diffuse = 3,
        tone = 4,
        width = 5,
        solo = 6
    };

    static constexpr int numParameters = 7;

    ThickenParamSet();
    ~ThickenParamSet() = default;

    ThickenParamSet (const ThickenParamSet&) = delete;
    ThickenParamSet& operator= (const ThickenParamSet&) = delete;

    ParamData& getRecord (Parameter p) { return records[(size_t)p]; }
    const ParamData& getRecord (Parameter p) const { return records[(size_t)p]; }

    /** Moves the function into record p's change callback. */
    void setChangeCallback (Parameter p, std::function<void (float)> callback);

private:
    std::array<ParamData, numParameters> records;
};
