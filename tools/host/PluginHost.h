#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

namespace tarvolen::host
{
/** Loads a VST3 bundle or a VST 2.4 module through JUCE's hosting classes, as a host would. */
class PluginHost
{
public:
    PluginHost();

    /** Loads the plug-in at the path (a .vst3 bundle, a module inside one, or a VST 2.4 .so). Returns null
       and sets error when it cannot. */
    std::unique_ptr<juce::AudioPluginInstance> load (const juce::File& path, double sampleRate, int blockSize,
                                                     juce::String& error);

    /** The .vst3 bundle folder that contains a module path, or the path itself. */
    static juce::File bundleOf (const juce::File& path);

private:
    juce::AudioPluginFormatManager formats;
};

/** Finds a hosted parameter by its ID as the plug-in names it, by its hosted ID, by name (ignoring case) or
   by index. */
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& key);

/** Sets a parameter from a text as a host would when the user types it; "@0.25" sets a normalised value. */
bool setParameterFromText (juce::AudioProcessorParameter& parameter, const juce::String& text);

/** Runs the whole input through the plug-in in blocks of blockSize (the last one shorter), in place. */
void processInBlocks (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& audio, int blockSize);

/** Test signals: "sine:FREQ", "noise", "impulse", "square:FREQ", "silence". Returns nothing for an unknown
 * name. */
std::optional<juce::AudioBuffer<float>> makeSignal (const juce::String& spec, int numChannels,
                                                    double sampleRate, double seconds);

struct ChannelFigures
{
    float peak = 0.0f;
    float rms = 0.0f;
};

ChannelFigures measure (const juce::AudioBuffer<float>& audio, int channel);
} // namespace tarvolen::host
