// The embedded artwork: the images decode at their sizes, the icons are white on transparent and point where
// they should, and the background leaves every widget of the editor's layout on a clear, flat panel.

#include "editor/skin/Palette.h"
#include "resources/EmbeddedResources.h"
#include "resources/art/Artwork.h"
#include "resources/art/DesignLayout.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <optional>
#include <memory>
#include <vector>

namespace res = tarvolen::resources;
namespace layout = tarvolen::resources::layout;

namespace
{
juce::Image decode (const unsigned char* data, std::size_t size)
{
    return juce::ImageFileFormat::loadFrom (data, size);
}

struct ImageCase
{
    const char* file;
    const unsigned char* data;
    const std::size_t& size;
    int width, height;
    bool transparent;
};

const ImageCase images[] = {
    {"bg.png", res::bg_png, res::bg_pngSize, 1664, 1008, false},
    {"plugin_logo.png", res::plugin_logo_png, res::plugin_logo_pngSize, 212, 36, true},
    {"company_logo.png", res::company_logo_png, res::company_logo_pngSize, 120, 24, true},
    {"bypass_icon.png", res::bypass_icon_png, res::bypass_icon_pngSize, 49, 70, true},
};

/** The share of the image's pixels whose alpha is at least the given value. */
double shareWithAlphaAtLeast (const juce::Image& image, int alpha)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += image.getPixelAt (x, y).getAlpha() >= alpha ? 1 : 0;
    return (double)count / (image.getWidth() * image.getHeight());
}

int largestChannelDifference (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()));
}
} // namespace

TEST (Artwork, ImagesDecodeAtTheirSizes)
{
    for (const auto& c : images)
    {
        SCOPED_TRACE (c.file);
        ASSERT_GT (c.size, 8u);
        const auto image = decode (c.data, c.size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);

        if (c.transparent)
        {
            // Something drawn on a transparent ground: not empty, not filled.
            const auto drawn = shareWithAlphaAtLeast (image, 128);
            EXPECT_GT (drawn, 0.05);
            EXPECT_LT (drawn, 0.6);
            EXPECT_LT (shareWithAlphaAtLeast (image, 1), 0.9);
        }
        else
        {
            // The background covers the window: opaque everywhere.
            EXPECT_EQ (shareWithAlphaAtLeast (image, 255), 1.0);
        }
    }
}

TEST (Artwork, LogosCarryTheirNames)
{
    // The names are the widest part of each logo: drawn pixels reach across most of its width.
    for (const auto& c : images)
    {
        if (!c.transparent || c.width < 100)
            continue;
        SCOPED_TRACE (c.file);
        const auto image = decode (c.data, c.size);
        int left = image.getWidth(), right = -1;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() >= 128)
                {
                    left = juce::jmin (left, x);
                    right = juce::jmax (right, x);
                }
        EXPECT_LT (left, image.getWidth() / 10);
        EXPECT_GT (right, image.getWidth() / 2);
    }
}

TEST (Artwork, DrawsInThePalettesColours)
{
    // The generator keeps a copy of the palette (it sits below the editor); the copy must not drift.
    namespace art = tarvolen::art::colours;
    const std::pair<juce::Colour, juce::Colour> pairs[] = {
        {art::background, kelvrofx::backgroundColour},   {art::controlLine, kelvrofx::controlLineColour},
        {art::thickenLine, kelvrofx::thickenLineColour}, {art::flavourLine, kelvrofx::flavourLineColour},
        {art::control, kelvrofx::controlColour},         {art::thicken, kelvrofx::thickenColour},
        {art::flavour, kelvrofx::flavourColour},         {art::output, kelvrofx::outputColour},
    };
    for (const auto& [copy, palette] : pairs)
        EXPECT_EQ (copy, palette) << copy.toDisplayString (true) << " is " << palette.toDisplayString (true)
                                  << " in the palette";
}

TEST (Artwork, BackgroundIsDarkAndNearlyFlat)
{
    const auto image = decode (res::bg_png, res::bg_pngSize);
    ASSERT_TRUE (image.isValid());

    // Around the window colour #282828: almost every pixel within a few steps of it, none bright.
    const auto window = juce::Colour (0xff282828);
    int near = 0, total = 0, brightest = 0;
    for (int y = 0; y < image.getHeight(); y += 2)
        for (int x = 0; x < image.getWidth(); x += 2)
        {
            const auto pixel = image.getPixelAt (x, y);
            near += largestChannelDifference (pixel, window) <= 12 ? 1 : 0;
            brightest =
                juce::jmax (brightest, (int)pixel.getRed(), (int)pixel.getGreen(), (int)pixel.getBlue());
            ++total;
        }
    EXPECT_GT ((double)near / total, 0.98);
    EXPECT_LT (brightest, 0xa0);
}

