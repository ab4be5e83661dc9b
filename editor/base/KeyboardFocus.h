#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quendrix::keyboard_focus
{
/** The editor's keyboard rules. Nothing in the editor acts on keys but its text entries (the save panel's
   name field, a value label's editor while it is open); the buttons and the viewports take no keyboard focus.

    An embedded editor on X11 meets a window manager that focuses the host's top-level window on every click:
    the editor's window loses the input focus, the click gives the keyboard focus to what was clicked, and
    when the window gets the input focus back JUCE hands the keyboard focus to the component that had it
    before the click, without a word to the text entry that has just taken it. The main component, which
    wants the keyboard so that a click beside a text entry ends it, is the one to which JUCE hands it back;
    it calls keepOnTextEntry when it gains the keyboard that way, and a text entry that is open keeps it.
    When a text entry ends, the keyboard goes back to the host (textEntryEnded), so that its shortcuts work
   again: the host sees no key while the input focus stays on the editor's window. */

/** The text entry that shows inside root and takes keys: the last such text editor in paint order (the one on
    top), or none. */
juce::TextEditor* showingTextEntry (juce::Component& root);

/** Gives the keyboard focus to the text entry that shows inside root, when one does and it lacks it; returns
    whether it did. */
bool keepOnTextEntry (juce::Component& root);

/** A text entry of the window that holds component has ended (the entry given, or any): when the window has
    the input focus and no other text entry has the keyboard now, the input focus goes to the host's window
    around it. Returns whether it did. Does nothing for a component that is not on the screen. */
bool textEntryEnded (juce::Component& component, const juce::Component* endingEntry = nullptr);
} // namespace quendrix::keyboard_focus
