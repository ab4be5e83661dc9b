#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace quendrix
{
class QuendrixAudioProcessor;

/** The plug-in's editor window. Until the skinned editor lands it shows the host parameters as plain
 * controls. */
class QuendrixAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit QuendrixAudioProcessorEditor (QuendrixAudioProcessor& processor);
    ~QuendrixAudioProcessorEditor() override;

    void resized() override;

private:
    juce::GenericAudioProcessorEditor generic;
};
} // namespace quendrix
