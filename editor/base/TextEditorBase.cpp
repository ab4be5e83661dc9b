/*
 * Gives a JUCE text editor the framework's colours and a placeholder. updateColours() looks up the
 * text, selection and caret colours and copies them to the JUCE colour IDs of the editor's own
 * look-and-feel; it runs at construction and from the hooks that report a new parent, colour or
 * look-and-feel. Background and outline are looked up while painting instead.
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
    // The placeholder's justification, so that typed text appears where the placeholder stood.
    setJustification (placeholderJustification);

    if (&getLookAndFeel() != &lnf)
        setLookAndFeel (&lnf);

    updateColours();
}

TextEditorBase::~TextEditorBase()
{
    // Detaching calls lookAndFeelChanged(), which writes to lnf through updateColours(), so it has
    // to happen while lnf still exists.
    setLookAndFeel (nullptr);
}

void TextEditorBase::paintOverChildren (juce::Graphics& g)
{
    // The base's paintOverChildren() is not called, which is why the outline is drawn here too, on
    // top of the text and the placeholder.
    if (juce::Component::getCurrentlyFocusedComponent() != this && isEmpty())
    {
        g.setFont (placeholderFont);
        g.setColour (findColour (textColourId, true));
        g.drawText (placeholderText, getLocalBounds(), placeholderJustification, true);
    }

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

void TextEditorBase::updateColours()
{
    // applyColourToAllText() sets a colour on the editor, which calls colourChanged() and so comes
    // back here; the guard stops that recursion.
    if (updatingColours)
        return;

    const juce::ScopedValueSetter<bool> guard (updatingColours, true);
    const auto text = colourFromParent (*this, textColourId);

    lnf.setColour (juce::TextEditor::textColourId, text);
    lnf.setColour (juce::TextEditor::highlightedTextColourId,
                   colourFromParent (*this, highlightedTextColourId));
    lnf.setColour (juce::TextEditor::highlightColourId, colourFromParent (*this, highlightColourId));
    lnf.setColour (juce::CaretComponent::caretColourId, colourFromParent (*this, caretColourId));
    applyColourToAllText (text, true);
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
