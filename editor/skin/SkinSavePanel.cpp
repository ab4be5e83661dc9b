/*
 * Implements the save panel's name field and the panel around it. The panel owns the field and
 * listens to it: Return and the save button run one handler, which cleans the typed name, passes
 * it to the processor and either hides the panel or puts the reason in the caption. Showing and
 * hiding both go through visibilityChanged, which resets field and caption and moves the keyboard
 * focus, so the code that hides the panel relies on it. Pasted text and the name to be saved pass
 * the same character filter.
 */
#include "editor/skin/SkinSavePanel.h"

#include "editor/base/KeyboardFocus.h"
#include "editor/base/WidgetSupport.h"
#include "editor/skin/Palette.h"
#include "resources/EmbeddedResources.h"

namespace kelvrofx
{
namespace
{
bool isControlCharacter (juce::juce_wchar c)
{
    // Covers the codes below 0x20, 0x7f to 0x9f, and the Unicode line and paragraph separators. A
    // tab (0x09) matches; a space (0x20) and a no-break space (0xa0) do not.
    return c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029;
}

bool isPasteKey (const juce::KeyPress& key)
{
    // A text character of 0 matches whatever character the event carries, so key code and
    // modifiers decide. The command modifier is Ctrl on Windows and Linux and Cmd on macOS.
    return key == juce::KeyPress ('v', juce::ModifierKeys::commandModifier, 0) ||
           key == juce::KeyPress (juce::KeyPress::insertKey, juce::ModifierKeys::shiftModifier, 0);
}
} // namespace

TextEditor::TextEditor (bool showPasteButton)
    : pasteButton (
          makeIcon (tarvolen::resources::paste_icon_svg, tarvolen::resources::paste_icon_svgSize, 16, 13))
{
    setReadOnly (false);
    setMultiLine (false, false);
    setIndents (9, 0);
    setFont (getSkinFont (12.0f));
    setJustification (juce::Justification::centredLeft);

    if (&getLookAndFeel() != &lnf)
        setLookAndFeel (&lnf);

    if (showPasteButton)
        addAndMakeVisible (pasteButton);

    pasteButton.onClick = [this] { pasteReplacing(); };
    updateColours(); // the skin's colours now that the editor is one
}

TextEditor::~TextEditor()
{
    // lnf is a member and is destroyed before the JUCE base class, so the component must let go of
    // it here.
    setLookAndFeel (nullptr);
}

// Characters are dropped, not replaced by a space: "Warm", a line feed and "Pad" give "WarmPad".
// Trimming comes last so that blanks left at the end by a dropped character go too; leading blanks
// stay.
juce::String TextEditor::cleanText (const juce::String& text)
{
    juce::String cleaned;
    cleaned.preallocateBytes (text.getNumBytesAsUTF8());

    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (!isControlCharacter (c))
            cleaned += juce::String::charToString (c);
    }

    return cleaned.trimEnd();
}

void TextEditor::pasteReplacing()
{
    // Unlike a paste at the caret, an empty clipboard empties the field here.
    setText (cleanText (juce::SystemClipboard::getTextFromClipboard()), true);
}

void TextEditor::pasteAtCaret()
{
    if (isReadOnly())
        return;

    const auto text = cleanText (juce::SystemClipboard::getTextFromClipboard());

    // Insertion replaces the selection, so inserting an empty text would delete what is selected.
    if (text.isNotEmpty())
        insertTextAtCaret (text);
}

bool TextEditor::keyPressed (const juce::KeyPress& key)
{
    if (isPasteKey (key))
    {
        pasteAtCaret();
        // The key counts as handled even when nothing was inserted; passed on, it would reach
        // JUCE's own paste, which inserts the clipboard without this cleaning.
        return true;
    }

    return juce::TextEditor::keyPressed (key);
}

void TextEditor::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;

    juce::TextEditor::mouseDown (e);
}

void TextEditor::paintOverChildren (juce::Graphics& g)
{
    if (juce::Component::getCurrentlyFocusedComponent() != this && getTotalNumChars() == 0)
    {
        g.setFont (getSkinFont (12.0f));
        g.setColour (findColour (textColourId, true).withAlpha (0.5f));
        // The sizes are held at 0 because an editor narrower or lower than 18 pixels would give a
        // negative rectangle.
        g.drawText (
            placeholderText,
            juce::Rectangle<int> (9, 9, juce::jmax (0, getWidth() - 18), juce::jmax (0, getHeight() - 18)),
            juce::Justification::centredLeft, true);
    }

    getLookAndFeel().drawTextEditorOutline (g, getWidth(), getHeight(), *this);
}

void TextEditor::resized()
{
    juce::TextEditor::resized();
    pasteButton.setBounds (getWidth() - 25, 0, 25, getHeight());
}

TextEditor::TextColours TextEditor::lookUpTextColours() const
{
    using quendrix::colourFromParent;
    // The braces fill TextColours by position, so this order must match the order of its members.
    return {colourFromParent (*this, textColourId), colourFromParent (*this, highlightedTextColourId),
            colourFromParent (*this, highlightColourId), colourFromParent (*this, caretColourId)};
}

//==================================================================================================================
void TextEditor::TextEditorLnf::fillTextEditorBackground (juce::Graphics&, int, int, juce::TextEditor&) {}

