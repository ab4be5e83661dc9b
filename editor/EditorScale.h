#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** The editor window's scale: the limits for a display, the scale it opens at, the sizes that follow. The
    main component is always laid out at the design size 832 x 504 and shown scaled. */
namespace quendrix::editor_scale
{
constexpr int designWidth = 832;
constexpr int designHeight = 504;

/** 1920 x 1080: the display area at which the size ratio is 1. */
constexpr int referenceArea = 1920 * 1080;
constexpr float referenceDpi = 96.0f;

/** The share of the display's user area that the largest window may take, so that its corner stays in
    reach. */
constexpr float screenShare = 0.9f;

/** What the scale limits depend on: the main display's whole area and the part of it left to windows (both in
    JUCE's logical pixels), and its density. */
struct DisplayInfo
{
    juce::Rectangle<int> totalArea;
    juce::Rectangle<int> userArea;
    double dpi = referenceDpi;
};

/** The main display as JUCE sees it; none when no display is marked main (no display at all, say). */
std::optional<DisplayInfo> mainDisplay();

struct Limits
{
    float defaultScale = 1.0f;
    float minimum = 1.0f / 1.5f;
    float maximum = 1.5f;
};

/** The default scale is the display's density over 96 DPI times the square root of its area over 1920 x 1080
    (a density that is not a positive finite number counts as 96); the window may be made 1.5 times smaller
    or larger. Then the window is kept on the screen: the maximum is at most 0.9 of the largest scale at which
    the design fits the user area, the default at most the maximum, the minimum at most the default. Without a
    display: 1, 1 / 1.5 and 1.5. */
Limits limitsFor (const std::optional<DisplayInfo>& display);

/** A scale within the limits: below the minimum the minimum, else at most the maximum. */
float clamp (const Limits& limits, float scale);

/** The scale the window opens at: the stored one (absent when it is not a finite number) or the default,
    within the limits. */
float openingScale (const Limits& limits, std::optional<double> stored);

/** The stored scale from the state's property: none when the property is missing or not a finite number. */
std::optional<double> storedScale (const juce::var& property);

/** Where the design shows in a window. A window at the design's aspect (to the pixel each way that rounding
    leaves) is covered whole, at the scale of its height within the limits. Any other shape, as a host may
    force it, shows the design at the largest scale at which it fits (the smaller of width / 832 and
    height / 504, within the limits), centred, the spare area left to the backdrop; a picture larger than the
    window (a window below the smallest size) keeps its top-left corner at the window's. */
struct Picture
{
    float scale = 1.0f;
    juce::Rectangle<int> area;
};

Picture pictureFor (const Limits& limits, int width, int height);

/** The window's size at a scale: the design height times the scale to the nearest integer (ties to even), and
    the width that keeps the design's aspect at that height, to the nearest integer. The width follows the
    height so that a window's size gives its scale back: a window stores height / 504 as its scale, and the
    next window opens at the same size again, where each side rounded on its own could come out a pixel wider
    or narrower (a stored 1.2 opened at 998 x 605, and the next window at 999 x 605). */
juce::Point<int> windowSize (float scale);

/** The constrainer's size at a scale: the design size times the scale, each truncated toward zero. */
juce::Point<int> limitSize (float scale);

/** The fixed aspect ratio of the window, 832 / 504. */
double aspectRatio();
} // namespace quendrix::editor_scale
