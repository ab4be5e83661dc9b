#pragma once

#include "engine/convolution/ConvWrapper.h"
#include "engine/stage/MixableEffectBase.h"
#include "engine/stage/SpinLock.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

/** A stage that convolves each channel of a block (up to two) with the matching channel of an impulse
    response.

    loadIr builds a new set of per-channel convolvers on the calling thread (the message thread, or a prepare)
    and hands it to the audio thread as the pending set. The audio thread then fades the stage out, swaps the
    set in while the stage is fully dry, and fades it back in (35 ms each way). Three sets exist: active (used
    by the audio thread), pending (waiting to be swapped in, marked fresh until then) and retired (swapped
    out, destroyed by the next loadIr on its own thread). A set is only faded to and swapped in when it is
    fresh, so a retired set never comes back.

    A wet-only stage (the reverb send) passes no dry signal: while it fades, swaps or has no response for a
    channel, that channel fades to silence instead of to its input. Otherwise (the smear stage, whose mix
    blends with the dry signal) the dry input passes as usual.

    A prepare keeps the response and forgets what the stage has been given so far, so playback after it starts
    from silence without a new load.

    The owners never switch this stage themselves: setEnabled is driven by the swap. */
class Convolver : public quendrix::MixableEffectBase
{
public:
    Convolver();
    ~Convolver() override;

    using quendrix::MixableEffectBase::prepare;
    using quendrix::MixableEffectBase::process;

    /** Prepares a convolver set for the response (one per channel, at most two) and schedules the swap. Call
        from the message thread or from a prepare, never from process. The buffer may be reused as soon as the
        call returns. Calls from several threads are serialised. */
    void loadIr (const juce::AudioBuffer<float>& ir);

    /** What loading the response in use again would do, without building it again: the stage fades out,
        forgets what the set rang with while dry, and fades back in. Returns false, doing nothing, when no set
        is in use or a load is waiting (the caller loads then). From a prepare, or the thread that loads. */
    bool restartResponse();

    /** Makes the stage a wet-only send (see the class description). Audio thread, or before use. */
    void setWetOnly (bool shouldBeWetOnly) noexcept { wetOnly = shouldBeWetOnly; }
    bool isWetOnly() const noexcept { return wetOnly; }

    /** The thread that the tail jobs of the loads that follow run on: shared with the effect instance's other
        convolvers. Without one, the first load makes one of its own. */
    void setTailWorker (std::shared_ptr<TailWorker> worker);

    /** Replaces how the tail thread is started: the loads that follow run on a new thread of their own,
        started so. */
    void setThreadStarter (ConvWrapper::ThreadStarter* starter);

    /** The host's largest block from now on: the loads that follow cut their responses for it (see
        headBlockFor). Returns true when that changes the cut of the loads made so far, which the caller then
        makes again. From a prepare, before its loads. */
    bool setMaximumBlockSize (int maximumBlockSize);

    static constexpr int maximumChannels = 2;
    /** The partition of the responses: head blocks on the audio thread for the first 4096 samples, then
        2048-sample blocks to 32768 and 16384-sample blocks beyond, on the tail thread. The head block is the
        host's block as a power of two, from smallestHeadBlockSize to largestHeadBlockSize (headBlockFor):
       each call then transforms one block of its own length, and long host blocks multiply fewer, longer
       spectra. Head blocks shorter than headBlockSize cover only the first headBlockSize samples; the rest of
       the first 4096 is convolved in headBlockSize blocks one block late. The long blocks of the background
        stages keep the spectra to multiply few. */
    static constexpr std::size_t headBlockSize = 256;
    static constexpr std::size_t smallestHeadBlockSize = 64;
    static constexpr std::size_t largestHeadBlockSize = 1024;
    static constexpr std::size_t tailBlockSize = 2048;
    static constexpr std::size_t longTailBlockSize = 16384;

    /** The head block of the partition for host blocks of at most maximumBlockSize samples. */
    static std::size_t headBlockFor (int maximumBlockSize) noexcept;

protected:
    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void processBypassed (juce::AudioBuffer<float>& buffer) override;

private:
    using WrapperSet = std::array<std::unique_ptr<ConvWrapper>, maximumChannels>;

    /** Runs once the stage is fully dry after a fade-out for a swap (audio thread). */
    void swapPendingIn();

    WrapperSet activeWrappers;  // audio thread; changed only by swapPendingIn under swapLock
    WrapperSet pendingWrappers; // swapLock
    WrapperSet retiredWrappers; // swapLock
    SpinLock swapLock;
    bool pendingIsFresh = false; // swapLock: pendingWrappers has not been swapped in yet
    std::atomic<bool> newIrPending{false};
    bool restartPending = false; // swapLock: the next swap clears the active set instead
    bool fadingForSwap = false;  // audio thread
    bool wetOnly = false;
    std::mutex loadLock;                                 // serialises loadIr
    ConvWrapper::ThreadStarter* threadStarter = nullptr; // loadLock
    std::shared_ptr<TailWorker> tailWorker;              // loadLock
    std::size_t loadHeadBlock = headBlockSize;           // loadLock
};
