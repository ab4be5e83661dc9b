// Writes the embedded default preset: the default preset's metadata, then the parameter state tree exactly as
// the parameters stand right after registration, that is at their defaults.

#include "framework/presets/PresetManager.h"
#include "plugin/QuendrixAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: tarvolen-presetgen OUTPUT.vmbl\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    const auto data = [&]
    {
        quendrix::QuendrixAudioProcessor processor;
        return quendrix::PresetManager::writeDefaultPresetData (*processor.getParameterManager());
    }();

    const juce::File out (juce::String::fromUTF8 (argv[1]));
    if (data.isEmpty() || !out.replaceWithData (data.getData(), data.getSize()))
    {
        std::cerr << "cannot write " << out.getFullPathName() << "\n";
        return 1;
    }
    std::cout << "wrote " << out.getFullPathName() << " (" << data.getSize() << " bytes)\n";
    return 0;
}
