/*
 * Searches the component tree for the open text editor, puts JUCE's keyboard focus on it, and
 * passes the window's input focus to the host once no other entry holds the keyboard; no state is
 * kept between calls.
 */
#include "editor/base/KeyboardFocus.h"

#include "framework/platform/HostKeyboard.h"

namespace quendrix::keyboard_focus
{
juce::TextEditor* showingTextEntry (juce::Component& root)
{
    for (int i = root.getNumChildComponents(); --i >= 0;)
    {
        auto* child = root.getChildComponent (i);

        if (!child->isVisible() || !child->isEnabled())
            continue;

        // Children paint over their parent and later siblings over earlier ones, so the backward
        // walk searches inside a child before testing the child itself.
        if (auto* entry = showingTextEntry (*child))
            return entry;

        if (auto* editor = dynamic_cast<juce::TextEditor*> (child);
            editor != nullptr && !editor->isReadOnly() && editor->getWantsKeyboardFocus() &&
            editor->isShowing())
            return editor;
    }

    return nullptr;
}

bool keepOnTextEntry (juce::Component& root)
{
    auto* entry = showingTextEntry (root);

    if (entry == nullptr || entry->hasKeyboardFocus (false))
        return false;

    entry->grabKeyboardFocus();
    // Read again, since the grab can fail or a focus callback can move the focus on.
    return entry->hasKeyboardFocus (false);
}

bool textEntryEnded (juce::Component& component, const juce::Component* endingEntry)
{
    auto* peer = component.getPeer();

    if (peer == nullptr || !peer->isFocused())
        return false;

    // Another entry that has taken the keyboard in the meantime (a value label's editor opened while this one
    // closes) keeps it.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    // The ending entry may still hold the focus while it closes, so it doesn't count as another
    // entry.
    if (auto* entry = dynamic_cast<juce::TextEditor*> (focused);
        entry != nullptr && entry != endingEntry && entry->isShowing() && entry->getPeer() == peer)
        return false;

    return platform::giveKeyboardToHost ((std::uintptr_t)peer->getNativeHandle());
}

} // namespace quendrix::keyboard_focus
