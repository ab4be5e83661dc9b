// Text typed into a host's parameter field, for every parameter: the value read from any text is a finite
// normalised value within 0 to 1, the text shown for a value reads back as a value that shows the same text,
// and the parameter then holds a plain value within its range.

#include "FuzzSupport.h"

#include "plugin/QuendrixAudioProcessor.h"

#include <cmath>
#include <cstring>

namespace
{
struct Rig
{
    std::unique_ptr<juce::AudioProcessor> processor = fuzzsupport::createProcessor();
    quendrix::ParameterManager* parameters =
        dynamic_cast<quendrix::QuendrixAudioProcessor&> (*processor).getParameterManager();
};

Rig* rig = nullptr;

/** The bytes as a host's text: UTF-8 when they are valid UTF-8, otherwise one character per byte (as an
    8-bit host string would arrive). A zero byte ends the text, as it does in a C string. */
juce::String textOf (const std::uint8_t* data, std::size_t size)
{
    const auto* chars = reinterpret_cast<const char*> (data);
    const auto length = (int)strnlen (chars, size);

    if (juce::CharPointer_UTF8::isValidString (chars, length))
        return juce::String::fromUTF8 (chars, length);

    juce::String text;
    text.preallocateBytes ((size_t)length * 2);

    for (int i = 0; i < length; ++i)
        text += juce::String::charToString ((juce::juce_wchar)data[i]);

    return text;
}

void checkValue (juce::AudioProcessorParameter& parameter, float value, const char* what)
{
    FUZZ_CHECK (std::isfinite (value) && value >= 0.0f && value <= 1.0f, "%s of %s gave %g", what,
                parameter.getName (64).toRawUTF8(), (double)value);
}

/** The text shown for a value, read back and shown again, is the same text. */
void checkTextRoundTrip (juce::AudioProcessorParameter& parameter, float value)
{
    const auto shown = parameter.getText (value, 1024);
    const auto readBack = parameter.getValueForText (shown);
    checkValue (parameter, readBack, "reading back a shown text");
    const auto shownAgain = parameter.getText (readBack, 1024);
    FUZZ_CHECK (shown == shownAgain, "%s shows \"%s\" for %g, which reads back as %g shown as \"%s\"",
                parameter.getName (64).toRawUTF8(), shown.toRawUTF8(), (double)value, (double)readBack,
                shownAgain.toRawUTF8());
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialiseOnce();
    rig = new Rig();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > 4096)
        return 0;

    // The first four bytes, when there are that many, also give a normalised value to show.
    float shownValue = 0.5f;

    if (size >= 4)
    {
        std::uint32_t bits;
        std::memcpy (&bits, data, sizeof (bits));
        shownValue = (float)(bits % 1000001u) / 1000000.0f;
    }

    const auto text = textOf (data, size);

    for (auto* parameter : rig->processor->getParameters())
    {
        const auto value = parameter->getValueForText (text);
        checkValue (*parameter, value, "the text");
        checkTextRoundTrip (*parameter, value);
        checkTextRoundTrip (*parameter, shownValue);

        // Short host fields: whatever the limit, no crash.
        for (const int limit : {0, 1, 8})
            juce::ignoreUnused (parameter->getText (value, limit));

        // The value reaches the parameter manager as a plain value within the parameter's range.
        parameter->setValueNotifyingHost (value);

        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
        {
            const auto& record = rig->parameters->getParamData (withId->getParameterID());
            const auto plain = rig->parameters->getParameterValue (withId->getParameterID());
            FUZZ_CHECK (std::isfinite (plain) && plain >= record.range.start && plain <= record.range.end,
                        "%s holds the plain value %g outside %g..%g", withId->getParameterID().toRawUTF8(),
                        (double)plain, (double)record.range.start, (double)record.range.end);
        }
    }

    return 0;
}
