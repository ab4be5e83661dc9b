/*
 * Lays two scroll bars of its own over a viewport's content and keeps them and the view in step. A
 * scroll on a bar reaches the lambda in scrollBarListener, which moves the view. A move or resize
 * of the view comes back through updateScrollBars, which places the bars and sets their ranges
 * silently, so the two directions do not feed each other. The pointer callbacks change only
 * whether the bars show.
 */
#include "editor/base/ViewportBase.h"

#include "editor/base/WidgetSupport.h"

namespace quendrix
{
ScrollbarBase::ScrollbarBase (bool isVertical) : juce::ScrollBar (isVertical)
{
    if (&getLookAndFeel() != &lnf)
        setLookAndFeel (&lnf);
}

ScrollbarBase::~ScrollbarBase()
{
    setLookAndFeel (nullptr);
}

void ScrollbarBase::ScrollbarLnF::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y,
                                                 int width, int height, bool isScrollbarVertical,
                                                 int thumbStartPosition, int thumbSize, bool, bool)
{
    g.setColour (colourFromParent (bar, thumbColourId));

    // The thumb's start and size run along the bar; across it the thumb takes the full extent.
    if (isScrollbarVertical)
        g.fillRect (
            juce::Rectangle<float> ((float)x, (float)thumbStartPosition, (float)width, (float)thumbSize));
    else
        g.fillRect (
            juce::Rectangle<float> ((float)thumbStartPosition, (float)y, (float)thumbSize, (float)height));
}

//==================================================================================================================
ViewportBase::ViewportBase (const juce::String& name) : juce::Viewport (name)
{
    setWantsKeyboardFocus (false);
    // The enabled flags are read once here: a derived class that changes them later has to call
    // this again for wheel scrolling to follow.
    setScrollBarsShown (false, false, verticalScrollEnabled, horizontalScrollEnabled);

    scrollBarListener.onScroll = [this] (juce::ScrollBar* bar, double newRangeStart)
    {
        // The bar's range is in content pixels, so its start is the new view position on that axis
        // and the other axis keeps its own. A start of 120.6 moves the view to 121, and
        // updateScrollBars then puts the bar at 121 too.
        const auto position = getViewPosition();

        if (bar == &verticalBar)
            setViewPosition (position.x, juce::roundToInt (newRangeStart));
        else if (bar == &horizontalBar)
            setViewPosition (juce::roundToInt (newRangeStart), position.y);
    };

    // Added hidden, and after the base has made its content holder, so the bars lie above the
    // content once mouseEnter shows them.
    addChildComponent (verticalBar);
    verticalBar.addListener (&scrollBarListener);
    addChildComponent (horizontalBar);
    horizontalBar.addListener (&scrollBarListener);

    addMouseListener (this, true);
}

ViewportBase::~ViewportBase()
{
    removeMouseListener (this);
    // scrollBarListener is declared after the bars and so is destroyed before them; it has to
    // leave their lists first.
    verticalBar.removeListener (&scrollBarListener);
    horizontalBar.removeListener (&scrollBarListener);
    animator.cancelAllAnimations (false);
}

void ViewportBase::setScrollBarThickness (float thickness)
{
    scrollBarThickness = thickness;
    updateScrollBars();
}

void ViewportBase::setScrollBarInset (float inset)
{
    scrollBarInset = inset;
    updateScrollBars();
}

void ViewportBase::mouseEnter (const juce::MouseEvent&)
{
    if (!fadeEnabled)
        return;

    // A fade in progress ends at once (its fading copy goes with it): the bar shows at full alpha.
    animator.cancelAllAnimations (true);

    for (auto [bar, enabled] :
         {std::pair{&verticalBar, verticalScrollEnabled}, {&horizontalBar, horizontalScrollEnabled}})
    {
        if (!enabled)
            continue;

        // A fade-out hides the bar itself, so it needs its visibility back as well as its alpha.
        bar->setVisible (true);
        bar->setAlpha (shownAlpha);
    }
}

void ViewportBase::mouseExit (const juce::MouseEvent& e)
{
    // The event may come from a child, in that child's coordinates. The far edges count as
    // outside: in a width of 300, x = 299.5 is still inside and 300 is not.
    const auto position = e.getEventRelativeTo (this).position;

    // Moving onto a child, or onto the bar, is not leaving.
    if (position.x >= 0.0f && position.y >= 0.0f && position.x < (float)getWidth() &&
        position.y < (float)getHeight())
        return;

    if (!fadeEnabled)
        return;

    for (auto [bar, enabled] :
         {std::pair{&verticalBar, verticalScrollEnabled}, {&horizontalBar, horizontalScrollEnabled}})
        if (enabled)
            animator.fadeOut (bar, (int)fadeOutMs);
}

void ViewportBase::resized()
{
    juce::Viewport::resized();
    updateScrollBars();
}

void ViewportBase::visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea)
{
    // The callback runs before the bars are updated, so they still hold the previous range during
    // it.
    if (onVisibleAreaChanged)
        onVisibleAreaChanged (newVisibleArea.getX(), newVisibleArea.getY());

    updateScrollBars();
}

void ViewportBase::updateScrollBars()
{
    const auto w = getWidth();
    const auto h = getHeight();
    auto* content = getViewedComponent();
    const auto contentWidth = content != nullptr ? content->getWidth() : 0;
    const auto contentHeight = content != nullptr ? content->getHeight() : 0;
    const auto position = getViewPosition();

    // Set without notification: a view moved by code is not a scroll by the user.
    if (verticalScrollEnabled)
    {
        // The inset is measured from the right edge to the bar's left side: a width of 300 with
        // inset 10 and thickness 5 puts the bar at 290 to 295.
        verticalBar.setBounds ((int)((float)w - scrollBarInset), 0, (int)scrollBarThickness, h);
        // The limits go first because the bar constrains its range to them. Content 1000 high in a
        // view 200 high, scrolled to 300, gives limits 0 to 1000 and a range of 300 to 500.
        verticalBar.setRangeLimits (0.0, (double)contentHeight, juce::dontSendNotification);
        const auto start = (double)position.y;
        verticalBar.setCurrentRange ({start, juce::jmax (start, start + (double)h)},
                                     juce::dontSendNotification);
    }

    if (horizontalScrollEnabled)
    {
        horizontalBar.setBounds (0, (int)((float)h - scrollBarInset), w, (int)scrollBarThickness);
        horizontalBar.setRangeLimits (0.0, (double)contentWidth, juce::dontSendNotification);
        const auto start = (double)position.x;
        horizontalBar.setCurrentRange ({start, juce::jmax (start, start + (double)w)},
                                       juce::dontSendNotification);
    }
}
} // namespace quendrix
