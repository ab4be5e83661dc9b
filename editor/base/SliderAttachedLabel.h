#pragma once

#include "editor/base/ColourIds.h"
#include "editor/base/ControlAttachedLabelEmitter.h"
#include "framework/params/Lifetime.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quendrix
{
/** A control's label: shows what its emitter tells it (caption or value text) and, after a double-click,
    lets the user type a value, prepared as a plain number.

    Only a confirmed edit (Return, or the editor losing the focus) is applied; Escape applies nothing. While
    the editor is open the label keeps the user's typing: texts from the emitter (a value changed by
    automation, say) wait and are shown when the editor closes. The emitter must outlive the label. */
class SliderAttachedLabel : public juce::Component,
                            public juce::Label::Listener,
                            public ControlAttachedLabelEmitter::Listener
{
public:
    enum ColourIds : int
    {
        textColourId = colour_ids::SliderAttachedLabel::textColourId
    };

    SliderAttachedLabel (ControlAttachedLabelEmitter& emitter,
                         std::function<juce::String (float)> editTextFormatter);
    ~SliderAttachedLabel() override;

    void setFont (const juce::Font& font);

    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override {}
    void resized() override;
    void colourChanged() override;
    void enablementChanged() override;
    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;

    void labelTextChanged (juce::Label*) override {}
    void editorShown (juce::Label*, juce::TextEditor&) override;
    void editorHidden (juce::Label*, juce::TextEditor&) override;

    void controlTextChanged (const juce::String& text) override;

    /** The text on show (the label's, not the editor's). */
    juce::String getText() const { return label.getText(); }

    juce::Label& getLabel() noexcept { return label; }

    /** The text an editor opened on a value text starts with: the leading number (times 1000 after "khz")
       with as many decimals as the range's interval has (at most 4), or a whole number for ranges stepping by
       0 or 1 and without a range. */
    static juce::String plainNumberForEditing (const juce::String& valueText,
                                               const std::optional<juce::NormalisableRange<float>>& range);

private:
    /** A label that remembers whether its editor was closed by a confirmation (Return, focus loss, a click
        elsewhere while editing) or by Escape, and draws its text in the colour the attached label's ID gives
        when it paints (JUCE's drawing would take the copy made at the last colour change). */
    class EditableLabel : public juce::Label
    {
    public:
        explicit EditableLabel (SliderAttachedLabel& o) : owner (o) {}

        bool takeConfirmation() { return std::exchange (confirmed, false); }

        void paint (juce::Graphics&) override;

    protected:
        void textEditorReturnKeyPressed (juce::TextEditor& textEditor) override
        {
            confirmed = true;
            juce::Label::textEditorReturnKeyPressed (textEditor);
        }

        void textEditorEscapeKeyPressed (juce::TextEditor& textEditor) override
        {
            confirmed = false;
            juce::Label::textEditorEscapeKeyPressed (textEditor);
        }

    private:
        SliderAttachedLabel& owner;
        bool confirmed = false;
    };

    /** The colour the label's text takes now: textColourId looked up here, at half alpha while disabled. */
    juce::Colour currentTextColour() const;

    /** Copies the colours into the label, which JUCE copies into the editor it opens. */
    void updateColours();

    ControlAttachedLabelEmitter* emitter;
    EditableLabel label{*this};
    juce::Font font;
    juce::Justification justification = juce::Justification::centred;
    std::function<juce::String (float)> editTextFormatter;
    Lifetime lifetime;
};
} // namespace quendrix
