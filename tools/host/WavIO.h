/*
 * Declares reading a WAV file into a float buffer, kept together with its sample rate, and writing
 * such a buffer out.
 */
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

namespace tarvolen::host
{
struct Audio
{
    juce::AudioBuffer<float> buffer;
    double sampleRate = 48000.0;
};

std::optional<Audio> readWav (const juce::File& file, juce::String& error);
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
               juce::String& error);
} // namespace tarvolen::host
