#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

/** Stops the process when a property of the plug-in does not hold, so that the fuzzer keeps the input. */
#define FUZZ_CHECK(condition, ...)                                                                           \
    do                                                                                                       \
    {                                                                                                        \
        if (!(condition))                                                                                    \
        {                                                                                                    \
            std::fprintf (stderr, "FUZZ_CHECK failed at %s:%d: %s\n  ", __FILE__, __LINE__, #condition);     \
            std::fprintf (stderr, __VA_ARGS__);                                                              \
            std::fprintf (stderr, "\n");                                                                     \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

namespace fuzzsupport
{
/** Once per process: points the plug-in's data folder (and so its preset folders) at a private temporary
    folder, so that no run reads or writes the user's presets, and starts JUCE with its message manager on the
    calling thread, which then plays the host's message thread. */
void initialiseOnce();

/** Keeps the process, and every thread it starts from now on, on one core of its own among the fuzz processes
    on this machine: a lock file per core (/tmp/tarvolen-fuzz-core-N.lock, held until the process ends) tells
    which cores other fuzz processes took; libFuzzer's -jobs parent, which only waits, is left alone. Threads
    that run the same instrumented code side by side on several cores (the reverb bank's four builders)
   contend for the cache lines of the same coverage counters, which made a bank take seven times the processor
   time it takes on one core. A process that finds every core taken, or TARVOLEN_FUZZ_ONE_CORE=0, runs where
   the system puts it. */
void keepToOneCore();

/** The private data folder set up by initialiseOnce. */
juce::File dataFolder();

/** A processor made the way a host makes one. */
std::unique_ptr<juce::AudioProcessor> createProcessor();

/** Delivers the messages already waiting on the message thread. */
void dispatchPendingMessages();

/** Delivers them when at least intervalMs have passed since the last delivery made here: for targets whose
    inputs take a millisecond or two, where what the message thread does (the reverb loads that tail changes
    post through a timer) depends on the clock rather than on the input, and would otherwise run after every
    few inputs. */
void dispatchPendingMessagesEvery (std::uint32_t intervalMs);

/** A second thread that runs one job at a time and is waited for: the host's audio thread. */
class AudioThread
{
public:
    AudioThread();
    ~AudioThread();

    /** Runs the job on the audio thread and returns when it has finished (a job that takes longer than 30 s
        stops the process as a finding). */
    void run (const std::function<void()>& job);

private:
    void loop();

    std::mutex mutex;
    std::condition_variable wake;
    const std::function<void()>* pending = nullptr;
    bool done = false;
    bool quit = false;
    std::thread thread;
};

/** A 64-bit hash of the bytes (FNV-1a): equal bytes, equal hashes; different bytes rarely collide (about
    one pair in 2^64). */
std::uint64_t hashBytes (const void* data, std::size_t size) noexcept;

/** The hashes of what a target has checked already, so that a check whose outcome the bytes alone decide runs
    once per distinct bytes. Its room is allocated at construction: adding never allocates, so an input's
    allocations stay its own (libFuzzer runs an input again, and then a leak check, when it ends with more
    allocations than it freed). When half full it forgets everything and starts again. */
class SeenSet
{
public:
    explicit SeenSet (int log2Slots = 20);

    /** Adds the hash; returns false when it was there already. */
    bool insert (std::uint64_t hash) noexcept;

private:
    std::vector<std::uint64_t> slots; // 0 marks an empty slot; a hash of 0 is kept as 1
    int shift;
    std::size_t numUsed = 0;
};

/** Frees the names that JUCE's string pool keeps for identifiers nothing uses any more. Every property and
    tree name read from an input becomes such an identifier, which the pool would otherwise keep for up to
   half a minute; collected at the end of each input, they leave with it, so libFuzzer does not take them for
   a leak. */
void forgetUnusedIdentifiers();

/** The host state blob of the processor. */
juce::MemoryBlock saveState (juce::AudioProcessor& processor);

void restoreState (juce::AudioProcessor& processor, const juce::MemoryBlock& state);

/** The host state a target puts the processor back to between inputs, in its two parts: the preset metadata
   tree (the empty tree when no preset is current), then the parameter state tree. */
class InitialState
{
public:
    /** Saves the processor's state and checks that it restores to exactly itself. */
    explicit InitialState (juce::AudioProcessor& processor);

    const juce::MemoryBlock& getBytes() const noexcept { return bytes; }

    /** The state's preset metadata tree alone: restored, it makes that preset current and leaves the
        parameters as they are (a state without a parameter tree changes none). */
    const juce::MemoryBlock& getPresetPart() const noexcept { return presetPart; }

    /** Whether a state saved by the processor holds this state's parameter tree, whatever preset it names as
        current. */
    bool hasSameParameters (const juce::MemoryBlock& saved) const;

private:
    /** The length of the tree that a saved state begins with, or 0 when it begins with none. */
    std::size_t leadingTreeLength (const void* data, std::size_t size) const;

    juce::MemoryBlock bytes, presetPart, parameterPart;
    juce::MemoryBlock emptyTree; // how a tree that holds nothing is written
};

/** Aborts unless every host parameter's normalised value is a finite number within 0 to 1. */
void checkParameters (juce::AudioProcessor& processor);

/** The first sample of the buffer's first numChannels channels that is not finite, as channel * n + index,
    or -1 when all are finite. */
long firstNonFinite (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples);

/** The largest magnitude among the first numChannels channels and numSamples samples. */
float peakMagnitude (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples);

/** A host-like test signal: the fuzzer chooses the kind and its parameters. */
enum class SignalKind : std::uint8_t
{
    silence,
    fullScaleSquare, // exactly +1 and -1
    sine,
    noise,
    nanBurst,
    infinities,
    denormals,
    hugeValues,
    rawBits, // arbitrary 32-bit patterns
    impulses,
    numKinds
};

struct SignalSpec
{
    SignalKind kind = SignalKind::silence;
    float amplitude = 1.0f;
    std::uint32_t period = 64; // samples, at least 2
    std::uint32_t seed = 1;
};

/** Fills channels [0, numChannels) of the buffer with numSamples samples of the signal; position counts the
    samples already produced, so consecutive blocks continue the waveform. */
void fillSignal (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, const SignalSpec& spec,
                 std::uint64_t position);
} // namespace fuzzsupport
