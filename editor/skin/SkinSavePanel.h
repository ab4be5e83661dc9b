#pragma once

#include "editor/base/TextEditorBase.h"
#include "editor/skin/SkinButtons.h"
#include "plugin/QuendrixPluginProcessor.h"

namespace kelvrofx
{
/** The skin's one-line text editor: transparent, with a rounded outline, the skin font 9 pixels in from the
    left, a placeholder of its own while it is empty and unfocused, and optionally a paste button at its right
    end. A right click opens no menu.

    Pasted text (Ctrl+V, Shift+Insert or the paste button) is cleaned up: control characters (line feeds,
    carriage returns, tabs and the like) are removed and trailing white space is trimmed. Typed text is left
   as it is, so a space between two words survives. */
class TextEditor : public quendrix::TextEditorBase
{
public:
    enum ColourIds : int
    {
        outlineColourId = quendrix::colour_ids::skin::TextEditor::outlineColourId,
        highlightColourId = quendrix::colour_ids::skin::TextEditor::highlightColourId,
        textColourId = quendrix::colour_ids::skin::TextEditor::textColourId,
        highlightedTextColourId = quendrix::colour_ids::skin::TextEditor::highlightedTextColourId,
        caretColourId = quendrix::colour_ids::skin::TextEditor::caretColourId
    };

    explicit TextEditor (bool showPasteButton);
    ~TextEditor() override;

    /** Shown while the editor is empty and unfocused; takes effect at the next repaint. */
    void setPlaceholderText (const juce::String& text) { placeholderText = text; }
    const juce::String& getPlaceholderText() const noexcept { return placeholderText; }

    /** The text without control characters and without trailing white space. */
    static juce::String cleanText (const juce::String& text);

    /** Replaces the whole text by the clipboard's, cleaned up (the paste button's action). */
    void pasteReplacing();

    /** Inserts the clipboard's text, cleaned up, at the caret (in place of the selection). */
    void pasteAtCaret();

    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    IconButton& getPasteButton() noexcept { return pasteButton; }

    /** Draws nothing behind the text and the rounded outline; holds the skin's text, selection and caret
        colours that the editor hands JUCE's text drawing. */
    class TextEditorLnf : public quendrix::QuendrixLookAndFeel
    {
    public:
        void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
        void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    };

protected:
    /** The skin's text, selection and caret colours (not the framework's), looked up on the parent. */
    TextColours lookUpTextColours() const override;
    juce::LookAndFeel& textColourHolder() override { return lnf; }

private:
    TextEditorLnf lnf;
    juce::String placeholderText;
    IconButton pasteButton;
};

//==================================================================================================================
/** The save panel: a veil over the whole editor with a box that holds a caption, a name field and the buttons
    "cancel" and "save". Saving hands the typed name (cleaned of control characters and trailing blanks) to
   the processor's user-preset save, which applies the name rules. A saved preset hides the panel; a refused
   name or a failed save keeps it open with the typed text, and the caption then gives the reason. Cancel and
   a click outside the box hide it without saving; each showing starts with an empty field. */
class SaveComponent : public juce::Component, public juce::TextEditor::Listener
{
public:
    enum ColourIds : int
    {
        veilColourId = quendrix::colour_ids::skin::SaveComponent::veilColourId,
        panelColourId = quendrix::colour_ids::skin::SaveComponent::panelColourId,
        outlineColourId = quendrix::colour_ids::skin::SaveComponent::outlineColourId
    };

    explicit SaveComponent (quendrix::QuendrixPluginProcessor& processor);
    ~SaveComponent() override;

    void mouseDown (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;

    static constexpr const char* captionText = "name your preset";

    juce::Rectangle<int> getPanelArea() const noexcept { return panelArea; }
    juce::Label& getCaption() noexcept { return caption; }
    TextEditor& getNameEditor() noexcept { return nameEditor; }
    TextButton& getCancelButton() noexcept { return cancelButton; }
    TextButton& getSaveButton() noexcept { return saveButton; }

private:
    void cancel();
    void save();

    quendrix::QuendrixPluginProcessor& processor;
    juce::Rectangle<int> panelArea;
    juce::Label caption;
    TextEditor nameEditor{false};
    TextButton cancelButton{"cancel"};
    TextButton saveButton{"save"};

    JUCE_DECLARE_NON_COPYABLE (SaveComponent)
};
} // namespace kelvrofx
