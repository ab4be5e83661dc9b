#pragma once

#include "engine/dsp/Compressor.h"
#include "engine/dsp/DelayLines.h"
#include "engine/dsp/HighOrderFilter.h"
#include "engine/stage/MixableEffectBase.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

/** A stereo feedback delay whose two delay times are note values of the host tempo.

    Line 0 (left) and line 1 (right) each hold one Thiran-interpolated delay line. Every repeat passes a
    first-order low-pass and a soft saturator (its output never exceeds 0.25 in magnitude), so the echoes
    darken and stay bounded even at full feedback. The delay times glide towards their note values through
    200 ms smoothers; a change of feedback routing fades the line input out over 20 ms, switches the routing
    and fades it back in.

    The stage outputs only its echoes: its bypassed output is silence, so switching it off fades the echoes
    out instead of fading to its input. Once it has faded out completely the lines are cleared, so switching
    it on again never replays audio from before.

    The lines are sized off the audio thread only (prepare, ensureDelayCapacity): 4 s, or more when the
    current note times need it. A time that does not fit the line is held at the line's length until the
    next prepare. Everything else runs on the audio thread and never allocates. */
class SyncedDelay : public quendrix::MixableEffectBase
{
public:
    /** Feedback routings. */
    static constexpr int parallel = 0;  // each line feeds itself
    static constexpr int pingPong = 1;  // both inputs enter the left line, left feeds right, right feeds left
    static constexpr int crossFeed = 2; // each line feeds the other one, each input enters its own line

    static constexpr int numNoteValues = 18;
    static constexpr int numPatterns = 3;

    /** The longest line that prepare or ensureDelayCapacity allocate, in seconds. */
    static constexpr double maxLineSeconds = 32.0;

    SyncedDelay();
    ~SyncedDelay() override = default;

    using quendrix::MixableEffectBase::prepare;
    using quendrix::MixableEffectBase::process;

    /** Feedback amount in percent (0 to 100); applies at once. */
    void setRepeats (float percent);

    /** Chooses both note values and the routing: 0 = 1/8 and dotted 1/16 crossed, 1 = 1/8 and 1/8
        parallel, 2 = 1/4 and dotted 1/8 crossed. Any other type changes nothing. */
    void setRepeatPattern (int type);

    /** Asks for a feedback routing; the line input fades out over 20 ms, the routing changes, and the input
        fades back in. The last routing asked for is the one that takes effect. */
    void setRouting (int mode);

    /** Sets the note value (index into the note table, 0 = 1/32 triplet ... 17 = four wholes) of one line.
        An index outside the table leaves that line's time as it is. */
    void setNoteValue (int index, int line);

    /** Takes the tempo from the host position when it has one; without one the last tempo (120 BPM until a
        host supplies one) stays. A tempo that is not a positive finite number is ignored. */
    void updateTempo (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position);

    /** Grows the lines so that the current note times fit. Allocates: never call it on the audio thread. */
    void ensureDelayCapacity();

    /** Corner frequency of the low-pass in the feedback path. */
    void setFilterFrequency (float hz);

    /** The time of a note value at a tempo in ms, or a negative value for an index outside the table. */
    static float noteValueMs (int index, float bpm) noexcept;

    /** How long, at most, the echoes of a sound go on after the sound has ended until they have fallen by
        fallDb below it, in seconds, for a feedback amount in percent, a pattern (any other type: the longest
        pattern) and a tempo. The first echo comes one delay time after the sound and is no louder than it
        (the loop's low-pass and saturator only take away, and the write gain is at most 1); every further
        pass through a line scales an echo by the feedback amount or less. Each pass is counted at the longer
        of the pattern's two times. Infinite when the echoes never fall that far (full feedback). */
    static double echoTailSeconds (float repeatsPercent, int patternType, float bpm, double fallDb) noexcept;

    /** The soft saturator of the feedback path: v / (1 + 4 v^2), peak 0.25 at |v| = 0.5. */
    static float saturate (float v) noexcept { return v / (1.0f + 4.0f * v * v); }

    float getBpm() const noexcept { return bpm; }
    float getNoteTimeMs (int line) const noexcept { return noteTimeMs[line & 1]; }
    int getNoteIndex (int line) const noexcept { return noteIndex[line & 1]; }
    int getRouting() const noexcept { return routing; }
    int getLineCapacitySamples (int line) const noexcept
    {
        return lines[line & 1].getMaximumDelayInSamples();
    }

protected:
    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void processBypassed (juce::AudioBuffer<float>& buffer) override;

private:
    using Line = ThiranDelayLine;

    void updateNoteTimes();
    /** The line length that a line's note time needs at a sample rate, within the limit. */
    int lineLengthFor (int line, double sr) const noexcept;
    void clearLines();
    /** True while the feedback filter only filters (no fade running, its spare sections silent), so that its
        first section can be run directly. */
    bool feedbackFilterIsSteady() const noexcept;

    /** What a chunk of samples needs that does not depend on the audio: each sample's delay of each line
        (and whether it stays the same through the chunk), write gain, feedback and routing; and room for the
        taps of the delays. */
    static constexpr int chunkLength = 64;
    struct ChunkControls
    {
        float delays[2][chunkLength];
        bool steadyDelay[2]{};
        alignas (16) float writeGains[chunkLength];
        float feedbacks[chunkLength];
        int routings[chunkLength];
        Line::Tap taps[2][chunkLength];
    };
    /** Moves the smoothers and the routing change on by n samples, noting each sample's values. */
    void nextControls (ChunkControls& controls, int n) noexcept;
    /** A chunk sample by sample: each echo read, then its line input worked out and written. */
    void runChunkBySample (float* left, float* right, int n, const ChunkControls& controls, bool steadyFilter,
                           BiquadFilter::PairStepper& filterStep) noexcept;
    /** A chunk in passes (its echoes, its line inputs, their writes), with the steady filter's section; the
       same results as runChunkBySample. Refuses (false, nothing done) when a delay of the chunk is shorter
       than the chunk. */
    bool runChunkInPasses (float* left, float* right, int n, ChunkControls& controls,
                           BiquadFilter::PairStepper& filterStep) noexcept;

    Line lines[2];
    HighOrderFilter feedbackFilter;
    juce::SmoothedValue<float> feedback{0.0f};
    juce::SmoothedValue<float> writeGain{1.0f};
    EnvelopeFollower timeSmoothers[2];
    int routing = parallel;
    int pendingRouting = parallel;
    int noteIndex[2]{17, 17};
    float bpm = 120.0f;
    float noteTimeMs[2]{100.0f, 100.0f};
};
