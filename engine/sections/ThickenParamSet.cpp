/*
 * Describes the thicken section's host parameters by filling one record for each in the
 * constructor. The helper fill writes the fields that they share, fillPercent adds the
 * whole-number text, and the constructor then sets what only some kinds need, such as choices or a
 * switch text. Change callbacks are bound separately through setChangeCallback.
 */
#include "engine/sections/ThickenParamSet.h"

#include <cmath>

namespace
{
using ParamData = quendrix::ParameterManager::ParamData;

/** "+2.5db", "0.0db", "-3.0db": one decimal, a plus sign above 0, the unit label appended. */
std::function<juce::String (float, int)> signedOneDecimalText (const juce::String& label)
{
    // The lambda holds its own copy of the label, so the text function does not depend on the
    // record it was built from.
    return [label] (float value, int)
    { return (value > 0.0f ? "+" : "") + juce::String (value, 1, false) + label; };
}

/** "35%": the nearest whole number (halves away from zero), the unit label appended. */
std::function<juce::String (float, int)> wholeNumberText (const juce::String& label)
{
    return [label] (float value, int) { return juce::String ((long long)std::llround (value)) + label; };
}

// The prefixes are added here, so callers pass only the bare part: "gain" becomes the ID
// "thicken_gain".
void fill (ParamData& r, ParamData::Kind kind, const char* name, const char* id, const char* label,
           juce::NormalisableRange<float> range, float defaultValue)
{
    r.kind = kind;
    r.name = juce::String ("Thicken ") + name;
    r.parameterID = juce::String ("thicken_") + id;
    r.label = label;
    r.range = range;
    r.defaultValue = defaultValue;
}

void fillPercent (ParamData& r, const char* name, const char* id, float defaultValue)
{
    fill (r, ParamData::floatParam, name, id, "%", {0.0f, 100.0f, 1.0f, 1.0f}, defaultValue);
    // Reads r.label, so it has to come after fill has stored the "%".
    r.floatToText = wholeNumberText (r.label);
}
} // namespace

ThickenParamSet::ThickenParamSet()
{
    auto& powerRecord = records[power];
    fill (powerRecord, ParamData::choiceParam, "Power", "power", "", {0.0f, 1.0f, 0.0f, 1.0f}, 1.0f);
    // The order carries meaning: the default value 1 stands for "On", the second entry.
    powerRecord.choices = {"Off", "On"};

    auto& gainRecord = records[gain];
    fill (gainRecord, ParamData::floatParam, "Gain", "gain", "db", {-24.0f, 24.0f, 0.1f, 1.0f}, 0.0f);
    gainRecord.floatToText = signedOneDecimalText (gainRecord.label);

    fillPercent (records[spread], "Spread", "spread", 50.0f);
    fillPercent (records[diffuse], "Diffuse", "diffuse", 25.0f);
    fillPercent (records[tone], "Tone", "tone", 50.0f);
    fillPercent (records[width], "Width", "width", 100.0f);

    auto& soloRecord = records[solo];
    fill (soloRecord, ParamData::boolParam, "Solo", "solo", "", {0.0f, 1.0f, 0.0f, 1.0f}, 0.0f);
    soloRecord.boolToText = [] (bool on, int)
    { return juce::String (on ? "Thicken Solo On" : "Thicken Solo Off"); };
}

void ThickenParamSet::setChangeCallback (Parameter p, std::function<void (float)> callback)
{
    records[(size_t)p].onChange = std::move (callback);
}
