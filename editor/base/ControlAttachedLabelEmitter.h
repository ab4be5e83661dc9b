#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace quendrix
{
/** The caption and value-text switch of a control: listeners (the control's labels) show the caption until
   the control starts showing its value, then the value text, and the caption again at the first tick of the
   hold timer after the control stops showing it (at most the hold time later). */
class ControlAttachedLabelEmitter : public juce::Timer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void controlTextChanged (const juce::String& text) = 0;
    };

    ControlAttachedLabelEmitter (const juce::String& defaultText, float holdTimeMs);
    ~ControlAttachedLabelEmitter() override;

    /** The latest value text; the listeners get it at once while the value is showing. */
    void setText (juce::String text);

    /** The listeners switch to the value text; the hold timer (re)starts. */
    void beginShowingValue();

    /** The caption comes back at the hold timer's next tick (a running timer keeps its phase). */
    void endShowingValue();

    void timerCallback() override;

    /** Adds the listener once and tells it what to show now: the value text while showing, else the caption.
     */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** The range of the bound parameter, for formatting typed values; none without a parameter. */
    virtual std::optional<juce::NormalisableRange<float>> getParameterRange() { return std::nullopt; }

    /** Applies a value typed by the user. Nothing without a bound control. */
    virtual void setValueFromText (const juce::String&) {}

    bool isShowingValue() const noexcept { return showingValue; }
    const juce::String& getDefaultText() const noexcept { return defaultText; }
    const juce::String& getCurrentText() const noexcept { return currentText; }

    /** The text the listeners were last told. */
    const juce::String& getShownText() const noexcept { return shownText; }

    float getHoldTimeMs() const noexcept { return holdTimeMs; }

private:
    void tell (const juce::String& text);

    float holdTimeMs;
    juce::String defaultText;
    juce::String currentText;
    bool showingValue = false;
    juce::ListenerList<Listener> listeners;
    juce::String shownText;
};
} // namespace quendrix
