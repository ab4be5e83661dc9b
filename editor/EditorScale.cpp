/*
 * Turns a display's size and density into limits for the window's scale, a scale into a window
 * size, and a window size back into a scale and a picture area. The limits come first: the opening
 * scale and the scale of a picture are both clamped to them. Nothing is kept between calls, so new
 * limits take effect only where the caller passes them in.
 */
#include "editor/EditorScale.h"

#include <cmath>

namespace quendrix::editor_scale
{
std::optional<DisplayInfo> mainDisplay()
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();

    for (const auto& display : displays.displays)
        if (display.isMain)
            return DisplayInfo{display.totalArea, display.userArea, display.dpi};

    return std::nullopt;
}

Limits limitsFor (const std::optional<DisplayInfo>& display)
{
    Limits limits;

    if (!display.has_value())
        return limits;

    const auto dpi = std::isfinite (display->dpi) && display->dpi > 0.0 ? (float)display->dpi : referenceDpi;
    const auto area = (float)display->totalArea.getWidth() * (float)display->totalArea.getHeight();
    const auto sizeRatio = std::sqrt (area / (float)referenceArea);

    // At 192 DPI on 1920 x 1080 the default is 2 and the range 1.33 to 3. With a user area of 1920
    // x 1040 the cap below is 0.9 * min (2.31, 2.06) = 1.86, which pulls the maximum and the
    // default down to 1.86 and leaves the minimum at 1.33.
    limits.defaultScale = dpi / referenceDpi * sizeRatio;
    limits.minimum = limits.defaultScale / 1.5f;
    limits.maximum = limits.defaultScale * 1.5f;

    // The window always fits the screen. An empty user area (a display that reports none) sets no cap.
    const auto& user = display->userArea;

    if (user.getWidth() > 0 && user.getHeight() > 0)
    {
        const auto cap = screenShare * juce::jmin ((float)user.getWidth() / (float)designWidth,
                                                   (float)user.getHeight() / (float)designHeight);
        limits.maximum = juce::jmin (limits.maximum, cap);
    }

    // The default is cut to the capped maximum before the minimum is cut to the default, so that
    // minimum <= default <= maximum holds on return.
    limits.defaultScale = juce::jmin (limits.defaultScale, limits.maximum);
    limits.minimum = juce::jmin (limits.minimum, limits.defaultScale);
    return limits;
}

float clamp (const Limits& limits, float scale)
{
    if (scale < limits.minimum)
        return limits.minimum;

    return juce::jmin (limits.maximum, scale);
}

float openingScale (const Limits& limits, std::optional<double> stored)
{
    return clamp (limits, stored.has_value() ? (float)*stored : limits.defaultScale);
}

std::optional<double> storedScale (const juce::var& property)
{
    // A void var would convert to 0, which is finite and would open the window at the minimum
    // instead of the default.
    if (property.isVoid() || property.isUndefined())
        return std::nullopt;

    const auto value = (double)property;

    if (!std::isfinite (value))
        return std::nullopt;

    return value;
}

Picture pictureFor (const Limits& limits, int width, int height)
{
    // A window at the design's aspect, to the pixel that rounding leaves, shows it at the scale of its
    // height.
    const auto byHeight = clamp (limits, (float)height / (float)designHeight);
    const auto sizeByHeight = windowSize (byHeight);

    // 998 x 605 gives 605 / 504 = 1.2004, whose own size is 999 x 605: one pixel off, so the
    // picture still covers the window.
    if (std::abs (sizeByHeight.x - width) <= 1 && std::abs (sizeByHeight.y - height) <= 1)
        return {byHeight, {0, 0, width, height}};

    const auto fit = juce::jmin ((float)width / (float)designWidth, (float)height / (float)designHeight);
    const auto scale = clamp (limits, fit);
    auto size = windowSize (scale);

    // A picture that fits is not taken past the window by the rounding of its size.
    if (scale <= fit)
        size = {juce::jmin (size.x, width), juce::jmin (size.y, height)};

    // At scale 1 a window of 1000 x 504 puts the picture at x = (1000 - 832) / 2 = 84.
    return {scale,
            {juce::jmax (0, (width - size.x) / 2), juce::jmax (0, (height - size.y) / 2), size.x, size.y}};
}

juce::Point<int> windowSize (float scale)
{
    const auto height = (int)std::lrint ((float)designHeight * scale);
    // 832 / 504 = 104 / 63: the exact width is never halfway between two integers.
    const auto width = (int)std::lrint ((double)height * designWidth / designHeight);
    return {width, height};
}

juce::Point<int> limitSize (float scale)
{
    return {(int)((float)designWidth * scale), (int)((float)designHeight * scale)};
}

double aspectRatio()
{
    return (double)((float)designWidth / (float)designHeight);
}
} // namespace quendrix::editor_scale
