#pragma once

#include "support/ParamsTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cmath>
#include <vector>

/** Helpers for the tests of widgets and attachments, headless: synthesised mouse events, snapshots and pixel
    reads, and a record of what a host parameter told its host. */
namespace widget_test
{
/** A mouse event on the component at a position, with modifiers; the press started at downPosition. */
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position,
                                 juce::ModifierKeys mods = {}, juce::Point<float> downPosition = {},
                                 int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, downPosition,
                             now, clicks, position != downPosition);
}

inline const juce::ModifierKeys leftButton{juce::ModifierKeys::leftButtonModifier};
inline const juce::ModifierKeys leftButtonShift{juce::ModifierKeys::leftButtonModifier |
                                                juce::ModifierKeys::shiftModifier};

/** Presses at `from`, drags through the given offsets (relative to `from`) and releases at the last one. */
inline void drag (juce::Component& component, juce::Point<float> from,
                  const std::vector<std::pair<juce::Point<float>, juce::ModifierKeys>>& moves)
{
    const auto firstMods = moves.empty() ? leftButton : moves.front().second;
    component.mouseDown (mouseAt (component, from, firstMods, from));

    for (const auto& [offset, mods] : moves)
        component.mouseDrag (mouseAt (component, from + offset, mods, from));

    const auto last = moves.empty() ? from : from + moves.back().first;
    component.mouseUp (mouseAt (component, last, moves.empty() ? leftButton : moves.back().second, from));
}

/** The component painted into an image of its own size (its children included). */
inline juce::Image snapshot (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

inline juce::Colour pixel (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y);
}

/** A line of drawn pixels in an image: a run of rows holding pixels above an alpha, between fully empty rows,
    with the columns those pixels span (right and bottom exclusive). */
struct InkLine
{
    int top, bottom, left, right;

    int width() const { return right - left; }
};

/** The lines of drawn pixels in the image, top first: the lines of a text drawn on transparent pixels. */
inline std::vector<InkLine> inkLines (const juce::Image& image, int minAlpha = 64)
{
    std::vector<InkLine> lines;
    bool inLine = false;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        int left = image.getWidth(), right = 0;

        for (int x = 0; x < image.getWidth(); ++x)
        {
            if (image.getPixelAt (x, y).getAlpha() >= minAlpha)
            {
                left = juce::jmin (left, x);
                right = x + 1;
            }
        }

        if (right == 0)
        {
            inLine = false;
            continue;
        }

        if (!inLine)
            lines.push_back ({y, y, left, right});

        auto& line = lines.back();
        line.bottom = y + 1;
        line.left = juce::jmin (line.left, left);
        line.right = juce::jmax (line.right, right);
        inLine = true;
    }

    return lines;
}

/** How wide the text's drawn pixels are when it is drawn in one line in the font at its natural width. */
inline int naturalInkWidth (const juce::String& text, const juce::Font& font, int minAlpha = 64)
{
    const auto width = (int)std::ceil (font.getStringWidthFloat (text)) + 8;
    const auto height = (int)std::ceil (font.getHeight()) + 8;
    juce::Image image (juce::Image::ARGB, width, height, true);

    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawSingleLineText (text, 4, 4 + (int)std::ceil (font.getAscent()));
    }

    const auto lines = inkLines (image, minAlpha);
    return lines.size() == 1 ? lines.front().width() : -1;
}

//==================================================================================================================
/** What a host parameter told its host: every gesture start and end and every value, in order. */
class HostRecorder : private juce::AudioProcessorParameter::Listener
{
public:
    explicit HostRecorder (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~HostRecorder() override { parameter.removeListener (this); }

    enum class Kind
    {
        begin,
        end,
        value
    };

    struct Event
    {
        Kind kind;
        float value;
    };

    int count (Kind kind) const
    {
        int n = 0;

        for (const auto& e : events)
            n += e.kind == kind ? 1 : 0;

        return n;
    }

    /** True when the gestures never nest, every one is closed, and every value falls inside one. */
    bool valuesInsideUnnestedGestures() const
    {
        bool open = false;

        for (const auto& e : events)
        {
            if (e.kind == Kind::begin)
            {
                if (open)
                    return false;

                open = true;
            }
            else if (e.kind == Kind::end)
            {
                if (!open)
                    return false;

                open = false;
            }
            else if (!open)
            {
                return false;
            }
        }

        return !open;
    }

    void clear() { events.clear(); }

    std::vector<Event> events;

private:
    void parameterValueChanged (int, float v) override { events.push_back ({Kind::value, v}); }
    void parameterGestureChanged (int, bool starting) override
    {
        events.push_back ({starting ? Kind::begin : Kind::end, 0.0f});
    }

    juce::AudioProcessorParameter& parameter;
};
} // namespace widget_test
