#include "editor/base/SliderAttachedLabel.h"

#include "editor/base/KeyboardFocus.h"
#include "editor/base/WidgetSupport.h"

namespace quendrix
{
SliderAttachedLabel::SliderAttachedLabel (ControlAttachedLabelEmitter& emitter_,
                                          std::function<juce::String (float)> formatter)
    : emitter (&emitter_), editTextFormatter (std::move (formatter))
{
    emitter->addListener (this);
    label.addListener (this);
    label.setEditable (false, true, false);
    label.setInterceptsMouseClicks (false, true);
    label.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (label);
    setInterceptsMouseClicks (true, false);
    updateColours();
}

SliderAttachedLabel::~SliderAttachedLabel()
{
    emitter->removeListener (this);
    label.removeListener (this);
}

void SliderAttachedLabel::setFont (const juce::Font& newFont)
{
    font = newFont;
    label.setFont (font);
}

void SliderAttachedLabel::mouseDoubleClick (const juce::MouseEvent&)
{
    if (!isEnabled())
        return;

    // The editor takes its colours from the label: copied now, they include any set on an ancestor since.
    emitter->beginShowingValue();
    updateColours();
    label.showEditor();
}

void SliderAttachedLabel::resized()
{
    label.setBounds (getLocalBounds());
}

void SliderAttachedLabel::colourChanged()
{
    updateColours();
}

void SliderAttachedLabel::enablementChanged()
{
    updateColours();
}

void SliderAttachedLabel::parentHierarchyChanged()
{
    updateColours();
}

void SliderAttachedLabel::lookAndFeelChanged()
{
    updateColours();
}

juce::Colour SliderAttachedLabel::currentTextColour() const
{
    return findColour (textColourId, true).withAlpha (enabledAlpha (*this));
}

void SliderAttachedLabel::updateColours()
{
    // The label's colours follow this component's text colour; JUCE copies them into the editor it opens.
    const auto text = findColour (textColourId, true);
    label.setColour (juce::Label::textColourId, currentTextColour());
    label.setColour (juce::TextEditor::highlightedTextColourId, text);
    label.setColour (juce::CaretComponent::caretColourId, text);
    label.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    label.setColour (juce::TextEditor::highlightColourId,
                     findColour (textColourId, false).contrasting (0.6f));
}

void SliderAttachedLabel::EditableLabel::paint (juce::Graphics& g)
{
    // JUCE's label drawing (its look-and-feel's drawLabel) with the text colour looked up now: a colour set
    // on an ancestor, or changed on the look-and-feel, since the label's colours were last copied shows at
    // once. Nothing is set here.
    auto& lookAndFeel = getLookAndFeel();
    g.fillAll (findColour (backgroundColourId));

    if (isBeingEdited())
    {
        if (isEnabled())
        {
            g.setColour (findColour (outlineColourId));
            g.drawRect (getLocalBounds());
        }

        return;
    }

    const auto alpha = isEnabled() ? 1.0f : 0.5f;
    const auto font = lookAndFeel.getLabelFont (*this);
    const auto area = lookAndFeel.getLabelBorderSize (*this).subtractedFrom (getLocalBounds());

    g.setColour (owner.currentTextColour().withMultipliedAlpha (alpha));
    g.setFont (font);
    g.drawFittedText (getText(), area, getJustificationType(),
                      juce::jmax (1, (int)((float)area.getHeight() / font.getHeight())),
                      getMinimumHorizontalScale());

    g.setColour (findColour (outlineColourId).withMultipliedAlpha (alpha));
    g.drawRect (getLocalBounds());
}

void SliderAttachedLabel::controlTextChanged (const juce::String& text)
{
    // Never while the user types: setting the label's text would close the editor. The emitter's latest text
    // is shown when the editor closes.
    if (label.isBeingEdited())
        return;

    label.setText (text, juce::dontSendNotification);
    repaint();
}

juce::String
SliderAttachedLabel::plainNumberForEditing (const juce::String& valueText,
                                            const std::optional<juce::NormalisableRange<float>>& range)
{
    auto v = (float)valueText.getDoubleValue();

    if (valueText.containsIgnoreCase ("khz"))
        v *= 1000.0f;

    if (range.has_value() && !juce::approximatelyEqual (range->interval, 0.0f) &&
        !juce::approximatelyEqual (range->interval, 1.0f))
    {
        int decimals = 0;
        auto scaled = range->interval;

        for (int i = 1; i <= 4; ++i)
        {
            scaled *= 10.0f;

            if (scaled >= 0.9999999f)
            {
                decimals = i;
                break;
            }
        }

        return decimals > 0 ? juce::String ((double)v, decimals) : juce::String ((double)v);
    }

    return juce::String ((int)v);
}

void SliderAttachedLabel::editorShown (juce::Label*, juce::TextEditor& editor)
{
    label.takeConfirmation(); // a fresh edit starts unconfirmed

    const auto shown = editor.getText();
    auto text = plainNumberForEditing (shown, emitter->getParameterRange());

    if (editTextFormatter)
    {
        auto v = (float)shown.getDoubleValue();

        if (shown.containsIgnoreCase ("khz"))
            v *= 1000.0f;

        text = editTextFormatter (v);
    }

    const auto colour = findColour (textColourId, true);
    editor.setText (text, false);
    editor.selectAll();
    editor.removeColour (juce::TextEditor::textColourId);
    editor.applyFontToAllText (font);
    editor.applyColourToAllText (colour);
    editor.setColour (juce::TextEditor::textColourId, colour);
    editor.setMultiLine (false, false);
    editor.setJustification (justification);
    editor.setBorder (juce::BorderSize<int> (0, 0, 0, -2));
    editor.setIndents (0, 0);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
}

void SliderAttachedLabel::editorHidden (juce::Label*, juce::TextEditor& editor)
{
    // Only a confirmed edit is applied. Escape leaves the parameter alone: applying the text on show would
    // move it to the rounded value that the text gives ("20.0khz" for 19.96 kHz). The host may answer the
    // change by closing the editor, with this label and its control: nothing is touched after it then.
    if (label.takeConfirmation())
    {
        const auto typed = editor.getText();

        if (!lifetime.survives ([this, &typed] { emitter->setValueFromText (typed); }))
            return;
    }

    emitter->endShowingValue();

    // Whatever the emitter told while the editor was open, and the value text of an edit that left the value
    // as it was, replaces the typed text.
    label.setText (emitter->getShownText(), juce::dontSendNotification);
    repaint();

    // The edit is over: the keyboard goes back to the host.
    keyboard_focus::textEntryEnded (*this, &editor);
}
} // namespace quendrix
