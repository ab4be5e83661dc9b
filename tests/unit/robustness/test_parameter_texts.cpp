// What a host shows for a parameter and what it reads back when the user types that text in must agree: the
// text of the value read from a shown text is the shown text again. Found by the parameter-text fuzz target.

#include "plugin/QuendrixAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            if (withId->getParameterID() == id)
                return parameter;

    return nullptr;
}
} // namespace

TEST (ParameterTexts, EveryShownTextReadsBackAsAValueShowingTheSameText)
{
    quendrix::QuendrixAudioProcessor processor;

    for (auto* parameter : processor.getParameters())
    {
        for (int step = 0; step <= 200; ++step)
        {
            const auto shown = parameter->getText ((float)step / 200.0f, 1024);
            const auto readBack = parameter->getValueForText (shown);
            ASSERT_TRUE (readBack >= 0.0f && readBack <= 1.0f) << parameter->getName (64) << " " << shown;
            EXPECT_EQ (parameter->getText (readBack, 1024), shown)
                << parameter->getName (64) << " at position " << step / 200.0;
        }
    }
}

TEST (ParameterTexts, EveryWholeHertzTypedIntoTheCutsShowsAsTyped)
{
    // Below 1 kHz the cuts show whole hertz; the value stored for a typed whole number comes back from its
    // normalised position a hair below it (100 as 99.99999), which must not show as the hertz below.
    quendrix::QuendrixAudioProcessor processor;

    for (const char* id : {"control_locut", "control_hicut"})
    {
        auto* parameter = findParameter (processor, id);
        ASSERT_NE (parameter, nullptr) << id;
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);

        for (int hz = 20; hz < 1000; ++hz)
        {
            const auto typed = juce::String (hz) + "hz";
            const auto value = parameter->getValueForText (typed);

            // Positions the cut never takes snap to its nearest legal one, which shows a different number.
            if (std::abs (ranged->convertFrom0to1 (value) - (float)hz) > 0.5f)
                continue;

            EXPECT_EQ (parameter->getText (value, 1024), typed) << id;
        }

        // 1000 comes back as 999.9999 too, which is still a kilohertz text.
        EXPECT_EQ (parameter->getText (parameter->getValueForText ("1.0khz"), 1024), "1.0khz") << id;
    }
}