namespace
{
constexpr int bgScale = layout::backgroundScale;

/** The first pixel in the box (grown by a margin of image pixels) that differs from the box's top-left one by
    more than one step, or nothing when the box is flat. */
std::optional<juce::Point<int>> firstStep (const juce::Image& image, juce::Rectangle<int> box)
{
    const auto reference = image.getPixelAt (box.getX(), box.getY());
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            if (largestChannelDifference (image.getPixelAt (x, y), reference) > 1)
                return juce::Point<int> (x, y);
    return std::nullopt;
}

/** A design-pixel box as image pixels of the background, grown by one image pixel on every side. */
juce::Rectangle<int> inImage (const layout::Box& box)
{
    return juce::Rectangle<int> (box.x * bgScale, box.y * bgScale, box.width * bgScale, box.height * bgScale)
        .expanded (1);
}
} // namespace

TEST (Artwork, EveryWidgetSitsOnAFlatPanel)
{
    const auto image = decode (res::bg_png, res::bg_pngSize);
    ASSERT_TRUE (image.isValid());

    // No panel edge, accent or gradient runs under a widget or a divider: each of their rectangles is flat,
    // and the widgets of one area share one panel colour.
    std::map<layout::Area, std::pair<const char*, juce::Colour>> areaColour;
    auto check = [&] (const layout::Box& box)
    {
        const auto area = inImage (box);
        ASSERT_TRUE (image.getBounds().contains (area)) << box.name;
        const auto step = firstStep (image, area);
        EXPECT_FALSE (step.has_value())
            << box.name << " (" << box.x << ", " << box.y << ", " << box.width << ", " << box.height
            << ") is not clear: the background changes at image pixel "
            << (step ? step->toString() : juce::String());

        const auto colour = image.getPixelAt (area.getX(), area.getY());
        const auto [first, inserted] = areaColour.try_emplace (box.area, box.name, colour);
        EXPECT_LE (largestChannelDifference (first->second.second, colour), 1)
            << box.name << " lies on another colour than " << first->second.first;
    };
    for (const auto& box : layout::widgets)
        check (box);
    for (const auto& box : layout::dividers)
        check (box);

    // The sections' panels stand apart from each other and from the header.
    EXPECT_GT (largestChannelDifference (areaColour.at (layout::Area::header).second,
                                         areaColour.at (layout::Area::control).second),
               4);
}

TEST (Artwork, TheClearCheckSeesPanelEdges)
{
    const auto image = decode (res::bg_png, res::bg_pngSize);
    ASSERT_TRUE (image.isValid());

    // Boxes that span the gaps between the sections and the step from the header down to the sections: each
    // crosses a panel's edge, which the check above would report.
    const layout::Box acrossEdges[] = {
        {"control to thicken", layout::Area::control, 236, 300, 40, 10},
        {"thicken to flavour", layout::Area::thicken, 482, 300, 38, 10},
        {"flavour to output", layout::Area::flavour, 727, 300, 38, 10},
        {"header to control", layout::Area::header, 100, 40, 10, 90},
        {"below the sections", layout::Area::control, 100, 440, 10, 60},
    };
    for (const auto& box : acrossEdges)
        EXPECT_TRUE (firstStep (image, inImage (box)).has_value()) << box.name;
}

