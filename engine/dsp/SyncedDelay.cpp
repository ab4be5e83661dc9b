#include "engine/dsp/SyncedDelay.h"

#include "engine/stage/FastMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
struct RepeatPattern
{
    int noteLeft;
    int noteRight;
    int routing;
};

// Mode1: 1/8 against dotted 1/16, crossed; Mode2: 1/8 on both, parallel; Mode3: 1/4 against dotted 1/8,
// crossed.
constexpr RepeatPattern repeatPatterns[SyncedDelay::numPatterns] = {
    {7, 5, SyncedDelay::crossFeed},
    {7, 7, SyncedDelay::parallel},
    {10, 8, SyncedDelay::crossFeed},
};

using fastmath::Float4;

/** SyncedDelay::saturate in every lane. */
inline Float4 saturateBoth (Float4 v) noexcept
{
    return v / (1.0f + 4.0f * v * v);
}

float finiteOrSilence (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}
} // namespace

SyncedDelay::SyncedDelay()
{
    feedbackFilter.type = 0; // low-pass
    feedbackFilter.order = 1;

    for (auto& smoother : timeSmoothers)
    {
        smoother.setAttack (200.0f);
        smoother.setRelease (200.0f);
    }

    // Once the stage has faded out completely its echoes are over: drop them, so that switching it on again
    // starts from silence rather than from whatever the lines held when it went off.
    fullyDryCallback = [this] { clearLines(); };
}

float SyncedDelay::noteValueMs (int index, float bpm) noexcept
{
    const float q = 1.0f / (bpm / 60.0f) * 1000.0f;

    switch (index)
    {
    case 0:
        return q / 8.0f * 2.0f / 3.0f;
    case 1:
        return q / 8.0f;
    case 2:
        return q / 8.0f * 1.5f;
    case 3:
        return q / 4.0f * 2.0f / 3.0f;
    case 4:
        return q / 4.0f;
    case 5:
        return q / 4.0f * 1.5f;
    case 6:
        return q / 2.0f * 2.0f / 3.0f;
    case 7:
        return q / 2.0f;
    case 8:
        return q * 0.75f;
    case 9:
        return q * 2.0f / 3.0f;
    case 10:
        return q;
    case 11:
        return q * 1.5f;
    case 12:
        return q * 4.0f / 3.0f;
    case 13:
        return q * 2.0f;
    case 14:
        return q * 3.0f;
    case 15:
        return q * 4.0f;
    case 16:
        return q * 8.0f;
    case 17:
        return q * 16.0f;
    default:
        return -1.0f;
    }
}

double SyncedDelay::echoTailSeconds (float repeatsPercent, int patternType, float bpm, double fallDb) noexcept
{
    if (!std::isfinite (bpm) || bpm <= 0.0f || !std::isfinite (repeatsPercent) || !(fallDb >= 0.0))
        return std::numeric_limits<double>::infinity();

    // The longer line of the pattern; an unknown pattern leaves the delay on whichever it had.
    float longestMs = 0.0f;
    for (int type = 0; type < numPatterns; ++type)
        if (type == patternType || patternType < 0 || patternType >= numPatterns)
            longestMs = std::max ({longestMs, noteValueMs (repeatPatterns[type].noteLeft, bpm),
                                   noteValueMs (repeatPatterns[type].noteRight, bpm)});

    const double passSeconds = (double)longestMs * 0.001;
    const double feedbackGain = (double)std::clamp (repeatsPercent, 0.0f, 100.0f) / 100.0;

    // The loop's low-pass and the interpolation spread each echo over a few samples beyond its time.
    constexpr double spreadSeconds = 0.01;

    if (feedbackGain <= 0.0)
        return passSeconds + spreadSeconds; // one echo, and nothing after it

    // Each pass takes off -20 log10 (feedback) dB; the first echo is at most as loud as the sound. One pass
    // more than the count is kept in hand.
    const double dropPerPassDb = -20.0 * std::log10 (feedbackGain);
    if (!(dropPerPassDb > 0.0))
        return std::numeric_limits<double>::infinity();

    const double passes = std::ceil (fallDb / dropPerPassDb);
    return (passes + 1.0) * passSeconds + spreadSeconds;
}

void SyncedDelay::setRepeats (float percent)
{
    if (!std::isfinite (percent))
        return;
    feedback.setTargetValue (std::clamp (percent, 0.0f, 100.0f) / 100.0f);
}

