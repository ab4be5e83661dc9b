#pragma once

#include "resources/art/DesignLayout.h"

#include <juce_graphics/juce_graphics.h>

// The editor's images, drawn in code. The build runs tarvolen-artgen, which writes them as PNG files that are
// then embedded; nothing drawn here is committed.

namespace tarvolen::art
{
/** The colours the images use: the skin's palette, and the greys of the backdrop. */
namespace colours
{
const juce::Colour background{0xff282828};
const juce::Colour controlLine{0xff684338};
const juce::Colour thickenLine{0xff867d59};
const juce::Colour flavourLine{0xff627961};
const juce::Colour control{0xffcd8d7a};
const juce::Colour thicken{0xffdbcc95};
const juce::Colour flavour{0xffc3e2c2};
const juce::Colour output{0xff7a82cd};

const juce::Colour backdropTop{0xff2b2b2b};
const juce::Colour backdropBottom{0xff242424};
const juce::Colour header{0xff202020};
const juce::Colour headerEdge{0xff343434};
const juce::Colour panel{0xff2e2e2e};
const juce::Colour panelEdge{0xff373737};
const juce::Colour name{0xffe6e6e6};
const juce::Colour maker{0xffc1c1c1};
const juce::Colour glyph{0xffd6d6d6};
} // namespace colours

/** The typeface of the names, or null for the fallback sans-serif font. */
struct Typefaces
{
    juce::Typeface::Ptr names;

    juce::Font withHeight (float height) const;
};

/** bg.png: the window's backdrop at twice the design size, 1664 x 1008, without alpha. */
juce::Image drawBackground();

/** plugin_logo.png, 212 x 36: the product's name with a mark in the section colours. */
juce::Image drawPluginLogo (const Typefaces& typefaces);

/** company_logo.png, 120 x 24: the maker's name with its mark. */
juce::Image drawCompanyLogo (const Typefaces& typefaces);

/** bypass_icon.png, 49 x 70: a power glyph on transparent. */
juce::Image drawBypassIcon();

/** The panel behind each section and the header band, in design pixels. */
juce::Rectangle<float> headerBand();
juce::Rectangle<float> sectionPanel (resources::layout::Area area);
} // namespace tarvolen::art
