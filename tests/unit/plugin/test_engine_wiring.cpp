/*
 * Renders noise through whole processors and compares outputs to show that parameters reach the
 * sound, then checks the meter and gain reduction readouts after a loud run. The first two tests
 * share one method: a reference render, then one render per table row with a single value changed,
 * judged by the RMS difference between the two. Each render builds a new processor and repeats the
 * same noise, so only the settings differ.
 */
#include "plugin/QuendrixAudioProcessor.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
/** Renders 0.5 s of deterministic noise through a fresh processor with the given plain values set. */
juce::AudioBuffer<float> render (const std::vector<std::pair<const char*, float>>& settings,
                                 double rate = 48000.0)
{
    quendrix::QuendrixAudioProcessor processor;
    auto& manager = *processor.getParameterManager();
    // Applied in list order, so a later entry for an id replaces an earlier one. The section test
    // relies on this when it appends a value for an id that is already in its list.
    for (const auto& [id, value] : settings)
        manager.setParameterValue (id, value);

    const int block = 256;
    processor.prepareToPlay (rate, block);
    juce::AudioBuffer<float> out (2, (int)(rate / 2));
    // The fixed seed gives every render the same input; without it, the noise alone would make two
    // renders differ.
    juce::Random random (99);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
            out.setSample (ch, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));

    juce::MidiBuffer midi;
    for (int start = 0; start < out.getNumSamples(); start += block)
    {
        // The last block may be short: at 48 kHz there are 24000 samples, which is 93 blocks of
        // 256 and one of 192.
        const int n = std::min (block, out.getNumSamples() - start);
        float* pointers[] = {out.getWritePointer (0, start), out.getWritePointer (1, start)};
        // The view refers to the memory of out, so processing replaces the noise with the result
        // in place and nothing has to be copied back.
        juce::AudioBuffer<float> view (pointers, 2, n);
        processor.processBlock (view, midi);
    }
    return out;
}

// Both buffers need two channels and b at least the length of a, which sets the range for both.
double rmsDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    double sum = 0.0;
    const int start = a.getNumSamples() / 2; // past every ramp
    for (int ch = 0; ch < 2; ++ch)
        for (int i = start; i < a.getNumSamples(); ++i)
        {
            const double d = a.getSample (ch, i) - b.getSample (ch, i);
            sum += d * d;
        }
    // The mean runs over both channels: for 24000 samples, 2 * 12000 squares.
    return std::sqrt (sum / (2.0 * (a.getNumSamples() - start)));
}
} // namespace

TEST (EngineWiring, EveryParameterActsOnTheSound)
{
    const auto reference = render ({});

    struct Case
    {
        const char* id;
        float value;
    };
    // A row proves something only if its value differs from the one the reference rendered with.
    const Case cases[] = {
        {"input_gain", 6.0f},      {"output_gain", -6.0f},       {"mix", 50.0f},
        {"power", 0.0f},           {"host_bypass", 1.0f},        {"control_power", 0.0f},
        {"control_gain", 12.0f},   {"control_locut", 2000.0f},   {"control_hicut", 1000.0f},
        {"control_drive", 100.0f}, {"control_drive_type", 0.0f}, {"control_mix", 100.0f},
        {"control_chop", 0.0f},    {"control_release", 500.0f},
    };
    for (const auto& c : cases)
    {
        const auto changed = render ({{c.id, c.value}});
        EXPECT_GT (rmsDifference (reference, changed), 1e-3) << c.id << " = " << c.value;
    }
}

TEST (EngineWiring, EverySectionParameterActsWhileItsSectionIsOn)
{
    // Blend and detune start at 50 so that their own rows, which go to 0 and 100, still move them.
    const std::vector<std::pair<const char*, float>> sectionsOn = {{"thicken_power", 1.0f},
                                                                   {"flavour_power", 1.0f},
                                                                   {"flavour_delay_blend", 50.0f},
                                                                   {"flavour_detune", 50.0f}};
    const auto reference = render (sectionsOn);

    struct Case
    {
        const char* id;
        float value;
    };
    const Case cases[] = {
        {"thicken_gain", 6.0f},
        {"thicken_spread", 100.0f},
        {"thicken_diffuse", 100.0f},
        {"thicken_tone", 100.0f},
        {"thicken_width", 0.0f},
        {"thicken_solo", 1.0f},
        {"flavour_gain", 6.0f},
        {"flavour_reverb_tail", 0.0f},
        {"flavour_detune", 100.0f},
        {"flavour_delay_repeats", 90.0f},
        {"flavour_delay_repeats_type", 2.0f},
        {"flavour_delay_blend", 0.0f},
        {"flavour_tilt", 100.0f},
        {"flavour_duck", 100.0f},
    };
    for (const auto& c : cases)
    {
        auto settings = sectionsOn;
        settings.push_back ({c.id, c.value});
        const auto changed = render (settings);
        EXPECT_GT (rmsDifference (reference, changed), 1e-4) << c.id << " = " << c.value;
    }
}

TEST (EngineWiring, ReadoutsReportEverySectionAndBothGainReductions)
{
    quendrix::QuendrixAudioProcessor processor;
    auto& manager = *processor.getParameterManager();
    manager.setParameterValue ("thicken_power", 1.0f);
    manager.setParameterValue ("flavour_power", 1.0f);
    manager.setParameterValue ("control_chop", 100.0f);
    manager.setParameterValue ("flavour_duck", 100.0f);
    manager.setParameterValue ("flavour_detune", 100.0f);

    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    juce::Random random (4);
    for (int block = 0; block < 50; ++block)
    {
        // Refilled for every block, because processBlock leaves its output in the buffer.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, 0.8f * (random.nextFloat() * 2.0f - 1.0f));
        processor.processBlock (buffer, midi);
    }

    for (int index = 0; index < 8; ++index)
        EXPECT_GT (processor.getMeterLevel (index), 0.01f) << "meter " << index;

    // 8 and 9 read the output again (channel 0 and 1); anything else reads nothing.
    EXPECT_EQ (processor.getMeterLevel (8), processor.getMeterLevel (6));
    // No block runs between the two reads, so exact equality can be asked for.
    EXPECT_EQ (processor.getMeterLevel (9), processor.getMeterLevel (7));
    // Small negatives matter because integer division rounds towards zero: -1 / 2 is 0, so a
    // lookup that halved the index would mistake -1 for the first pair.
    for (const int index :
         {-1, -2, -7, 10, 11, 1000, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()})
        EXPECT_EQ (processor.getMeterLevel (index), 0.0f) << "meter " << index;
    EXPECT_LT (processor.getGainReduction (0), -1.0f); // reductions read in dB below 0
    EXPECT_LT (processor.getGainReduction (1), -1.0f);
    EXPECT_EQ (processor.getGainReduction (2), 0.0f);
    EXPECT_EQ (processor.getEffect().getLevel (1, 2), 0.0f);
    EXPECT_EQ (processor.getEffect().getLevel (5, 0), 0.0f);
}