namespace
{
struct IconCase
{
    const char* file;
    const unsigned char* data;
    const std::size_t& size;
    int width, height;
    std::vector<juce::Point<float>> drawn; // points (in view-box units) that the icon covers
    std::vector<juce::Point<float>> empty; // points that it leaves transparent
};

const IconCase icons[] = {
    {"arrow_down_icon.svg",
     res::arrow_down_icon_svg,
     res::arrow_down_icon_svgSize,
     11,
     9,
     {{5.5f, 2.0f}, {5.5f, 7.0f}, {2.0f, 1.0f}},
     {{1.0f, 7.0f}, {10.0f, 7.0f}}},
    {"arrow_left_icon.svg",
     res::arrow_left_icon_svg,
     res::arrow_left_icon_svgSize,
     9,
     12,
     {{6.0f, 6.0f}, {1.5f, 6.0f}, {7.5f, 2.0f}},
     {{1.0f, 1.0f}, {1.0f, 11.0f}}},
    {"arrow_right_icon.svg",
     res::arrow_right_icon_svg,
     res::arrow_right_icon_svgSize,
     9,
     12,
     {{3.0f, 6.0f}, {7.5f, 6.0f}, {1.5f, 2.0f}},
     {{8.0f, 1.0f}, {8.0f, 11.0f}}},
    {"limiter_icon.svg",
     res::limiter_icon_svg,
     res::limiter_icon_svgSize,
     12,
     11,
     {{6.0f, 6.0f}, {1.5f, 2.5f}, {10.5f, 2.5f}},
     {{1.0f, 10.0f}, {6.0f, 10.0f}, {1.0f, 0.5f}}},
    {"resize_icon.svg",
     res::resize_icon_svg,
     res::resize_icon_svgSize,
     24,
     24,
     {{14.5f, 14.5f}, {17.5f, 17.5f}, {9.0f, 20.0f}},
     {{4.0f, 4.0f}, {12.0f, 12.0f}, {20.0f, 20.0f}}},
    {"reset_icon.svg",
     res::reset_icon_svg,
     res::reset_icon_svgSize,
     9,
     12,
     {{8.0f, 7.25f}, {4.5f, 10.75f}, {3.5f, 3.75f}},
     {{4.5f, 7.25f}, {2.2f, 4.9f}, {8.0f, 1.0f}}},
    {"paste_icon.svg",
     res::paste_icon_svg,
     res::paste_icon_svgSize,
     13,
     16,
     {{0.75f, 6.0f}, {12.25f, 7.0f}, {6.0f, 15.25f}},
     {{2.2f, 2.2f}, {6.0f, 12.5f}, {12.5f, 15.5f}}},
};

constexpr float iconZoom = 8.0f;

juce::Image render (const juce::Drawable& drawable, int width, int height)
{
    juce::Image image (juce::Image::ARGB, (int)(width * iconZoom), (int)(height * iconZoom), true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (iconZoom));
    drawable.draw (g, 1.0f);
    return image;
}

juce::uint8 alphaAt (const juce::Image& image, juce::Point<float> p)
{
    return image.getPixelAt ((int)(p.x * iconZoom), (int)(p.y * iconZoom)).getAlpha();
}
} // namespace

TEST (Artwork, IconsAreWhiteOnTransparentAtTheirSizes)
{
    for (const auto& c : icons)
    {
        SCOPED_TRACE (c.file);
        const auto text = juce::String::fromUTF8 ((const char*)c.data, (int)c.size);
        const auto svg = juce::parseXML (text);
        ASSERT_NE (svg, nullptr);
        EXPECT_EQ (svg->getDoubleAttribute ("width"), c.width);
        EXPECT_EQ (svg->getDoubleAttribute ("height"), c.height);
        EXPECT_EQ (svg->getStringAttribute ("viewBox"),
                   juce::String ("0 0 ") + juce::String (c.width) + " " + juce::String (c.height));

        // Every colour the file names is white (or none).
        for (auto* element : svg->getChildIterator())
            for (const auto* name : {"fill", "stroke"})
                if (element->hasAttribute (name))
                    EXPECT_TRUE (element->getStringAttribute (name) == "white" ||
                                 element->getStringAttribute (name) == "none")
                        << element->getTagName() << " " << name << "=" << element->getStringAttribute (name);

        const auto drawable = juce::Drawable::createFromImageData (c.data, c.size);
        ASSERT_NE (drawable, nullptr);
        const auto image = render (*drawable, c.width, c.height);

        // Drawn pixels are white at any coverage; the rest is fully transparent.
        int drawn = 0, notWhite = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto pixel = image.getPixelAt (x, y);
                if (pixel.getAlpha() == 0)
                    continue;
                ++drawn;
                notWhite += (pixel.getAlpha() >= 64 &&
                             juce::jmin (pixel.getRed(), pixel.getGreen(), pixel.getBlue()) < 240)
                                ? 1
                                : 0;
            }
        EXPECT_GT (drawn, 0);
        EXPECT_EQ (notWhite, 0);

        // The shape: where it is drawn and where not (an arrow that points the wrong way fails here).
        for (auto p : c.drawn)
            EXPECT_GE (alphaAt (image, p), 200) << "at " << p.toString();
        for (auto p : c.empty)
            EXPECT_LE (alphaAt (image, p), 40) << "at " << p.toString();
    }
}
