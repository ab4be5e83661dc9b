#include "editor/QuendrixAudioProcessorEditor.h"

#include "framework/processor/QuendrixAudioProcessor.h"

namespace quendrix
{
QuendrixAudioProcessorEditor::QuendrixAudioProcessorEditor (QuendrixAudioProcessor& p)
    : juce::AudioProcessorEditor (p), generic (p)
{
    addAndMakeVisible (generic);
    setResizable (true, true);
    setResizeLimits (400, 300, 2000, 1400);
    setSize (640, 720);
}

QuendrixAudioProcessorEditor::~QuendrixAudioProcessorEditor() = default;

void QuendrixAudioProcessorEditor::resized()
{
    generic.setBounds (getLocalBounds());
}
} // namespace quendrix
