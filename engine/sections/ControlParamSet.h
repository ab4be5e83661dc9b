#pragma once

#include "framework/params/ParameterManager.h"

#include <array>
#include <functional>

/** The nine host parameters of the control section: IDs, names, kinds, ranges, defaults, unit labels,
    choice texts and value texts. The processor binds each record's change callback and appends copies of
    the records, in enumerator order, to its parameter list. The records must outlive their copies. */
class ControlParamSet
{
public:
    using ParamData = quendrix::ParameterManager::ParamData;

    enum Parameter : int
    {
        power = 0,
        gain = 1,
        loCut = 2,
        hiCut = 3,
        drive = 4,
        driveType = 5,
        mix = 6,
        chop = 7,
        release = 8
    };

    static constexpr int numParameters = 9;

    ControlParamSet();
    ~ControlParamSet();

    ControlParamSet (const ControlParamSet&) = delete;
    ControlParamSet& operator= (const ControlParamSet&) = delete;

    ParamData& getRecord (Parameter parameter);
    const ParamData& getRecord (Parameter parameter) const;

    void setChangeCallback (Parameter parameter, std::function<void (float)> callback);

private:
    std::array<ParamData, numParameters> records;
};