void SyncedDelay::setRepeatPattern (int type)
{
    if (type < 0 || type >= numPatterns)
        return;

    const auto& pattern = repeatPatterns[type];
    noteIndex[0] = pattern.noteLeft;
    noteIndex[1] = pattern.noteRight;
    updateNoteTimes();
    setRouting (pattern.routing);
}

void SyncedDelay::setRouting (int mode)
{
    // Record every request, also one that returns to the routing in use while a change is still fading:
    // the routing that takes effect is always the last one asked for.
    pendingRouting = mode;
    writeGain.setTargetValue (0.0f);
}

void SyncedDelay::setNoteValue (int index, int line)
{
    if (line < 0 || line > 1)
        return;

    noteIndex[line] = index;
    const float ms = noteValueMs (index, bpm);
    if (ms >= 0.0f)
        noteTimeMs[line] = ms;
}

void SyncedDelay::updateTempo (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position)
{
    if (position.hasValue())
    {
        if (const auto hostBpm = position->getBpm(); hostBpm.hasValue())
        {
            const auto newBpm = (float)*hostBpm;
            if (std::isfinite (newBpm) && newBpm > 0.0f)
                bpm = newBpm;
        }
    }

    updateNoteTimes();
}

void SyncedDelay::updateNoteTimes()
{
    for (int line = 0; line < 2; ++line)
    {
        const float ms = noteValueMs (noteIndex[line], bpm);
        if (ms >= 0.0f && std::isfinite (ms))
            noteTimeMs[line] = ms;
    }
}

int SyncedDelay::lineLengthFor (int line, double sr) const noexcept
{
    if (!std::isfinite (sr) || sr <= 0.0)
        return 0;

    const double needed = std::ceil ((double)noteTimeMs[line] * 0.001 * sr) + 2.0;
    return (int)std::min (std::floor (maxLineSeconds * sr), needed);
}

void SyncedDelay::ensureDelayCapacity()
{
    for (int line = 0; line < 2; ++line)
    {
        const int wanted = lineLengthFor (line, sampleRate);
        if (wanted > lines[line].getMaximumDelayInSamples())
            lines[line].setMaximumDelayInSamples (wanted);
    }
}

void SyncedDelay::setFilterFrequency (float hz)
{
    if (!std::isfinite (hz) || (double)hz == feedbackFilter.frequency)
        return;

    feedbackFilter.frequency = (double)hz;
    feedbackFilter.updateSections();
}

void SyncedDelay::clearLines()
{
    for (auto& line : lines)
        line.reset();
}

void SyncedDelay::prepare (const juce::dsp::ProcessSpec& spec)
{
    const double sr = spec.sampleRate;

    const int fourSeconds = std::isfinite (sr) && sr > 0.0 ? (int)std::floor (sr * 4.0) : 0;
    for (int line = 0; line < 2; ++line)
    {
        // Sizing writes every slot, so the memory is really there: a freshly allocated line is only reserved,
        // and its first touch on the audio thread (the first pass, or a clear when the stage goes dry) would
        // take page faults there.
        lines[line].setMaximumDelayInSamples (std::max (fourSeconds, lineLengthFor (line, sr)));
    }

    // The right line's input runs through channel 1 of the filter also for a one-channel block.
    quendrix::MixableEffectBase& filterStage = feedbackFilter;
    filterStage.prepare (sr, std::max (2, (int)spec.numChannels), (int)spec.maximumBlockSize);

    const juce::dsp::ProcessSpec smootherSpec{sr, spec.maximumBlockSize, 1};
    for (auto& smoother : timeSmoothers)
    {
        smoother.prepare (smootherSpec);
        smoother.state.assign (1, 0.0f); // the times glide up from 0 again, as the lines start empty
    }

    writeGain.reset (fourSeconds > 0 ? (int)std::floor (sr * 0.02) : 0);
}

bool SyncedDelay::feedbackFilterIsSteady() const noexcept
{
    // The per-sample driver then passes every sample through section 0's recursion alone, on both channels.
    const auto& f = feedbackFilter;
    if (f.getPreparedChannels() < 2 || f.getNumActiveSections() != 1)
        return false;
    for (int ch = 0; ch < 2; ++ch)
    {
        if (f.getMixLevelDb (ch) != 0.0f || f.isMixRampRunning (ch) ||
            f.sections[0].getMixLevelDb (ch) != 0.0f || f.sections[0].isMixRampRunning (ch))
            return false;
        for (int k = 1; k < HighOrderFilter::maxSections; ++k)
            if (f.sections[k].getMixLevelDb (ch) != silenceDb || f.sections[k].isMixRampRunning (ch))
                return false;
    }
    return true;
}

