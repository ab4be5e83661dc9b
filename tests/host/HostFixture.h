/*
 * Loads one of the two built plug-in formats for the host tests and offers small helpers for bus
 * layouts and sample checks. Tests on the parameterised fixture receive a format and hand it to
 * the loader, which turns it into a bundle path. The host object is created by the first load and
 * reused by later ones.
 */
#pragma once

#include "host/PluginHost.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace tarvolen::testing
{
using testwait::pumpUntil;

enum class Format
{
    vst3,
    vst2
};

inline const char* formatName (Format f)
{
    return f == Format::vst3 ? "VST3" : "VST2";
}

inline juce::File modulePath (Format f)
{
    return juce::File (f == Format::vst3 ? TARVOLEN_VST3_MODULE : TARVOLEN_VST2_MODULE);
}

/** Loads the built plug-in bundle through JUCE's hosting classes. */
inline std::unique_ptr<juce::AudioPluginInstance> loadPlugin (Format format, double rate = 48000.0,
                                                              int block = 512)
{
    static host::PluginHost pluginHost;
    juce::String error;
    auto plugin = pluginHost.load (modulePath (format), rate, block, error);
    // An EXPECT, since gtest's ASSERT cannot leave a function that returns a value; callers get
    // null and must check for it.
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

inline juce::AudioProcessor::BusesLayout layout (const juce::AudioChannelSet& in,
                                                 const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (in);
    l.outputBuses.add (out);
    return l;
}

inline bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (!std::isfinite (b.getSample (ch, i)))
                return false;
    return true;
}

class HostTest : public ::testing::TestWithParam<Format>
{
};
} // namespace tarvolen::testing
