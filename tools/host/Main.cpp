// tarvolen-host: loads the plug-in through JUCE's hosting classes and drives it as a host would.

#include "host/EditorWindow.h"
#include "host/PluginHost.h"
#include "host/WavIO.h"

#include <juce_events/juce_events.h>

#include <iostream>

using namespace tarvolen::host;

namespace
{
// Returns the exit code so that a caller can write return usage(). 2 stands for a command line
// that cannot be used, while the commands return 1 when the work itself fails.
int usage()
{
    std::cerr
        << "usage:\n"
           "  tarvolen-host info   PLUGIN\n"
           "  tarvolen-host params PLUGIN\n"
           "  tarvolen-host render PLUGIN (--in FILE.wav | --signal "
           "sine:1000|square:F|noise|impulse|silence)\n"
           "                       --out FILE.wav [--seconds S] [--rate HZ] [--block N] [--channels 1|2]\n"
           "                       [--state FILE] [--set ID=VALUE ...]\n"
           "  tarvolen-host state  PLUGIN (--save FILE | --restore FILE [--save FILE]) [--set ID=VALUE ...]\n"
           "  tarvolen-host screenshot PLUGIN --out FILE.png [--scale S] [--timeout SECONDS] [--state FILE]\n"
           "                       [--set ID=VALUE ...]\n"
           "PLUGIN is a .vst3 bundle or a VST 2.4 .so module. VALUE is a text as typed into the host\n"
           "(\"-6\", \"50\", \"On\") or @N for a normalised value. screenshot opens the editor under the X\n"
           "display (run it under Xvfb: xvfb-run -a tarvolen-host screenshot ...), resized by the host to\n"
           "S times its own size, and writes what the display shows of it.\n";
    return 2;
}

// Gives the word after the first occurrence of name. The bounds check covers a flag that ends the
// command line: with "--out" as the last word there is no value, and the fallback is returned,
// just as when the flag is absent.
juce::String option (const juce::StringArray& args, const juce::String& name,
                     const juce::String& fallback = {})
{
    const int i = args.indexOf (name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
}

// Walks the arguments itself instead of calling option(), which would find only the first --set.
// Settings are applied from left to right, so a later one for the same parameter wins. The first
// failure stops the walk, and the settings before it stay applied.
bool applySettings (juce::AudioPluginInstance& plugin, const juce::StringArray& args)
{
    for (int i = 0; i + 1 < args.size(); ++i)
    {
        if (args[i] != "--set")
            continue;
        const auto setting = args[i + 1];
        // Splitting at the first "=" lets the value contain further ones: "a=b=c" gives the key
        // "a" and the value "b=c".
        const auto key = setting.upToFirstOccurrenceOf ("=", false, false);
        const auto value = setting.fromFirstOccurrenceOf ("=", false, false);
        auto* parameter = findParameter (plugin, key);
        if (parameter == nullptr || !setParameterFromText (*parameter, value))
        {
            std::cerr << "cannot set " << setting << "\n";
            return false;
        }
    }
    return true;
}

// One input bus and one output bus of the same width. info() uses the layout to ask whether mono
// is supported, render() to switch the plug-in to the width of its audio.
juce::AudioProcessor::BusesLayout layoutFor (int channels)
{
    juce::AudioProcessor::BusesLayout layout;
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    return layout;
}

// Reports the plug-in as it stands after loading: nothing here calls prepareToPlay, and the mono
// line only asks about the layout without changing it.
int info (juce::AudioPluginInstance& plugin)
{
    const auto description = plugin.getPluginDescription();
    std::cout << "name: " << plugin.getName() << "\n"
              << "vendor: " << description.manufacturerName << "\n"
              << "version: " << description.version << "\n"
              << "format: " << description.pluginFormatName << "\n"
              << "category: " << description.category << "\n"
              << "inputs: " << plugin.getTotalNumInputChannels() << "\n"
              << "outputs: " << plugin.getTotalNumOutputChannels() << "\n"
              << "mono: " << (plugin.checkBusesLayoutSupported (layoutFor (1)) ? "yes" : "no") << "\n"
              << "latency: " << plugin.getLatencySamples() << "\n"
              << "tail: " << plugin.getTailLengthSeconds() << "\n"
              << "midi-in: " << (plugin.acceptsMidi() ? "yes" : "no") << "\n"
              << "midi-out: " << (plugin.producesMidi() ? "yes" : "no") << "\n"
              << "programs: " << plugin.getNumPrograms() << "\n"
              << "parameters: " << plugin.getParameters().size() << "\n";
    return 0;
}

int params (juce::AudioPluginInstance& plugin)
{
    int index = 0;
    for (auto* p : plugin.getParameters())
    {
        // The ID comes from JUCE's hosted parameter class. A parameter of another class gets an
        // empty column, which keeps the tab-separated fields in place. The index printed first is
        // also accepted by findParameter as a key.
        const auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p);
        std::cout << index++ << "\t" << (hosted != nullptr ? hosted->getParameterID() : juce::String())
                  << "\t" << p->getName (64) << "\t" << p->getDefaultValue() << "\t"
                  << p->getText (p->getDefaultValue(), 64) << "\n";
    }
    return 0;
}

// False means that the file could not be read. setStateInformation returns nothing, so whether the
// plug-in accepted the data is not known here.
bool restoreState (juce::AudioPluginInstance& plugin, const juce::File& file)
{
    juce::MemoryBlock block;
    if (!file.loadFileAsData (block))
    {
        std::cerr << "cannot read " << file.getFullPathName() << "\n";
        return false;
    }
    plugin.setStateInformation (block.getData(), (int)block.getSize());
    return true;
}

int render (juce::AudioPluginInstance& plugin, const juce::StringArray& args)
{
    const double rate = option (args, "--rate", "48000").getDoubleValue();
    // At least 1, because processInBlocks advances by this amount and would never finish with 0.
    // Text that is not a number reads as 0 and so becomes 1.
    const int block = juce::jmax (1, option (args, "--block", "512").getIntValue());
    // Applies to generated signals only; a WAV file brings its own channel count.
    const int channels = juce::jlimit (1, 2, option (args, "--channels", "2").getIntValue());
    const double seconds = option (args, "--seconds", "2").getDoubleValue();
    const auto outPath = option (args, "--out");
    if (outPath.isEmpty())
        return usage();

    juce::AudioBuffer<float> audio;
    // Starts as --rate and is replaced by the file's own rate when --in is given. Everything below
    // must use this variable, not rate, or a 44100 Hz file would be processed and written as 48000
    // Hz.
    double sampleRate = rate;
    juce::String error;

    // --in takes precedence: when it is present, --signal, --seconds and --channels have no
    // effect.
    if (const auto in = option (args, "--in"); in.isNotEmpty())
    {
        auto wav = readWav (juce::File::getCurrentWorkingDirectory().getChildFile (in), error);
        if (!wav)
        {
            std::cerr << error << "\n";
            return 1;
        }
        audio = std::move (wav->buffer);
        sampleRate = wav->sampleRate;
    }
    else
    {
        auto signal = makeSignal (option (args, "--signal", "sine:1000"), channels, sampleRate, seconds);
        if (!signal)
            return usage();
        audio = std::move (*signal);
    }

    // The layout has to be settled before prepareToPlay, since the plug-in sizes its processing
    // for the buses it has then.
    if (!plugin.setBusesLayout (layoutFor (audio.getNumChannels())))
    {
        std::cerr << "the plug-in refuses " << audio.getNumChannels() << " channels\n";
        return 1;
    }

    // The state goes in before the --set values, so that single settings can override what the
    // file holds.
    if (const auto state = option (args, "--state"); state.isNotEmpty())
        if (!restoreState (plugin, juce::File::getCurrentWorkingDirectory().getChildFile (state)))
            return 1;

    if (!applySettings (plugin, args))
        return 1;

    plugin.setRateAndBufferSizeDetails (sampleRate, block);
    plugin.prepareToPlay (sampleRate, block);
    // Works in place, so the output has exactly as many samples as the input. A tail that rings
    // past the end is cut off, and latency shows as a delay at the start; a longer --seconds
    // leaves room for both.
    processInBlocks (plugin, audio, block);
    plugin.releaseResources();

    if (!writeWav (juce::File::getCurrentWorkingDirectory().getChildFile (outPath), audio, sampleRate, error))
    {
        std::cerr << error << "\n";
        return 1;
    }

    // The floor of -150 dB keeps silence from printing as minus infinity. An unchanged sine from
    // makeSignal, with its amplitude of 0.5, shows a peak of about -6.02 dBFS and an rms of about
    // -9.03 dBFS.
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        const auto figures = measure (audio, ch);
        std::cout << "channel " << ch << ": peak " << juce::Decibels::gainToDecibels (figures.peak, -150.0f)
                  << " dBFS, rms " << juce::Decibels::gainToDecibels (figures.rms, -150.0f) << " dBFS\n";
    }
    return 0;
}

