#pragma once

#include "editor/base/ColourIds.h"
#include "editor/base/QuendrixLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quendrix
{
/** A single-line text editor with a placeholder, a one-pixel outline and the framework's text-editor colours,
    looked up on its parent (on itself while it has none). The colours are taken when they can have changed
    (the editor is given a parent, a look-and-feel or a colour of its own), not while painting. */
class TextEditorBase : public juce::TextEditor
{
public:
    enum ColourIds : int
    {
        backgroundColourId = colour_ids::TextEditorBase::backgroundColourId,
        outlineColourId = colour_ids::TextEditorBase::outlineColourId,
        textColourId = colour_ids::TextEditorBase::textColourId,
        highlightedTextColourId = colour_ids::TextEditorBase::highlightedTextColourId,
        highlightColourId = colour_ids::TextEditorBase::highlightColourId,
        caretColourId = colour_ids::TextEditorBase::caretColourId
    };

    TextEditorBase();
    ~TextEditorBase() override;

    /** Takes effect at the next repaint. */
    void setPlaceholderText (juce::String text) { placeholderText = std::move (text); }
    const juce::String& getPlaceholderText() const noexcept { return placeholderText; }

    void paintOverChildren (juce::Graphics&) override;
    void parentHierarchyChanged() override;
    void colourChanged() override;
    void lookAndFeelChanged() override;

    /** Takes the framework colours into the editor's own text, selection and caret colours. */
    void updateColours();

    class TextEditorBaseLnf : public QuendrixLookAndFeel
    {
    public:
        void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
        void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    };

protected:
    TextEditorBaseLnf lnf;
    juce::String placeholderText;
    juce::Font placeholderFont;
    juce::Justification placeholderJustification = juce::Justification::centred;

private:
    bool updatingColours = false;
};
} // namespace quendrix
