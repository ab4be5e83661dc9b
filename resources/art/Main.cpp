// tarvolen-artgen: draws the editor's images and writes them as PNG files, for the build to embed.

#include "resources/art/Artwork.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <iostream>

namespace
{
int usage()
{
    std::cerr
        << "usage: tarvolen-artgen OUTPUT_FOLDER [--font FILE.ttf]\n"
           "Writes bg.png, plugin_logo.png, company_logo.png and bypass_icon.png. The names are set in the\n"
           "TrueType font given, or in a fallback font without one.\n";
    return 2;
}

/** Loads the typeface of the names; null (the fallback font) when no file is given or it cannot be read. */
juce::Typeface::Ptr loadTypeface (const juce::String& path)
{
    if (path.isEmpty())
    {
        std::cout << "tarvolen-artgen: no font given, the names are set in a fallback font\n";
        return nullptr;
    }

    juce::MemoryBlock data;
    if (!juce::File (path).loadFileAsData (data) || data.isEmpty())
    {
        std::cerr << "tarvolen-artgen: cannot read the font " << path
                  << ", the names are set in a fallback font\n";
        return nullptr;
    }

    auto typeface = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    if (typeface == nullptr)
        std::cerr << "tarvolen-artgen: " << path << " is not a font JUCE can read, the names are set in a "
                  << "fallback font\n";
    return typeface;
}

/** Writes the image as a PNG file, through a temporary file so that a build never sees half a file. */
bool writePng (const juce::Image& image, const juce::File& file)
{
    const auto partial = file.getSiblingFile (file.getFileName() + ".part");
    partial.deleteFile();
    {
        juce::FileOutputStream out (partial);
        juce::PNGImageFormat png;
        if (!out.openedOk() || !png.writeImageToStream (image, out))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return partial.moveFileTo (file);
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.isEmpty() || args[0].startsWith ("-"))
        return usage();

    juce::String fontPath;
    for (int i = 1; i < args.size(); ++i)
    {
        if (args[i] == "--font" && i + 1 < args.size())
            fontPath = args[++i];
        else
            return usage();
    }

    // Only for JUCE's singletons (the font list), which it deletes again at the end.
    juce::ScopedJuceInitialiser_GUI juceInit;

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (args[0]));
    if (!folder.createDirectory())
    {
        std::cerr << "tarvolen-artgen: cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    namespace art = tarvolen::art;
    const art::Typefaces typefaces{loadTypeface (fontPath)};

    const std::pair<const char*, std::function<juce::Image()>> images[] = {
        {"bg.png", [] { return art::drawBackground(); }},
        {"plugin_logo.png", [&] { return art::drawPluginLogo (typefaces); }},
        {"company_logo.png", [&] { return art::drawCompanyLogo (typefaces); }},
        {"bypass_icon.png", [] { return art::drawBypassIcon(); }},
    };

    for (const auto& [name, draw] : images)
    {
        const auto file = folder.getChildFile (name);
        if (!writePng (draw(), file))
        {
            std::cerr << "tarvolen-artgen: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
    }
    return 0;
}
