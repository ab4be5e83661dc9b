// The processor's editor, made where the editor lives: the processor sits below the editor and includes
// nothing of it, so the one function of the processor that needs the editor window is defined here.

#include "editor/QuendrixAudioProcessorEditor.h"
#include "plugin/QuendrixAudioProcessor.h"

namespace quendrix
{
juce::AudioProcessorEditor* QuendrixAudioProcessor::createEditor()
{
    return new QuendrixAudioProcessorEditor (*this);
}
} // namespace quendrix
