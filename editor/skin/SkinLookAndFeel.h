#pragma once

#include "editor/base/QuendrixLookAndFeel.h"

namespace kelvrofx
{
/** The skin's colour table on top of the framework look-and-feel; it draws JUCE's version-4 look with the
    skin's colours and overrides no drawing. */
class KelvrofxLookAndFeel : public quendrix::QuendrixLookAndFeel
{
public:
    KelvrofxLookAndFeel();
    ~KelvrofxLookAndFeel() override;

    /** The skin's light grey, "#FFC1C1C1", and its dark panel colour, "#FF2B252D". */
    static juce::Colour lightColour() { return juce::Colour (0xFFC1C1C1u); }
    static juce::Colour panelColour() { return juce::Colour (0xFF2B252Du); }
};
} // namespace kelvrofx

/** The product's look-and-feel: the skin's, unchanged. The editor window sets it on itself and as the
   desktop's default, so every component of the editor finds the skin colours through its parents. */
class PluginLookAndFeel : public kelvrofx::KelvrofxLookAndFeel
{
public:
    PluginLookAndFeel();
    ~PluginLookAndFeel() override;
};