void TextEditor::TextEditorLnf::drawTextEditorOutline (juce::Graphics& g, int, int, juce::TextEditor& editor)
{
    g.setColour (quendrix::colourFromParent (editor, TextEditor::outlineColourId));
    // A 1-pixel stroke lies half to each side of its path. At width 265 the path runs from 0.5 to
    // 264.5 and the stroke covers 0 to 265, so nothing is cut off at the edges.
    g.drawRoundedRectangle (juce::Rectangle<float> (0.5f, 0.5f, (float)juce::jmax (0, editor.getWidth() - 1),
                                                    (float)juce::jmax (0, editor.getHeight() - 1)),
                            5.0f, 1.0f);
}

//==================================================================================================================
SaveComponent::SaveComponent (quendrix::QuendrixPluginProcessor& processor_) : processor (processor_)
{
    // Tab keeps to the panel: the name field is all it holds that takes keys.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);

    caption.setText (captionText, juce::dontSendNotification);
    caption.setFont (getSkinFont (14.0f));
    caption.setJustificationType (juce::Justification::centredLeft);
    caption.setMinimumHorizontalScale (1.0f); // a reason too wide for a line takes two, never a squeeze
    addAndMakeVisible (caption);

    nameEditor.addListener (this);
    nameEditor.setPlaceholderText ("preset name here ...");
    addAndMakeVisible (nameEditor);

    addAndMakeVisible (cancelButton);
    cancelButton.onClick = [this] { cancel(); };
    addAndMakeVisible (saveButton);
    saveButton.onClick = [this] { save(); };
}

SaveComponent::~SaveComponent()
{
    nameEditor.removeListener (this);
}

void SaveComponent::cancel()
{
    nameEditor.clear();
    setVisible (false);
}

void SaveComponent::save()
{
    // Counts the raw text: three spaces pass this test, are cleaned to an empty name and are left
    // to the processor to judge.
    if (nameEditor.getTotalNumChars() == 0)
        return;

    // The name rules are the save's own: it refuses what cannot be a file name, and says why.
    const auto result = processor.saveUserPreset (TextEditor::cleanText (nameEditor.getText()));

    if (result == quendrix::UserPresetSaveResult::saved)
    {
        // Hiding runs visibilityChanged, which empties the field and restores the caption, so
        // neither is done here.
        setVisible (false);
        return;
    }

    caption.setText (quendrix::getDescription (result), juce::dontSendNotification);
}

void SaveComponent::textEditorReturnKeyPressed (juce::TextEditor&)
{
    // Calls the handler directly, so it must stay assigned: an empty std::function throws when
    // called.
    saveButton.onClick();
}

// A panel that is visible inside a hidden parent is neither showing nor hidden, so it takes
// neither branch below and only the reset happens.
void SaveComponent::visibilityChanged()
{
    nameEditor.clear();
    caption.setText (captionText, juce::dontSendNotification);

    // Shown, the field takes the keyboard at once; hidden, the keyboard goes back to the host.
    if (isShowing())
        nameEditor.grabKeyboardFocus();
    else if (!isVisible())
        quendrix::keyboard_focus::textEntryEnded (*this, &nameEditor);
}

void SaveComponent::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getEventRelativeTo (this).position;

    // Left and top edges belong to the box, right and bottom do not: with the box from 235 to 565,
    // x = 235 is inside and 565 outside. A click on the box itself gives the keyboard back to the
    // field.
    if (p.x < (float)panelArea.getX() || p.y < (float)panelArea.getY() ||
        p.x >= (float)panelArea.getRight() || p.y >= (float)panelArea.getBottom())
        setVisible (false);
    else if (isShowing())
        nameEditor.grabKeyboardFocus();
}

void SaveComponent::resized()
{
    // The box keeps its size and is only centred: 800 by 600 puts it at (235, 210), and a width of
    // 300 puts its left edge at -15.
    const auto cx = getWidth() / 2;
    const auto cy = getHeight() / 2;
    panelArea = {cx - 165, cy - 90, 330, 180};

    const auto x = panelArea.getX();
    const auto y = panelArea.getY();
    // Two lines of the caption's font are 36 pixels high: the caption reaches 7 pixels further up and down
    // than the 26 its one line needs, about the same middle, so that one line stays where it was.
    caption.setBounds (x + 33, y + 26, 265, 40);
    nameEditor.setBounds (x + 32, y + 73, 265, 29);
    cancelButton.setBounds (x + 32, y + 113, 131, 29);
    // Ends at x + 297, level with the name field's right edge, and leaves 3 pixels after the
    // cancel button.
    saveButton.setBounds (x + 166, y + 113, 131, 29);
}

void SaveComponent::paint (juce::Graphics& g)
{
    g.setColour (findColour (veilColourId, true));
    g.fillRect (getLocalBounds());

    g.setColour (findColour (panelColourId, true));
    g.fillRect (panelArea);

    const auto outline = findColour (outlineColourId, true);
    g.setColour (outline);
    g.drawRect (juce::Rectangle<float> ((float)panelArea.getX(), (float)panelArea.getY(),
                                        (float)juce::jmax (0, panelArea.getWidth()),
                                        (float)juce::jmax (0, panelArea.getHeight())),
                1.0f);

    // Children paint after their parent, so the caption takes a changed outline colour in this
    // same pass.
    caption.setColour (juce::Label::textColourId, outline);
}
} // namespace kelvrofx
