/*
 * Plays the host for the fuzz targets: it sets up a private environment, makes the processor, runs
 * jobs on an audio thread, generates input signals and checks what comes back. initialiseOnce has
 * to run before the data folder is asked for or JUCE is used, and keepToOneCore before the threads
 * it should affect are started. A target then typically takes an InitialState to return to between
 * inputs and fills its blocks with fillSignal. A property that fails goes through FUZZ_CHECK,
 * which aborts the process, so callers get no error to handle.
 */
#include "FuzzSupport.h"

#include <juce_events/juce_events.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace juce
{
// The platform's message dispatch step (JUCE has no public way to run the loop briefly without modal loops).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace fuzzsupport
{
namespace
{
// The folder is constructed on the first call, which initialiseOnce makes before it registers the
// exit handler. Exit work runs in reverse order, so the handler still finds the object alive.
juce::File& privateFolder()
{
    static juce::File folder;
    return folder;
}

/** Whether this is the process that libFuzzer's -jobs or -workers start the workers from (it only waits). */
bool isJobsParent()
{
    std::string commandLine;
    const int fd = ::open ("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);

    // Without a readable command line the process counts as an ordinary worker.
    if (fd < 0)
        return false;

    char chunk[4096];

    for (ssize_t n; (n = ::read (fd, chunk, sizeof (chunk))) > 0;)
        commandLine.append (chunk, (std::size_t)n);

    ::close (fd);

    // The arguments, each ended by a zero byte.
    for (std::size_t start = 0; start < commandLine.size();)
    {
        // The search gives npos when the last argument has no closing zero, and the minimum turns
        // that into the end of the text. For "a", zero, "-jobs=4", zero, the arguments span 0 to 1
        // and 2 to 9.
        const auto end = std::min (commandLine.find ('\0', start), commandLine.size());
        const auto argument = commandLine.substr (start, end - start);

        // Searching backwards from position 0 can only match at the very start, so this is a
        // prefix test.
        if (argument.rfind ("-jobs=", 0) == 0 || argument.rfind ("-workers=", 0) == 0)
            return true;

        start = end + 1;
    }

    return false;
}
} // namespace

void initialiseOnce()
{
    static bool initialised = false;

    if (initialised)
        return;

    // A plain flag without a lock: the calls belong on the one thread that is to be the message
    // thread.
    initialised = true;

    // A fresh folder per process: parallel fuzzing jobs never share preset folders.
    char pattern[] = "/tmp/tarvolen-fuzz-XXXXXX";

    if (const char* made = ::mkdtemp (pattern))
    {
        // The environment is changed before JUCE starts below, so that folders looked up from then
        // on lie inside the temporary one.
        privateFolder() = juce::File (juce::String (made));
        ::setenv ("XDG_DATA_HOME", made, 1);
        ::setenv ("HOME", made, 1);
        // The false keeps the deletion from following symbolic links out of the folder.
        std::atexit ([] { privateFolder().deleteRecursively (false); });
    }

    // Lives to the end of the process, as it does in a host.
    static auto* juceRunning = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juceRunning);
}

void keepToOneCore()
{
    // Only the exact text "0" turns pinning off; an unset variable or another value leaves it on.
    if (const char* setting = std::getenv ("TARVOLEN_FUZZ_ONE_CORE");
        setting != nullptr && std::strcmp (setting, "0") == 0)
        return;

    cpu_set_t allowed;

    if (isJobsParent() || ::sched_getaffinity (0, sizeof (allowed), &allowed) != 0 ||
        CPU_COUNT (&allowed) < 2)
        return;

    // sched_getcpu gives -1 on failure, in which case the search starts at core 0.
    const int first = std::max (0, ::sched_getcpu());

    for (int k = 0; k < CPU_SETSIZE; ++k)
    {
        // Starts at the current core and wraps round: with first at 6 and a CPU_SETSIZE of 1024, k
        // = 0 tries core 6 and k = 1018 tries core 0.
        const int core = (first + k) % CPU_SETSIZE;

        if (!CPU_ISSET (core, &allowed))
            continue;

        const auto path = "/tmp/tarvolen-fuzz-core-" + std::to_string (core) + ".lock";
        const int fd = ::open (path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);

        if (fd < 0)
            continue;

        // Does not wait: a lock held by another process fails at once and the next core is tried.
        // The kernel drops the lock when its holder ends, even by a crash, so a leftover file
        // blocks nobody.
        if (::flock (fd, LOCK_EX | LOCK_NB) != 0)
        {
            ::close (fd);
            continue;
        }

        cpu_set_t one;
        CPU_ZERO (&one);
        CPU_SET (core, &one);

        // Closing gives the core back for others to take. No further core is tried after this
        // failure.
        if (::sched_setaffinity (0, sizeof (one), &one) != 0)
            ::close (fd);

        return; // the descriptor stays open, and the core taken, until the process ends
    }
}

juce::File dataFolder()
{
    return privateFolder();
}

std::unique_ptr<juce::AudioProcessor> createProcessor()
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    FUZZ_CHECK (processor != nullptr, "createPluginFilter gave no processor");
    return processor;
}

void dispatchPendingMessages()
{
    // The limit of 64 makes the call return even when handling a message posts another one.
    for (int i = 0; i < 64 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

void dispatchPendingMessagesEvery (std::uint32_t intervalMs)
{
    // Set on the first call, so with a nonzero interval that call normally delivers nothing and
    // only starts the clock.
    static std::uint32_t last = juce::Time::getMillisecondCounter();
    const auto now = juce::Time::getMillisecondCounter();

    // Unsigned subtraction stays right when the counter wraps: from 4294967290 to 4 gives 10 ms.
    if (now - last < intervalMs)
        return;

    last = now;
    dispatchPendingMessages();
}

//==================================================================================================================
AudioThread::AudioThread() : thread ([this] { loop(); }) {}

// A job still pending when quit is set is run first, because the loop only leaves when there is
// none.
AudioThread::~AudioThread()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        quit = true;
    }

    wake.notify_all();
    thread.join();
}

void AudioThread::run (const std::function<void()>& job)
{
    std::unique_lock<std::mutex> lock (mutex);
    // Only the address is kept. The caller's function stays alive because this method does not
    // return before the job is done, and there is one slot, so only one caller may use it at a
    // time.
    pending = &job;
    done = false;
    wake.notify_all();

    // A block takes milliseconds; one that has not ended after half a minute is a hang, kept as a finding.
    const bool finished = wake.wait_for (lock, std::chrono::seconds (30), [this] { return done; });
    // Returning after a timeout would leave the other thread with a pointer to a function that may
    // be gone, so the process stops here.
    FUZZ_CHECK (finished, "a job on the audio thread did not finish within 30 s");
}

void AudioThread::loop()
{
    std::unique_lock<std::mutex> lock (mutex);

    for (;;)
    {
        wake.wait (lock, [this] { return quit || pending != nullptr; });

        if (pending == nullptr)
            return;

        const auto* job = pending;
        // The job runs unlocked because the timed wait in run must take the mutex again before it
        // can report a hang; a job holding it would block that report.
        lock.unlock();
        (*job)();
        lock.lock();
        // Cleared under the same lock that sets done, otherwise the next pass would run the job a
        // second time.
        pending = nullptr;
        done = true;
        // Both directions share one condition variable, so each waiter tests its own condition
        // after waking.
        wake.notify_all();
    }
}

//==================================================================================================================
std::uint64_t hashBytes (const void* data, std::size_t size) noexcept
{
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    std::uint64_t hash = 0xcbf29ce484222325ULL;

    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001b3ULL;

    return hash;
}

// The shift keeps the top log2Slots bits of a 64-bit product as the slot index: 20 gives 1048576
// slots and a shift of 44. log2Slots must be at least 1, as a shift by 64 is undefined.
SeenSet::SeenSet (int log2Slots) : slots ((std::size_t)1 << log2Slots, 0), shift (64 - log2Slots) {}

bool SeenSet::insert (std::uint64_t hash) noexcept
{
    if (hash == 0)
        hash = 1;

    const auto mask = slots.size() - 1;

    // Steps to the next slot on a collision, wrapping by the mask because the size is a power of
    // two. It ends because at least half of the slots stay empty.
    for (auto i = (std::size_t) ((hash * 0x9e3779b97f4a7c15ULL) >> shift);; i = (i + 1) & mask)
    {
        if (slots[i] == hash)
            return false;

        if (slots[i] == 0)
        {
            if (numUsed >= slots.size() / 2)
            {
                std::fill (slots.begin(), slots.end(), 0);
                numUsed = 0;
                // Recurses once at most, since the table is now empty. Hashes seen before the
                // reset count as new again, which costs a repeated check but skips none.
                return insert (hash);
            }

            slots[i] = hash;
            ++numUsed;
            return true;
        }
    }
}

void forgetUnusedIdentifiers()
{
    juce::StringPool::getGlobalPool().garbageCollect();
}

//==================================================================================================================
juce::MemoryBlock saveState (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void restoreState (juce::AudioProcessor& processor, const juce::MemoryBlock& state)
{
    processor.setStateInformation (state.getData(), (int)state.getSize());
}

InitialState::InitialState (juce::AudioProcessor& processor) : bytes (saveState (processor))
{
    restoreState (processor, bytes);
    FUZZ_CHECK (saveState (processor) == bytes, "the initial state does not restore to itself");

    {
        // The inner scope matters: the stream sets the block's final size when it is destroyed,
        // and leadingTreeLength below compares against that size.
        juce::MemoryOutputStream out (emptyTree, false);
        juce::ValueTree().writeToStream (out);
    }

    const auto head = leadingTreeLength (bytes.getData(), bytes.getSize());
    // Both parts must be non-empty; joined in order they give back exactly the saved bytes.
    FUZZ_CHECK (head > 0 && head < bytes.getSize(), "the initial state does not begin with a preset tree");
    presetPart.append (bytes.getData(), head);
    parameterPart.append (static_cast<const char*> (bytes.getData()) + head, bytes.getSize() - head);
}

std::size_t InitialState::leadingTreeLength (const void* data, std::size_t size) const
{
    juce::MemoryInputStream in (data, size, false);

    if (juce::ValueTree::readFromStream (in).isValid())
        return (std::size_t)in.getPosition();

    // An empty tree reads back as invalid, just as damaged data does, so it is recognised by its
    // bytes. The size is tested first to keep the comparison within the data.
    const auto empty = emptyTree.getSize();
    return size >= empty && std::memcmp (data, emptyTree.getData(), empty) == 0 ? empty : 0;
}

bool InitialState::hasSameParameters (const juce::MemoryBlock& saved) const
{
    const auto tail = parameterPart.getSize();

    if (saved.getSize() < tail)
        return false;

    // With 500 saved bytes and a 300-byte parameter part, the last 300 must match and the first
    // 200 must be exactly one tree, with nothing left between the two.
    const auto head = saved.getSize() - tail;
    const auto* start = static_cast<const char*> (saved.getData());
    return std::memcmp (start + head, parameterPart.getData(), tail) == 0 &&
           leadingTreeLength (start, head) == head;
}

void checkParameters (juce::AudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        const auto value = parameter->getValue();
        FUZZ_CHECK (std::isfinite (value) && value >= 0.0f && value <= 1.0f, "parameter %s holds %g",
                    parameter->getName (64).toRawUTF8(), (double)value);
    }
}

long firstNonFinite (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto* samples = buffer.getReadPointer (ch);

        for (int i = 0; i < numSamples; ++i)
            if (!std::isfinite (samples[i]))
                return (long)ch * numSamples + i;
    }

    return -1;
}

