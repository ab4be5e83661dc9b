#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <memory>

namespace quendrix
{
/** Settings that belong to the machine rather than to a host project: one value tree kept in one file,
   written whenever the tree changes and read back whenever another process changes the file.

    With a background thread, saves are deferred to it and it polls the file twice a second; without one,
   every change is saved at once on the changing thread. The file is always replaced whole (written to a
   temporary file first), and only a tree that parses completely and has the expected type is taken from it.
 */
class Preferences : public juce::ValueTree::Listener, public juce::TimeSliceClient
{
public:
    /** Reads the file, or creates it holding an empty tree of treeType when it does not exist yet. */
    Preferences (const juce::File& file, const juce::Identifier& treeType, bool useBackgroundThread = true,
                 bool showWriteErrors = false);
    ~Preferences() override;

    /** The preferences. With a background thread, hold getLock() for writing while changing or reading the
       tree on another thread, since a reload replaces it. */
    juce::ValueTree& getTree() noexcept { return tree; }
    juce::ReadWriteLock& getLock() noexcept { return lock; }
    juce::File getFile() const { return juce::File (filePath); }

    /** Writes the tree to the file; returns whether the file was written. */
    bool save();

    /** Takes the tree from the file (or creates the file); returns whether a tree was taken from it. */
    bool reload();

    // juce::ValueTree::Listener
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { treeChanged(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { treeChanged(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { treeChanged(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { treeChanged(); }
    void valueTreeParentChanged (juce::ValueTree&) override {}
    void valueTreeRedirected (juce::ValueTree&) override {}

    // juce::TimeSliceClient
    int useTimeSlice() override;

    static constexpr juce::int64 maxFileSize = 16 << 20;

private:
    void treeChanged();
    void reportWriteError();
    juce::int64 fileTime() const;

    const juce::Identifier treeType;
    juce::ReadWriteLock lock;
    const juce::String filePath;
    std::atomic<juce::int64> lastFileTime{0};
    juce::ValueTree tree;
    std::unique_ptr<juce::TimeSliceThread> thread;
    std::atomic<int> savePending{0};
    std::atomic<bool> showWriteErrors;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Preferences)
    JUCE_DECLARE_NON_COPYABLE (Preferences)
};
} // namespace quendrix
