#pragma once

#include "framework/presets/PresetFolders.h"

#include <juce_core/juce_core.h>

namespace quendrix
{
/** What the editor needs from the processor besides the parameters and presets. */
class QuendrixPluginProcessor
{
public:
    virtual ~QuendrixPluginProcessor() = default;

    /** Saves the current parameter state as a user preset of the given name; tells whether it saved and, if
        not, why (getDescription gives a text for the user). */
    virtual UserPresetSaveResult saveUserPreset (juce::String name) = 0;

    /** Level meters: 0-1 control, 2-3 thicken, 4-5 flavour, 6-9 the output; the channel is index % 2. Other
        indexes read 0. */
    virtual float getMeterLevel (int index) = 0;

    virtual float getReadout() { return 0.0f; }

    /** Gain reduction: 0 the control section's compressors, 1 the flavour section's ducker. */
    virtual float getGainReduction (int index) = 0;
};
} // namespace quendrix
