#pragma once

#include "editor/base/ColourIds.h"
#include "editor/base/QuendrixLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quendrix
{
/** A single-line text editor with a placeholder, a one-pixel outline and the framework's text-editor colours,
    looked up on its parent (on itself while it has none).

    The background, the outline and the placeholder take their colours when they are painted. JUCE's own
    drawing of the text, the selection and the caret takes colours the editor has handed it: they are handed
    over when they can have changed (the editor is given a parent, a look-and-feel or a colour of its own),
   and after a paint that finds them out of date (a colour set since on an ancestor or the look-and-feel,
   which tells no one), by an update that paint posts: painting sets no colour. */
class TextEditorBase : public juce::TextEditor, private juce::AsyncUpdater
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

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void parentHierarchyChanged() override;
    void colourChanged() override;
    void lookAndFeelChanged() override;

    /** Hands the colours that the editor's IDs give now to JUCE's drawing of the text, selection and caret.
     */
    void updateColours();

    class TextEditorBaseLnf : public QuendrixLookAndFeel
    {
    public:
        void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
        void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    };

protected:
    /** The colours of JUCE's drawing of the text, the selected text, the selection and the caret. */
    struct TextColours
    {
        juce::Colour text, highlightedText, highlight, caret;

        bool operator== (const TextColours& other) const
        {
            return text == other.text && highlightedText == other.highlightedText &&
                   highlight == other.highlight && caret == other.caret;
        }

        bool operator!= (const TextColours& other) const { return !(*this == other); }
    };

    /** Those colours as this editor's colour IDs give them now; the framework IDs, looked up on the parent.
     */
    virtual TextColours lookUpTextColours() const;

    /** The look-and-feel through which JUCE finds them: the editor's own. */
    virtual juce::LookAndFeel& textColourHolder() { return lnf; }

    TextEditorBaseLnf lnf;
    juce::String placeholderText;
    juce::Font placeholderFont;
    juce::Justification placeholderJustification = juce::Justification::centred;

private:
    void handleAsyncUpdate() override;

    TextColours handedOver;
    bool updatingColours = false;
};
} // namespace quendrix