void SyncedDelay::process (juce::AudioBuffer<float>& buffer)
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    if (numChannels <= 0)
        return;

    float* left = buffer.getWritePointer (0);
    float* right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;

    // While the feedback filter is steady (it stays so within a block), its one section runs here on both
    // lines at once; otherwise every sample goes through its per-sample driver.
    const bool steadyFilter = feedbackFilterIsSteady();
    BiquadFilter::PairStepper filterStep (feedbackFilter.sections[0]);

    // In chunks: the chunk's delays, gains and routings first (they do not depend on the audio), then its
    // samples, in passes where no delay of the chunk is shorter than the chunk (see runChunkInPasses) and
    // sample by sample where one is (the glide up from 0 after a prepare). The same operations either way.
    ChunkControls controls;
    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const int n = std::min (chunkLength, numSamples - start);
        float* l = left + start;
        float* r = right != nullptr ? right + start : nullptr;
        nextControls (controls, n);
        if (!steadyFilter || !runChunkInPasses (l, r, n, controls, filterStep))
            runChunkBySample (l, r, n, controls, steadyFilter, filterStep);
    }

    if (steadyFilter)
        filterStep.store (feedbackFilter.sections[0]);

    // Only two channels have echoes.
    for (int ch = 2; ch < numChannels; ++ch)
        buffer.clear (ch, 0, numSamples);
}

void SyncedDelay::nextControls (ChunkControls& c, int n) noexcept
{
    const float samplesPerMs =
        std::isfinite (sampleRate) && sampleRate > 0.0 ? (float)(sampleRate * 0.001) : 0.0f;
    for (int line = 0; line < 2; ++line)
    {
        const auto maxDelay = (float)lines[line].getMaximumDelayInSamples();
        const float target = noteTimeMs[line];
        auto follower = timeSmoothers[line].channel (0);
        float* delays = c.delays[line];

        // A follower that one step leaves where it is stays there for the whole chunk.
        auto probe = follower;
        c.steadyDelay[line] = probe.process (target) == follower.s;
        if (c.steadyDelay[line])
        {
            std::fill (delays, delays + n, std::clamp (follower.s * samplesPerMs, 1.0f, maxDelay));
            continue;
        }

        for (int i = 0; i < n; ++i)
            delays[i] = std::clamp (follower.process (target) * samplesPerMs, 1.0f, maxDelay);
        timeSmoothers[line].store (follower, 0);
    }

    // Steady gains and a routing that stays: the same values for every sample.
    if (!writeGain.isSmoothing() && writeGain.getTargetValue() != 0.0f && !feedback.isSmoothing())
    {
        std::fill (c.writeGains, c.writeGains + n, writeGain.getTargetValue());
        std::fill (c.feedbacks, c.feedbacks + n, feedback.getTargetValue());
        std::fill (c.routings, c.routings + n, routing);
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        c.writeGains[i] = writeGain.getNextValue();
        c.feedbacks[i] = feedback.getNextValue();
        c.routings[i] = routing;

        // Once the line input has faded out, the routing changes and the input fades in again.
        if (writeGain.getTargetValue() == 0.0f && !writeGain.isSmoothing())
        {
            writeGain.setTargetValue (1.0f);
            routing = pendingRouting;
        }
    }
}

namespace
{
/** The input of the two lines for a routing, or false for a routing that feeds nothing. */
bool lineInputs (int routing, float x0, float x1, float yL, float yR, float g, float& inL,
                 float& inR) noexcept
{
    switch (routing)
    {
    case SyncedDelay::parallel:
        inL = x0 + g * yL;
        inR = x1 + g * yR;
        return true;
    case SyncedDelay::pingPong:
        inL = x0 + x1 + g * yR;
        inR = g * yL;
        return true;
    case SyncedDelay::crossFeed:
        inL = x0 + g * yR;
        inR = x1 + g * yL;
        return true;
    default:
        return false;
    }
}
} // namespace