// Restore, set and save run in this order and each is optional, so one call can load a state,
// change some parameters and write the result to another file.
int state (juce::AudioPluginInstance& plugin, const juce::StringArray& args)
{
    if (const auto restore = option (args, "--restore"); restore.isNotEmpty())
        if (!restoreState (plugin, juce::File::getCurrentWorkingDirectory().getChildFile (restore)))
            return 1;

    if (!applySettings (plugin, args))
        return 1;

    if (const auto save = option (args, "--save"); save.isNotEmpty())
    {
        juce::MemoryBlock block;
        plugin.getStateInformation (block);
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (save);
        if (!file.replaceWithData (block.getData(), block.getSize()))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
        std::cout << "saved " << block.getSize() << " bytes\n";
    }
    return 0;
}
int screenshot (juce::AudioPluginInstance& plugin, const juce::StringArray& args)
{
    const auto outPath = option (args, "--out");
    const double scale = option (args, "--scale", "1").getDoubleValue();
    const double timeout = option (args, "--timeout", "20").getDoubleValue();
    // The negated comparisons also refuse NaN, which scale <= 0.0 would let through. Text that is
    // not a number reads as 0 and ends here too.
    if (outPath.isEmpty() || !(scale > 0.0) || !(timeout > 0.0))
        return usage();

    if (const auto state = option (args, "--state"); state.isNotEmpty())
        if (!restoreState (plugin, juce::File::getCurrentWorkingDirectory().getChildFile (state)))
            return 1;

    if (!applySettings (plugin, args))
        return 1;

    // The editor is opened on a prepared plug-in, with the same rate and block size that main()
    // passed to load().
    plugin.prepareToPlay (48000.0, 512);
    // The timeout is given in seconds and may have a fraction: 0.5 becomes 500 ms.
    const auto shot =
        screenshotEditor (plugin, scale, std::chrono::milliseconds ((long long)(timeout * 1000.0)));
    plugin.releaseResources();

    // An invalid image is the sign of failure, and shot.error then holds the reason. shot.note is
    // different: it is printed along with a successful result.
    if (!shot.image.isValid())
    {
        std::cerr << "no screenshot: " << shot.error << "\n";
        return 1;
    }

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (outPath);
    // The PNG is encoded in memory first, so a failed encoding never reaches the file and leaves
    // an existing one as it was.
    juce::MemoryOutputStream png;
    if (!juce::PNGImageFormat().writeImageToStream (shot.image, png) ||
        !file.replaceWithData (png.getData(), png.getDataSize()))
    {
        std::cerr << "cannot write " << file.getFullPathName() << "\n";
        return 1;
    }

    std::cout << "wrote " << file.getFullPathName() << " (" << shot.image.getWidth() << " x "
              << shot.image.getHeight() << ")\n";
    if (shot.note.isNotEmpty())
        std::cout << "note: " << shot.note << "\n";
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // Sets up JUCE's message manager, which hosting and editors need. Declared first so that it is
    // destroyed last, after the plug-in and the host.
    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.size() < 2)
        return usage();

    const auto command = args[0];
    PluginHost host;
    juce::String error;
    // getChildFile resolves a relative path against the working directory and takes an absolute
    // one as it is.
    auto plugin =
        host.load (juce::File::getCurrentWorkingDirectory().getChildFile (args[1]), 48000.0, 512, error);
    if (plugin == nullptr)
    {
        std::cerr << "cannot load " << args[1] << ": " << error << "\n";
        return 1;
    }

    // The command word is compared only after the plug-in has loaded, so a wrong path is reported
    // before an unknown command.
    int result = 2;
    if (command == "info")
        result = info (*plugin);
    else if (command == "params")
        result = params (*plugin);
    else if (command == "render")
        result = render (*plugin, args);
    else if (command == "state")
        result = state (*plugin, args);
    else if (command == "screenshot")
        result = screenshot (*plugin, args);
    else
        result = usage();

    // Destroys the plug-in while the host's formats and JUCE's message manager still exist.
    plugin.reset();
    return result;
}
