/*
 * Fills one record per control parameter with its name, ID, default, range and text conversion.
 * The constructor does this through small helpers that share a common base, then overrides what is
 * special to a parameter, such as the text format or the skew. Afterwards getRecord gives access
 * to the records, and setChangeCallback attaches the code that reacts to a value.
 */
#include "engine/sections/ControlParamSet.h"

#include <cmath>

namespace
{
using ParamData = ControlParamSet::ParamData;

/** "+1.5db" above 0, "0.0db" and "-3.0db" otherwise. */
std::function<juce::String (float, int)> signedOneDecimal (juce::String label)
{
    // The label is captured by value, since the returned function outlives this call.
    return [label] (float value, int) { return (value > 0.0f ? "+" : "") + juce::String (value, 1) + label; };
}

/** "1.5khz" from 1000 Hz up, whole hertz ("999hz") below. */
std::function<juce::String (float, int)> hertz()
{
    return [] (float value, int)
    {
        // A value typed as a whole number comes back from the parameter's normalised position a hair below
        // itself (100 as 99.99999, 1000 as 999.9999); a margin far below a hertz keeps it showing as typed.
        const float shown = value + 0.005f;
        // With the margin, 999.9999 reads "1.0khz", while 999.6 still reads "999hz". Rounding
        // instead of truncating below would show that one as "1000hz".
        if (shown >= 1000.0f)
            return juce::String (value / 1000.0f, 1) + "khz";
        return juce::String ((long long)shown) + "hz"; // truncated toward zero
    };
}

/** The nearest whole number (halves away from zero) and the unit label: "50%", "30ms". */
std::function<juce::String (float, int)> wholeNumber (juce::String label)
{
    // Rounding also absorbs small conversion errors: 49.99999 shows as "50%", where truncation
    // would give 49.
    return [label] (float value, int) { return juce::String ((long long)std::llround (value)) + label; };
}

// Both prefixes are added here, so callers pass only the distinct part: "drive_type" becomes
// "control_drive_type".
void define (ParamData& r, ParamData::Kind kind, const char* namePart, const char* idPart, float defaultValue)
{
    r.kind = kind;
    r.name = juce::String ("Control ") + namePart;
    r.parameterID = juce::String ("control_") + idPart;
    r.defaultValue = defaultValue;
}

void defineChoice (ParamData& r, const char* namePart, const char* idPart, juce::StringArray choices,
                   float defaultIndex)
{
    define (r, ParamData::choiceParam, namePart, idPart, defaultIndex);
    r.choices = std::move (choices);
    // The value is the choice's index, so three choices span 0 to 2. The count comes from the
    // record because the argument has been moved from, and at least two choices are needed for a
    // range that is not empty.
    r.range = juce::NormalisableRange<float> (0.0f, (float)(r.choices.size() - 1), 0.0f, 1.0f);
}

void defineLinear (ParamData& r, const char* namePart, const char* idPart, float start, float end,
                   float interval, float defaultValue, const char* label)
{
    define (r, ParamData::floatParam, namePart, idPart, defaultValue);
    r.range = juce::NormalisableRange<float> (start, end, interval, 1.0f);
    r.label = label;
}

void defineFrequency (ParamData& r, const char* namePart, const char* idPart, float lowestPosition,
                      float highestPosition, float defaultValue)
{
    define (r, ParamData::floatParam, namePart, idPart, defaultValue);
    r.range = ParamData::generateFrequencyRange (20.0f, 20000.0f, lowestPosition, highestPosition);
    r.floatToText = hertz();
    // The value texts carry "khz": read them back as kilohertz.
    r.textToFloat = ParamData::frequencyTextToFloat (defaultValue);
}
} // namespace

ControlParamSet::ControlParamSet()
{
    defineChoice (records[power], "Power", "power", {"Off", "On"}, 1.0f);

    defineLinear (records[gain], "Gain", "gain", -24.0f, 24.0f, 0.1f, 0.0f, "db");
    // Has to follow defineLinear, which sets the label that the text function copies.
    records[gain].floatToText = signedOneDecimal (records[gain].label);

    // Both cuts default to the open end of their range, the lo cut at 20 Hz and the hi cut at
    // 20000 Hz.
    defineFrequency (records[loCut], "LoCut", "locut", 0.0f, 0.9f, 20.0f);
    defineFrequency (records[hiCut], "HiCut", "hicut", 0.1f, 1.0f, 20000.0f);

    defineLinear (records[drive], "Drive", "drive", 0.0f, 100.0f, 1.0f, 50.0f, "%");
    records[drive].floatToText = wholeNumber (records[drive].label);

    defineChoice (records[driveType], "Drive Type", "drive_type", {"Mode1", "Mode2", "Mode3"}, 1.0f);

    defineLinear (records[mix], "Mix", "mix", 0.0f, 100.0f, 1.0f, 25.0f, "%");
    records[mix].floatToText = wholeNumber (records[mix].label);

    defineLinear (records[chop], "Chop", "chop", 0.0f, 100.0f, 1.0f, 75.0f, "%");
    records[chop].floatToText = wholeNumber (records[chop].label);

    defineLinear (records[release], "Release", "release", 5.0f, 500.0f, 1.0f, 30.0f, "ms");
    // Must come after defineLinear, which assigns a whole new range with a skew of 1; unskewed,
    // mid travel would be 252.5 ms.
    records[release].range.setSkewForCentre (100.0f); // 100 ms at mid travel
    records[release].floatToText = wholeNumber (records[release].label);
}

ControlParamSet::~ControlParamSet() = default;

ControlParamSet::ParamData& ControlParamSet::getRecord (Parameter parameter)
{
    // A value outside the enum is held at the first or last record, so the reference is valid for
    // any argument; -1 gives record 0.
    return records[(size_t)juce::jlimit (0, numParameters - 1, (int)parameter)];
}

const ControlParamSet::ParamData& ControlParamSet::getRecord (Parameter parameter) const
{
    return records[(size_t)juce::jlimit (0, numParameters - 1, (int)parameter)];
}

void ControlParamSet::setChangeCallback (Parameter parameter, std::function<void (float)> callback)
{
    // Replaces any earlier callback of that parameter. The record keeps the function, so whatever
    // it captures by reference must live as long as it can be called.
    getRecord (parameter).onChange = std::move (callback);
}