void SyncedDelay::runChunkBySample (float* left, float* right, int n, const ChunkControls& c,
                                    bool steadyFilter, BiquadFilter::PairStepper& filterStep) noexcept
{
    const bool firstOrderFilter = filterStep.isFirstOrder();
    for (int i = 0; i < n; ++i)
    {
        // A non-finite input would stay in the feedback loop for good; it is taken as silence.
        const float x0 = finiteOrSilence (left[i]);
        const float x1 = right != nullptr ? finiteOrSilence (right[i]) : x0;

        const float yL = lines[0].popSample (c.delays[0][i]);
        const float yR = lines[1].popSample (c.delays[1][i]);

        float inL = 0.0f, inR = 0.0f;
        if (lineInputs (c.routings[i], x0, x1, yL, yR, c.feedbacks[i], inL, inR))
        {
            float fL = inL, fR = inR;
            if (steadyFilter)
            {
                if (firstOrderFilter)
                    filterStep.step<true> (fL, fR);
                else
                    filterStep.step (fL, fR);
            }
            else
            {
                fL = feedbackFilter.processMixedSample (inL, 0);
                fR = feedbackFilter.processMixedSample (inR, 1);
            }
            // Both saturators at once (the same operations in each lane).
            const Float4 fed = saturateBoth (Float4{fL, fR, 0.0f, 0.0f}) * c.writeGains[i];
            lines[0].pushSample (fed[0]);
            lines[1].pushSample (fed[1]);
        }
        else
        {
            // Nothing enters the lines, but they keep moving so that their delay stays what it is.
            lines[0].pushSample (0.0f);
            lines[1].pushSample (0.0f);
        }

        if (right != nullptr)
        {
            left[i] = yL;
            right[i] = yR;
        }
        else
        {
            left[i] = yR;
        }
    }
}

bool SyncedDelay::runChunkInPasses (float* left, float* right, int n, ChunkControls& c,
                                    BiquadFilter::PairStepper& filterStep) noexcept
{
    // A sample reads the line inputs of whole delays ago (and one more, for the interpolation): when every
    // delay of the chunk is at least its length, none of them is written in the chunk, and all its echoes can
    // be read before any of its inputs is written.
    auto& taps = c.taps;
    for (int line = 0; line < 2; ++line)
    {
        if (c.steadyDelay[line])
        {
            const auto tap = lines[line].tapFor (c.delays[line][0]);
            if (tap.delayInt < n)
                return false;
            std::fill (taps[line], taps[line] + n, tap);
            continue;
        }

        lines[line].tapsFor (c.delays[line], taps[line], n);
        for (int i = 0; i < n; ++i)
            if (taps[line][i].delayInt < n)
                return false;
    }

    alignas (16) float echoes[2][chunkLength];
    Line::popSamples (lines[0], taps[0], echoes[0], lines[1], taps[1], echoes[1], n);

    // The filtered line inputs, then their saturation four samples at a time (the same operations in each
    // lane); a sample whose routing feeds nothing puts silence into the lines.
    alignas (16) float inputs[2][chunkLength];
    bool feeds[chunkLength];
    const bool firstOrderFilter = filterStep.isFirstOrder();
    for (int i = 0; i < n; ++i)
    {
        const float x0 = finiteOrSilence (left[i]);
        const float x1 = right != nullptr ? finiteOrSilence (right[i]) : x0;
        float fL = 0.0f, fR = 0.0f;
        feeds[i] = lineInputs (c.routings[i], x0, x1, echoes[0][i], echoes[1][i], c.feedbacks[i], fL, fR);
        if (feeds[i])
        {
            if (firstOrderFilter)
                filterStep.step<true> (fL, fR);
            else
                filterStep.step (fL, fR);
        }
        inputs[0][i] = fL;
        inputs[1][i] = fR;
    }

    for (int line = 0; line < 2; ++line)
    {
        float* in = inputs[line];
        int i = 0;
        for (; i + 4 <= n; i += 4)
        {
            fastmath::store4 (in + i,
                              saturateBoth (fastmath::load4 (in + i)) * fastmath::load4 (c.writeGains + i));
        }
        for (; i < n; ++i)
            in[i] = (saturateBoth (Float4{in[i], 0.0f, 0.0f, 0.0f}) * c.writeGains[i])[0];
        for (i = 0; i < n; ++i)
            lines[line].pushSample (feeds[i] ? in[i] : 0.0f);
    }

    if (right != nullptr)
    {
        std::copy (echoes[0], echoes[0] + n, left);
        std::copy (echoes[1], echoes[1] + n, right);
    }
    else
    {
        std::copy (echoes[1], echoes[1] + n, left);
    }
    return true;
}

void SyncedDelay::processBypassed (juce::AudioBuffer<float>& buffer)
{
    // The stage's output is its echoes only, so a switched-off delay is silent, and a fade between on and
    // off moves between the echoes and silence, never towards the unprocessed input.
    buffer.clear();
}
