#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace quendrix
{
// Reads one value tree in JUCE's binary format from the stream's current position, after a bounded validation
// pass over the remaining bytes (counts/sizes within the bytes left, nesting limit 32, node cap, strings
// valid UTF-8 and terminated). On failure returns an invalid juce::ValueTree and leaves the stream position
// where it was.
juce::ValueTree readValueTreeSafely (juce::InputStream& in);
} // namespace quendrix
