#pragma once

#include "editor/base/ColourIds.h"
#include "editor/base/QuendrixLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quendrix
{
/** A thin scroll bar that draws only its thumb, in thumbColourId as the bar's parent finds it. */
class ScrollbarBase : public juce::ScrollBar
{
public:
    enum ColourIds : int
    {
        thumbColourId = colour_ids::ScrollbarBase::thumbColourId
    };

    explicit ScrollbarBase (bool isVertical);
    ~ScrollbarBase() override;

    class ScrollbarLnF : public QuendrixLookAndFeel
    {
    public:
        void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                            bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                            bool isMouseDown) override;
    };

private:
    ScrollbarLnF lnf;
};

//==================================================================================================================
/** A viewport whose scroll bars are thin overlay bars: they appear while the pointer is over the viewport (or
    any of its children) and fade out when it leaves. JUCE's own bars are never shown; wheel scrolling stays
    allowed along the enabled axis (vertical only). It takes no keyboard focus (only text entries do). */
class ViewportBase : public juce::Viewport
{
public:
    explicit ViewportBase (const juce::String& name);
    ~ViewportBase() override;

    /** Called with the top-left corner of the newly visible area. */
    std::function<void (int x, int y)> onVisibleAreaChanged;

    void setScrollBarThickness (float thickness);
    void setScrollBarInset (float inset);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void resized() override;
    void visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea) override;

    ScrollbarBase& getOverlayBar (bool vertical) noexcept { return vertical ? verticalBar : horizontalBar; }
    float getFadeOutMs() const noexcept { return fadeOutMs; }

protected:
    void updateScrollBars();

    struct ScrollBarListener : public juce::ScrollBar::Listener
    {
        std::function<void (juce::ScrollBar*, double newRangeStart)> onScroll;

        void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override
        {
            if (onScroll)
                onScroll (bar, newRangeStart);
        }
    };

    bool verticalScrollEnabled = true;
    bool horizontalScrollEnabled = false;
    ScrollbarBase verticalBar{true};
    ScrollbarBase horizontalBar{false};
    ScrollBarListener scrollBarListener;
    juce::ComponentAnimator animator;
    bool fadeEnabled = true;
    float shownAlpha = 1.0f;
    float fadeOutMs = 250.0f;
    float scrollBarThickness = 5.0f;
    float scrollBarInset = 10.0f;
};
} // namespace quendrix
