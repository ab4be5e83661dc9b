#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <string>
#include <utility>
#include <vector>

/** The reference renders: fixed settings played through a fresh processor on a fixed test signal, of which a
    few short stretches (excerpts) are kept. The excerpts of a known build are stored under
    tests/reference/renders; the test renders the same settings with the current code and holds the
    difference to them within a bound. Everything here is deterministic: the processor runs in non-real-time
    mode, so every response load is made at once on the rendering thread, and a play head gives a fixed tempo.
*/
namespace reference
{
/** One render: what is set before the first block, the rate and block size, and how it is driven. */
struct RenderCase
{
    std::string name;
    std::vector<std::pair<std::string, float>> settings; // parameter ID and plain value
    double sampleRate = 48000.0;
    int blockSize = 512;
    double bpm = 120.0;
    bool automated = false;     // every parameter moves before each block, as the benchmark's worst-case run
    bool preparedTwice = false; // rendered for a while, prepared again at the same rate, then rendered
};

/** Every render: the benchmark's settings (default, heavy), each section alone, every drive type and delay
    pattern, the heavy setting at other block sizes and rates, automated, and prepared a second time. */
const std::vector<RenderCase>& cases();

/** Excerpt starts in seconds from the start of the (second, for preparedTwice) render; each excerpt holds
    excerptLength samples per channel. */
const std::vector<double>& excerptStarts();
constexpr int excerptLength = 512;
constexpr double renderSeconds = 3.2;

/** The excerpts of one case: for each channel, every excerpt one after the other. */
using Excerpts = juce::AudioBuffer<float>;

/** Renders a case through a fresh processor and returns its excerpts. */
Excerpts render (const RenderCase& renderCase);

/** The stored file of a case, the file name alone. */
std::string fileNameFor (const RenderCase& renderCase);

/** Writes or reads an excerpt file (little-endian 32-bit floats behind a short header). Reading gives an
    empty buffer when the file is missing or its header does not match the excerpt layout. */
bool write (const Excerpts& excerpts, const juce::File& file);
Excerpts read (const juce::File& file);

/** sqrt(sum of (a - b)^2 / sum of b^2) over every sample, in dB; -infinity for identical excerpts. */
double relativeDifferenceDb (const Excerpts& rendered, const Excerpts& stored);
} // namespace reference
