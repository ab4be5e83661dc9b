/*
 * Loads a plug-in, finds and sets its parameters, and feeds it audio. A path is first widened to
 * its bundle, then offered to each registered format until one yields an instance, which the
 * caller owns. The free functions work on that instance: findParameter turns a key into a
 * parameter for setParameterFromText, and processInBlocks overwrites a buffer, such as one from
 * makeSignal, that measure can then read. They keep no state between calls.
 */
#include "host/PluginHost.h"

#include <cmath>

namespace tarvolen::host
{
// The manager takes ownership of the formats. Their order is the order in which load() tries them.
PluginHost::PluginHost()
{
    formats.addFormat (new juce::VST3PluginFormat());
    formats.addFormat (new juce::VSTPluginFormat());
}

// Climbs from the path towards the root, whose parent is itself, which ends the loop.
// "/p/A.vst3/Contents/x/A.so" gives "/p/A.vst3"; a module outside a bundle comes back unchanged.
juce::File PluginHost::bundleOf (const juce::File& path)
{
    for (auto f = path; f != f.getParentDirectory(); f = f.getParentDirectory())
        if (f.getFileExtension() == ".vst3")
            return f;
    return path;
}

// Pass error in empty: the general message at the end is set only if nothing is there yet. A
// format that fails leaves its message and the next one is tried.
std::unique_ptr<juce::AudioPluginInstance> PluginHost::load (const juce::File& path, double sampleRate,
                                                             int blockSize, juce::String& error)
{
    const auto target = bundleOf (path);
    if (!target.exists())
    {
        error = "no such file: " + target.getFullPathName();
        return {};
    }

    for (auto* format : formats.getFormats())
    {
        if (!format->fileMightContainThisPluginType (target.getFullPathName()))
            continue;

        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, target.getFullPathName());
        if (found.isEmpty())
            continue;

        juce::String message;
        // A file may describe several plug-ins; the first one is taken.
        auto instance = formats.createPluginInstance (*found[0], sampleRate, blockSize, message);
        if (instance != nullptr)
            return instance;
        error = message;
    }

    if (error.isEmpty())
        error = "no plug-in found in " + target.getFullPathName();
    return {};
}

// Goes from the strictest match to the loosest, so a parameter whose ID or name is "3" is found
// before the one at index 3. Null when nothing matches.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& key)
{
    const auto& params = plugin.getParameters();

    // The VST3 wrapper publishes each parameter under a hash of its textual ID.
    const auto hashed = juce::String ((juce::uint32)key.hashCode() & 0x7fffffffu);

    for (auto* p : params)
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (hosted->getParameterID() == key || hosted->getParameterID() == hashed)
                return p;

    // By name, ignoring case, spaces and underscores: "host_bypass" finds "Host Bypass" (VST 2.4 has no IDs).
    auto squash = [] (const juce::String& s) { return s.removeCharacters (" _").toLowerCase(); };
    for (auto* p : params)
        if (squash (p->getName (256)) == squash (key))
            return p;

    // containsOnly is true for an empty string, hence the second test. Signs and letters rule a
    // key out as an index.
    if (key.containsOnly ("0123456789") && key.isNotEmpty())
        if (auto index = key.getIntValue(); index >= 0 && index < params.size())
            return params[index];

    return nullptr;
}

bool setParameterFromText (juce::AudioProcessorParameter& parameter, const juce::String& text)
{
    float normalised = 0.0f;
    if (text.startsWithChar ('@'))
        normalised = text.substring (1).getFloatValue();
    else
        normalised = parameter.getValueForText (text);

    // Must come before the clamp, which NaN would pass through because its comparisons are all
    // false.
    if (!std::isfinite (normalised))
        return false;

    // "@1.5" ends up as 1.
    normalised = juce::jlimit (0.0f, 1.0f, normalised);
    // The gesture brackets the change, as when a user moves a control.
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
    return true;
}

void processInBlocks (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& audio, int blockSize)
{
    juce::MidiBuffer midi;
    const int channels = audio.getNumChannels();
    const int total = audio.getNumSamples();

    // blockSize must be positive. 1000 samples in blocks of 512 run as 512 and then 488.
    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min (blockSize, total - start);
        float* pointers[32];
        for (int ch = 0; ch < channels && ch < 32; ++ch)
            pointers[ch] = audio.getWritePointer (ch, start);
        // This buffer refers to audio's own memory, so the plug-in's output replaces the input
        // without a copy.
        juce::AudioBuffer<float> block (pointers, std::min (channels, 32), n);
        plugin.processBlock (block, midi);
    }
}

std::optional<juce::AudioBuffer<float>> makeSignal (const juce::String& spec, int numChannels,
                                                    double sampleRate, double seconds)
{
    const int length = (int)std::lround (seconds * sampleRate);
    juce::AudioBuffer<float> audio (numChannels, length);
    audio.clear();

    const auto name = spec.upToFirstOccurrenceOf (":", false, false).trim().toLowerCase();
    const double freq =
        spec.containsChar (':') ? spec.fromFirstOccurrenceOf (":", false, false).getDoubleValue() : 1000.0;
    // The fixed seed makes the noise the same on every run.
    juce::Random random (1234);

    for (int i = 0; i < length; ++i)
    {
        // Position within the cycle, from 0 to below 1, computed from i so that rounding errors do
        // not add up. At 1000 Hz and 48000 Hz a cycle is 48 samples, and sample 12 has phase 0.25,
        // the sine's peak.
        const double phase = std::fmod ((double)i * freq / sampleRate, 1.0);
        float v = 0.0f;
        if (name == "sine")
            v = 0.5f * (float)std::sin (2.0 * juce::MathConstants<double>::pi * phase);
        else if (name == "square")
            v = phase < 0.5 ? 0.5f : -0.5f;
        else if (name == "noise")
            v = 0.5f * (random.nextFloat() * 2.0f - 1.0f);
        else if (name == "impulse")
            v = i == 0 ? 1.0f : 0.0f;
        else if (name != "silence")
            return std::nullopt;

        for (int ch = 0; ch < numChannels; ++ch)
            audio.setSample (ch, i, v);
    }
    return audio;
}

// An empty buffer or a channel past the last one gives zeros.
ChannelFigures measure (const juce::AudioBuffer<float>& audio, int channel)
{
    ChannelFigures figures;
    if (channel >= audio.getNumChannels() || audio.getNumSamples() == 0)
        return figures;
    figures.peak = audio.getMagnitude (channel, 0, audio.getNumSamples());
    figures.rms = audio.getRMSLevel (channel, 0, audio.getNumSamples());
    return figures;
}
} // namespace tarvolen::host
