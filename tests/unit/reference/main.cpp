// The reference-render program. Run as a test program it compares renders of the current code with the stored
// excerpts; run with --write FOLDER it renders every case and writes the excerpts there instead (what
// scripts/render-reference does with the build of a chosen commit).

#include "ReferenceRenders.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstring>
#include <iostream>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    if (argc == 3 && std::strcmp (argv[1], "--write") == 0)
    {
        const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
        for (const auto& renderCase : reference::cases())
        {
            const auto file = folder.getChildFile (reference::fileNameFor (renderCase));
            if (!reference::write (reference::render (renderCase), file))
            {
                std::cerr << "cannot write " << file.getFullPathName() << "\n";
                return 1;
            }
            std::cout << "wrote " << file.getFullPathName() << "\n";
        }
        return 0;
    }

    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
