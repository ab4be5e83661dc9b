#include "resources/art/Artwork.h"

#include "framework/platform/ProductConstants.h"

namespace tarvolen::art
{
namespace layout = resources::layout;

namespace
{
/** The space left between a panel's edge and the widgets in it, in design pixels. */
constexpr float panelMargin = 6.0f;
constexpr float panelCorner = 6.0f;

/** One image pixel of the background, in design pixels. */
constexpr float hairline = 1.0f / (float)layout::backgroundScale;

juce::Rectangle<int> boundsOf (const layout::Box& box)
{
    return {box.x, box.y, box.width, box.height};
}

/** The smallest rectangle that holds every widget and divider of the area. */
juce::Rectangle<int> extentOf (layout::Area area)
{
    juce::Rectangle<int> extent;
    auto add = [&] (const layout::Box& box)
    {
        if (box.area == area)
            extent = extent.isEmpty() ? boundsOf (box) : extent.getUnion (boundsOf (box));
    };
    for (const auto& box : layout::widgets)
        add (box);
    for (const auto& box : layout::dividers)
        add (box);
    return extent;
}

juce::Colour accentOf (layout::Area area)
{
    switch (area)
    {
    case layout::Area::control:
        return colours::controlLine;
    case layout::Area::thicken:
        return colours::thickenLine;
    case layout::Area::flavour:
        return colours::flavourLine;
    case layout::Area::output:
        return colours::output.withMultipliedBrightness (0.6f);
    case layout::Area::header:
        break;
    }
    return colours::headerEdge;
}

/** The largest font of the typeface, at most maxHeight tall, in which text fits maxWidth. */
juce::Font fitted (const Typefaces& typefaces, const juce::String& text, float maxHeight, float maxWidth)
{
    auto font = typefaces.withHeight (maxHeight);
    const auto width = font.getStringWidthFloat (text);
    if (width > maxWidth)
        font = typefaces.withHeight (maxHeight * maxWidth / width);
    return font;
}

juce::Image transparentImage (int width, int height)
{
    return juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
}
} // namespace

juce::Font Typefaces::withHeight (float height) const
{
    if (names != nullptr)
        return juce::Font (names).withHeight (height);
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), height, juce::Font::plain);
}

juce::Rectangle<float> headerBand()
{
    const auto extent = extentOf (layout::Area::header);
    return {0.0f, 0.0f, (float)layout::designWidth, (float)extent.getBottom() + 15.0f};
}

juce::Rectangle<float> sectionPanel (layout::Area area)
{
    // Every panel spans the same height: from above the highest widget of any section to below the lowest.
    int top = layout::designHeight, bottom = 0;
    for (auto a : {layout::Area::control, layout::Area::thicken, layout::Area::flavour, layout::Area::output})
    {
        top = juce::jmin (top, extentOf (a).getY());
        bottom = juce::jmax (bottom, extentOf (a).getBottom());
    }
    const auto extent = extentOf (area);
    return juce::Rectangle<float> ((float)extent.getX(), (float)top, (float)extent.getWidth(),
                                   (float)(bottom - top))
        .expanded (panelMargin);
}

juce::Image drawBackground()
{
    constexpr int scale = layout::backgroundScale;
    juce::Image image (juce::Image::RGB, layout::designWidth * scale, layout::designHeight * scale, false,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale ((float)scale));

    // A backdrop that darkens a little towards the bottom, around the window colour.
    g.setGradientFill (juce::ColourGradient::vertical (colours::backdropTop, 0.0f, colours::backdropBottom,
                                                       (float)layout::designHeight));
    g.fillRect (0, 0, layout::designWidth, layout::designHeight);

    // The header band, with a hairline below it.
    const auto header = headerBand();
    g.setColour (colours::header);
    g.fillRect (header);
    g.setColour (colours::headerEdge);
    g.fillRect (header.getX(), header.getBottom(), header.getWidth(), hairline);

    // One panel per section and one for the output column: flat inside, a hairline edge, and a short accent
    // in the section's line colour along the top.
    for (auto area :
         {layout::Area::control, layout::Area::thicken, layout::Area::flavour, layout::Area::output})
    {
        const auto panel = sectionPanel (area);
        g.setColour (colours::panel);
        g.fillRoundedRectangle (panel, panelCorner);
        g.setColour (colours::panelEdge);
        g.drawRoundedRectangle (panel.reduced (hairline / 2.0f), panelCorner, hairline);
        g.setColour (accentOf (area));
        g.fillRect (panel.getX() + 2.0f * panelCorner, panel.getY(), panel.getWidth() - 4.0f * panelCorner,
                    2.0f * hairline);
    }
    return image;
}

juce::Image drawPluginLogo (const Typefaces& typefaces)
{
    auto image = transparentImage (212, 36);
    juce::Graphics g (image);

    // The mark: three bars in the section colours, like meters at three levels.
    const juce::Colour bars[] = {colours::control, colours::thicken, colours::flavour};
    const float heights[] = {20.0f, 30.0f, 14.0f};
    for (int i = 0; i < 3; ++i)
    {
        g.setColour (bars[i]);
        g.fillRoundedRectangle (2.0f + 9.0f * (float)i, 33.0f - heights[i], 6.0f, heights[i], 2.0f);
    }

    const auto name = juce::String (quendrix::product::productName).toLowerCase();
    const juce::Rectangle<float> textArea (34.0f, 0.0f, 176.0f, 36.0f);
    g.setColour (colours::name);
    g.setFont (fitted (typefaces, name, 34.0f, textArea.getWidth()));
    g.drawText (name, textArea, juce::Justification::centredLeft, false);
    return image;
}

juce::Image drawCompanyLogo (const Typefaces& typefaces)
{
    auto image = transparentImage (120, 24);
    juce::Graphics g (image);

    // The mark: a chevron over a bar.
    juce::Path chevron;
    chevron.startNewSubPath (2.5f, 5.0f);
    chevron.lineTo (9.5f, 16.0f);
    chevron.lineTo (16.5f, 5.0f);
    g.setColour (colours::maker);
    g.strokePath (chevron,
                  juce::PathStrokeType (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.fillRoundedRectangle (3.0f, 19.0f, 13.0f, 2.0f, 1.0f);

    const auto name = juce::String (quendrix::product::companyName).toLowerCase();
    const juce::Rectangle<float> textArea (22.0f, 0.0f, 97.0f, 24.0f);
    g.setFont (fitted (typefaces, name, 23.0f, textArea.getWidth()));
    g.drawText (name, textArea, juce::Justification::centredLeft, false);
    return image;
}

juce::Image drawBypassIcon()
{
    auto image = transparentImage (49, 70);
    juce::Graphics g (image);

    // A ring open at the top, and a bar down into the opening.
    const juce::Point<float> centre (24.5f, 37.0f);
    const float radius = 16.0f;
    const float gap = juce::degreesToRadians (38.0f);
    juce::Path ring;
    ring.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, gap,
                        juce::MathConstants<float>::twoPi - gap, true);
    juce::Path bar;
    bar.startNewSubPath (centre.x, centre.y - radius - 4.0f);
    bar.lineTo (centre.x, centre.y - 3.0f);

    const juce::PathStrokeType stroke (4.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.setColour (colours::glyph);
    g.strokePath (ring, stroke);
    g.strokePath (bar, stroke);
    return image;
}
} // namespace tarvolen::art
