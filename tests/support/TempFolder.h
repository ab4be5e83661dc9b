#pragma once

#include <juce_core/juce_core.h>

namespace testfiles
{
/** A fresh folder under the system's temporary folder, removed with everything in it. */
struct TempFolder
{
    TempFolder()
        // Unique across processes: the tests run side by side, and two processes asking for "a name that does
        // not exist yet" at the same moment would get the same one.
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("tarvolen-test-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }

    ~TempFolder() { folder.deleteRecursively (false); }

    juce::File operator/ (const char* relative) const { return folder.getChildFile (relative); }
    operator juce::File() const { return folder; }

    const juce::File folder;
};
} // namespace testfiles
