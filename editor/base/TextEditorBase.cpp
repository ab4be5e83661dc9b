/*
 * Keeps the colours JUCE draws the text, selection and caret with in step with those the editor's
 * own IDs give, and paints the parts around the text. The constructor, the three change callbacks
 * and the posted update all end in updateColours. It fills the holder's look-and-feel and
 * remembers the set in handedOver; paint compares that with a fresh lookup, so it posts nothing
 * until a colour changes again.
 */
#include "editor/base/TextEditorBase.h"

#include "editor/base/WidgetSupport.h"

namespace quendrix
{
TextEditorBase::TextEditorBase() : juce::TextEditor ({}, 0)
{
    setReadOnly (false);
    setMultiLine (false, false);
    setIndents (0, 0);
    setJustification (placeholderJustification);

    if (&getLookAndFeel() != &lnf)
        setLookAndFeel (&lnf);

    // Virtual calls stop at this class during construction, so this fills lnf even if a derived
    // class overrides textColourHolder.
    updateColours();
}

TextEditorBase::~TextEditorBase()
{
    // lnf is destroyed before the JUCE base, so the component must let go of it first.
    setLookAndFeel (nullptr);
}

void TextEditorBase::paint (juce::Graphics& g)
{
    juce::TextEditor::paint (g);

    // Only looked up here: what JUCE is to draw the text in is handed over after this paint.
    if (lookUpTextColours() != handedOver)
        triggerAsyncUpdate();
}

void TextEditorBase::handleAsyncUpdate()
{
    updateColours();
}

void TextEditorBase::paintOverChildren (juce::Graphics& g)
{
    if (juce::Component::getCurrentlyFocusedComponent() != this && isEmpty())
    {
        g.setFont (placeholderFont);
        g.setColour (findColour (textColourId, true));
        g.drawText (placeholderText, getLocalBounds(), placeholderJustification, true);
    }

    // JUCE's own paintOverChildren is not called, so the outline has to be asked for here.
    getLookAndFeel().drawTextEditorOutline (g, getWidth(), getHeight(), *this);
}

void TextEditorBase::parentHierarchyChanged()
{
    juce::TextEditor::parentHierarchyChanged();
    updateColours();
}

void TextEditorBase::colourChanged()
{
    juce::TextEditor::colourChanged();
    updateColours();
}

void TextEditorBase::lookAndFeelChanged()
{
    juce::TextEditor::lookAndFeelChanged();
    updateColours();
}

TextEditorBase::TextColours TextEditorBase::lookUpTextColours() const
{
    return {colourFromParent (*this, textColourId), colourFromParent (*this, highlightedTextColourId),
            colourFromParent (*this, highlightColourId), colourFromParent (*this, caretColourId)};
}

void TextEditorBase::updateColours()
{
    // applyColourToAllText sets a colour on the editor, which calls colourChanged and so comes
    // back here; the flag ends that recursion.
    if (updatingColours)
        return;

    const juce::ScopedValueSetter<bool> guard (updatingColours, true);
    cancelPendingUpdate();
    handedOver = lookUpTextColours();

    auto& holder = textColourHolder();
    holder.setColour (juce::TextEditor::textColourId, handedOver.text);
    holder.setColour (juce::TextEditor::highlightedTextColourId, handedOver.highlightedText);
    holder.setColour (juce::TextEditor::highlightColourId, handedOver.highlight);
    holder.setColour (juce::CaretComponent::caretColourId, handedOver.caret);
    // Text already entered carries its own colour and must be recoloured; true also sets the
    // colour for text typed later.
    applyColourToAllText (handedOver.text, true);
    repaint();
}

//==================================================================================================================
void TextEditorBase::TextEditorBaseLnf::fillTextEditorBackground (juce::Graphics& g, int width, int height,
                                                                  juce::TextEditor& editor)
{
    g.setColour (colourFromParent (editor, backgroundColourId));
    g.fillRect (0, 0, width, height);
}

void TextEditorBase::TextEditorBaseLnf::drawTextEditorOutline (juce::Graphics& g, int width, int height,
                                                               juce::TextEditor& editor)
{
    g.setColour (colourFromParent (editor, outlineColourId));
    g.drawRect (juce::Rectangle<float> (0.5f, 0.5f, juce::jmax ((float)width - 1.0f, 0.0f),
                                        juce::jmax ((float)height - 1.0f, 0.0f)),
                1.0f);
}
} // namespace quendrix
