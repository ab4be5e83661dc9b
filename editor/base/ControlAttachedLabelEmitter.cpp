/*
 * Switches a control's listeners between its caption and its value text. New value text is stored
 * at once but passed on only while the value is showing. A repeating timer, started by
 * beginShowingValue, brings the caption back after endShowingValue.
 */
#include "editor/base/ControlAttachedLabelEmitter.h"

namespace quendrix
{
ControlAttachedLabelEmitter::ControlAttachedLabelEmitter (const juce::String& defaultText_, float holdTimeMs_)
    : holdTimeMs (holdTimeMs_), defaultText (defaultText_), currentText (defaultText_),
      shownText (defaultText_)
{
}

ControlAttachedLabelEmitter::~ControlAttachedLabelEmitter()
{
    stopTimer();
}

void ControlAttachedLabelEmitter::setText (juce::String text)
{
    currentText = std::move (text);

    if (showingValue)
        tell (currentText);
}

void ControlAttachedLabelEmitter::beginShowingValue()
{
    showingValue = true;
    tell (currentText);
    startTimer (juce::jmax (1, (int)holdTimeMs));
}

void ControlAttachedLabelEmitter::endShowingValue()
{
    showingValue = false;

    // A running timer is left alone: with a 500 ms hold, begun at 0 and ended at 700, the caption
    // returns at the 1000 ms tick.
    if (!isTimerRunning())
        startTimer (juce::jmax (1, (int)holdTimeMs));
}

void ControlAttachedLabelEmitter::timerCallback()
{
    if (showingValue)
        return;

    stopTimer();
    tell (defaultText);
}

void ControlAttachedLabelEmitter::addListener (Listener* listener)
{
    if (listener == nullptr || listeners.contains (listener))
        return;

    listeners.add (listener);
    // Between endShowingValue and the next tick a newcomer gets the caption, while the others
    // still have the value text.
    listener->controlTextChanged (showingValue ? currentText : defaultText);
}

void ControlAttachedLabelEmitter::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void ControlAttachedLabelEmitter::tell (const juce::String& text)
{
    // A copy: a listener may set a new text while the others are told this one.
    const auto told = text;
    shownText = told;
    listeners.call ([&told] (Listener& l) { l.controlTextChanged (told); });
}
} // namespace quendrix