// A NaN never compares greater, so it leaves the peak unchanged, while an infinity becomes the
// peak. firstNonFinite is the check that finds NaNs.
float peakMagnitude (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    float peak = 0.0f;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto* samples = buffer.getReadPointer (ch);

        for (int i = 0; i < numSamples; ++i)
            peak = std::max (peak, std::abs (samples[i]));
    }

    return peak;
}

//==================================================================================================================
namespace
{
std::uint32_t hash (std::uint32_t x) noexcept
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

float sampleOf (const SignalSpec& spec, std::uint64_t n, int channel) noexcept
{
    // At least 2, which avoids a division by zero and gives the square wave both of its halves.
    const auto period = std::max<std::uint32_t> (2, spec.period);
    const auto phase = (std::uint32_t) (n % period);
    const auto noise =
        hash (spec.seed * 0x9e3779b9U + (std::uint32_t)n * 2654435761U + (std::uint32_t)channel);
    // The upper 24 bits fit a float exactly: 0 gives -1, 8388608 gives 0, and the largest value
    // stays just below 1.
    const float unit = (float)(noise >> 8) / (float)(1u << 23) - 1.0f; // -1 .. 1

    switch (spec.kind)
    {
    case SignalKind::silence:
        return 0.0f;
    case SignalKind::fullScaleSquare:
        return phase < period / 2 ? 1.0f : -1.0f;
    case SignalKind::sine:
        // Evaluated from left to right in double; dividing phase by period first would be an
        // integer division and give 0.
        return spec.amplitude * (float)std::sin (2.0 * juce::MathConstants<double>::pi * phase / period);
    case SignalKind::noise:
        return spec.amplitude * unit;
    case SignalKind::nanBurst:
        return (noise & 7) == 0 ? std::numeric_limits<float>::quiet_NaN() : spec.amplitude * unit;
    case SignalKind::infinities:
        // About one sample in four is infinite, with the third bit choosing its sign.
        return (noise & 3) == 0 ? ((noise & 4) ? 1.0f : -1.0f) * std::numeric_limits<float>::infinity()
                                : spec.amplitude * unit;
    case SignalKind::denormals:
        // A multiple of 1 to 256 of the smallest denormal: noise 3 gives +4 of them, noise 4 gives
        // -5.
        return ((noise & 1) ? 1.0f : -1.0f) * std::numeric_limits<float>::denorm_min() *
               (float)(1 + (noise & 255));
    case SignalKind::hugeValues:
        return ((noise & 1) ? 1.0f : -1.0f) * std::numeric_limits<float>::max() * (float)((noise >> 1) & 1);
    case SignalKind::rawBits:
    {
        float value;
        std::memcpy (&value, &noise, sizeof (value));
        return value;
    }
    case SignalKind::impulses:
        return phase == 0 ? spec.amplitude : 0.0f;
    case SignalKind::numKinds:
    default:
        return 0.0f;
    }
}
} // namespace

// Each sample depends only on the spec, its absolute position and the channel, so cutting the same
// stretch into different block sizes gives the same signal.
void fillSignal (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, const SignalSpec& spec,
                 std::uint64_t position)
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* samples = buffer.getWritePointer (ch);

        for (int i = 0; i < numSamples; ++i)
            samples[i] = sampleOf (spec, position + (std::uint64_t)i, ch);
    }
}
} // namespace fuzzsupport
