#include "engine/sections/FlavourModule.h"

#include "engine/stage/SpinLock.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <mutex>

//==================================================================================================================
/** What a posted load reaches the module through. The module owns it; posted loads hold it weakly. Under its
    lock: the module (null once the module is being destroyed), the bank of the module's last prepare, the
    number of the newest load made, so an older posted load never replaces a newer response, and the bank and
    entry the convolver was last given, so the response already playing is never handed over again. */
class FlavourModule::LoadLink
{
public:
    explicit LoadLink (FlavourModule& owner) : module (&owner) {}

    /** The next load is made even when it is the entry the convolver has (which was cut for another host
        block size). */
    void forgetLoaded()
    {
        const std::lock_guard<std::mutex> guard (lock);
        loadedBank.reset();
        loadedIndex = -1;
    }

    /** Loads entry index of the bank at once, as load number sequence. */
    void loadNow (const std::shared_ptr<const ImpulseResponseBank>& bank, int index, std::uint64_t sequence)
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (module == nullptr || bank == nullptr)
            return;
        newestLoad = std::max (newestLoad, sequence);
        load (bank, index);
    }

    /** Makes bank the module's bank and loads entry index from it as load number sequence. */
    void replaceBank (std::shared_ptr<const ImpulseResponseBank> bank, int index, std::uint64_t sequence)
    {
        const std::lock_guard<std::mutex> guard (lock);
        currentBank = std::move (bank);
        if (module == nullptr || currentBank == nullptr)
            return;
        newestLoad = std::max (newestLoad, sequence);
        load (currentBank, index);
    }

    /** A posted load: only when the module still exists, its bank is still the one the load was posted
        with, and no newer load has been made. */
    void loadPosted (const std::shared_ptr<const ImpulseResponseBank>& bank, int index,
                     std::uint64_t sequence)
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (module == nullptr || bank == nullptr || bank != currentBank || sequence <= newestLoad)
            return;
        newestLoad = sequence;
        load (bank, index);
    }

    /** Called by the module's destructor: waits for a load in progress, then lets no further load through. */
    void detach()
    {
        const std::lock_guard<std::mutex> guard (lock);
        module = nullptr;
        currentBank.reset();
        loadedBank.reset();
    }

private:
    /** Hands the entry to the module unless it is the one the convolver already has (under the lock). */
    void load (const std::shared_ptr<const ImpulseResponseBank>& bank, int index)
    {
        if (bank == loadedBank && index == loadedIndex)
            return;
        module->loadEntry (*bank, index);
        loadedBank = bank;
        loadedIndex = index;
    }

    std::mutex lock;
    FlavourModule* module;
    std::shared_ptr<const ImpulseResponseBank> currentBank;
    std::shared_ptr<const ImpulseResponseBank> loadedBank;
    int loadedIndex = -1;
    std::uint64_t newestLoad = 0;
};

//==================================================================================================================
/** Carries tail changes from the audio thread to the message thread. The audio thread writes the newest
    request (the bank, the index and the load number) under a spin lock and raises a flag; a timer on the
    message thread picks the request up. Nothing is posted from the audio thread: JUCE's message queue can
    allocate and lock when a message is posted. The message thread takes the request out of the slot, so the
    bank it holds is released there.

    The timer can only start once a message manager exists, and never from the audio thread in real-time
    playback (starting a timer locks, and the first one allocates and starts JUCE's timer thread): the module
    starts it from its construction, its prepares and the loads it makes at once (on the message thread, or
    offline), whichever first finds a message manager. */
class FlavourModule::PostedLoad : public juce::Timer,
                                  private TailWorker::Client,
                                  public std::enable_shared_from_this<PostedLoad>
{
public:
    static constexpr int pollIntervalMs = 20;

    explicit PostedLoad (std::weak_ptr<LoadLink> linkToModule) : link (std::move (linkToModule))
    {
        countedInTotals = false;
        startPolling();
    }

    ~PostedLoad() override
    {
        stopTimer();
        if (worker != nullptr)
            worker->detach (*this);
    }

    /** From now on a request wakes the worker, which asks the message thread to look; the timer stops. Off
       the audio thread, before processing. */
    void useWorker (std::shared_ptr<TailWorker> w)
    {
        if (w == nullptr || w->getWorkerKind() == TailWorker::WorkerKind::none || worker != nullptr ||
            !w->attach (*this))
            return;
        worker = std::move (w);
        polling = true; // the timer is not wanted any more
        stopTimer();
    }

    /** Starts the timer once a message manager exists (never from the audio thread in real-time playback). */
    void startPolling()
    {
        if (polling.load() || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
            return;

        if (!polling.exchange (true))
            startTimer (pollIntervalMs);
    }

    /** Audio thread: records the request for the message thread's next look. */
    void request (const std::shared_ptr<const ImpulseResponseBank>& bank, int index, std::uint64_t sequence)
    {
        {
            const std::lock_guard<SpinLock> guard (slotLock);
            // The slot holds either nothing or the module's current bank, so this assignment never releases
            // the last reference to a bank here.
            slot.bank = bank;
            slot.index = index;
            slot.sequence = sequence;
        }

        waiting.store (true);
        if (worker != nullptr)
            worker->request (*this);
    }

    /** Empties the slot (a prepare or the module's destructor; never the audio thread). */
    void clear()
    {
        std::shared_ptr<const ImpulseResponseBank> released;
        const std::lock_guard<SpinLock> guard (slotLock);
        released = std::move (slot.bank);
    }

    /** How many looks at the slot the message thread has finished (each one loaded, or found nothing to
        load). */
    std::uint64_t getNumPolls() const noexcept { return polls.load(); }

    void timerCallback() override
    {
        takeRequest();
        polls.fetch_add (1);
    }

private:
    /** On the worker thread: asks the message thread to look (posting allocates and locks, which the audio
        thread must not). The look holds the poster only weakly. */
    void runJob() override
    {
        juce::MessageManager::callAsync (
            [weak = weak_from_this()]
            {
                if (auto self = weak.lock())
                    self->timerCallback();
            });
    }

    void takeRequest()
    {
        if (!waiting.exchange (false))
            return;

        Request taken;
        {
            const std::lock_guard<SpinLock> guard (slotLock);
            taken.bank = std::move (slot.bank);
            taken.index = slot.index;
            taken.sequence = slot.sequence;
        }

        if (taken.bank == nullptr)
            return;

        if (auto target = link.lock())
            target->loadPosted (taken.bank, taken.index, taken.sequence);
    }

    struct Request
    {
        std::shared_ptr<const ImpulseResponseBank> bank;
        int index = 0;
        std::uint64_t sequence = 0;
    };

    std::weak_ptr<LoadLink> link;
    std::shared_ptr<TailWorker> worker; // set before processing, then only read
    SpinLock slotLock;
    Request slot;
    std::atomic<bool> waiting{false};
    std::atomic<bool> polling{false};
    std::atomic<std::uint64_t> polls{0};
};

std::uint64_t FlavourModule::getNumLoadPolls() const noexcept
{
    return postedLoad->getNumPolls();
}

//==================================================================================================================
FlavourModule::FlavourModule()
{
    for (auto* gain : {&inputGain, &reverbGain, &delayGain})
    {
        gain->processor.setRampDurationSeconds (gainRampSeconds);
        gain->processor.setGainLinear (0.0f);
    }

    // The reverb is a send: while it swaps responses it fades to silence, not to its input.
    convolver.setWetOnly (true);

    delay.ensureDelayCapacity();
    delay.setFilterFrequency (5000.0f);

    vibrato.setRate (0.5f);
    vibrato.setDepth (100.0f);

    tiltLow.type = 12;
    tiltHigh.type = 13;
    for (auto* shelf : {&tiltLow, &tiltHigh})
    {
        shelf->frequency = 1000.0;
        shelf->q = 0.5;
        shelf->gainDb = 0.0;
        shelf->updateCoefficients();
    }

    highPass.type = 3;
    highPass.frequency = 200.0;
    highPass.q = 0.707;
    highPass.updateCoefficients();

    ducker.setRatio (4.0f);
    ducker.setAttack (0.0f);
    ducker.setRelease (360.0f);

    loadLink = std::make_shared<LoadLink> (*this);
    postedLoad = std::make_shared<PostedLoad> (loadLink);
}

FlavourModule::~FlavourModule()
{
    // A posted load that is running finishes first; any that arrives later finds the module gone.
    loadLink->detach();
    postedLoad->clear();
}

namespace
{
/** Copies a channel, with samples that are not finite replaced by silence: one bad sample must not poison
    the reverb's convolution (which would carry it for the response's whole length). */
void copyFinite (float* dest, const float* src, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        dest[i] = std::isfinite (src[i]) ? src[i] : 0.0f;
}
} // namespace

void FlavourModule::runStage (quendrix::MixableEffectBase& stage, juce::AudioBuffer<float>& buffer)
{
    stage.process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

//==================================================================================================================
void FlavourModule::setEnabled (bool on)
{
    if (on != powerOn)
        return;

    MixableEffectBase::setEnabled (on);
    inputGain.setEnabled (on);
}

void FlavourModule::setTailWorker (std::shared_ptr<TailWorker> worker)
{
    postedLoad->useWorker (worker);
    convolver.setTailWorker (std::move (worker));
}

void FlavourModule::setPower (bool on)
{
    powerOn = on;
    setEnabled (on);
}

void FlavourModule::setGain (float dB)
{
    inputGain.processor.setGainLinear (levelToGain (dB));
}

void FlavourModule::setReverbTail (int index, bool loadNow)
{
    if (index < 0 || index >= numReverbTails)
        return;

    selectedIr = index;
    updateSelectedIr (loadNow);
}

void FlavourModule::setDetune (float percent)
{
    if (!std::isfinite (percent))
        return;
    const double level = (double)percent / 100.0;
    reverbGain.processor.setGainLinear ((float)(level * level));
}

void FlavourModule::setDelayRepeats (float percent)
{
    delay.setRepeats (percent);
}

void FlavourModule::setDelayRepeatsType (int type)
{
    if (type >= 0 && type < SyncedDelay::numPatterns)
        delay.setRepeatPattern (type);
}

void FlavourModule::setDelayBlend (float percent)
{
    if (!std::isfinite (percent))
        return;
    const double level = (double)percent / 100.0;
    delayGain.processor.setGainLinear ((float)(level * level));
    delay.setEnabled (delayIsOnAt (percent));
}

void FlavourModule::setTilt (float percent)
{
    if (!std::isfinite (percent))
        return;

    const float t = tiltDb (percent);
    tiltLow.setGain (-t);
    tiltHigh.setGain (t);

    const bool on = !juce::approximatelyEqual (percent, 0.0f);
    tiltLow.setEnabled (on);
    tiltHigh.setEnabled (on);
}

void FlavourModule::setDuck (float percent)
{
    if (!std::isfinite (percent))
        return;
    ducker.setThreshold (-percent / 100.0f * 36.0f);
}

void FlavourModule::setPlayHeadPosition (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position)
{
    delay.updateTempo (position);
}

//==================================================================================================================
void FlavourModule::loadEntry (const ImpulseResponseBank& bank, int index)
{
    const auto entry = bank.getEntry (index);
    convolver.loadIr (entry);
    loadedIr.store (index);
    loadedIrLength.store (entry.getNumSamples());
    irLoads.fetch_add (1);
}

void FlavourModule::updateSelectedIr (bool loadNow)
{
    if (irBank == nullptr)
        return; // not prepared yet: the first prepare loads the selection

    const auto sequence = ++loadCounter;
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    // Without a message thread a posted load would never arrive, so it is made here. Which thread this is is
    // asked without isThisTheMessageThread: that locks a mutex which the message thread takes all the time
    // (whenever a component asks about the pointer, say), and the audio thread comes here on every tail
    // change.
    const bool onMessageThread = messageManager != nullptr && messageManager->getCurrentMessageThread() ==
                                                                  juce::Thread::getCurrentThreadId();

    if (loadNow || messageManager == nullptr || onMessageThread)
    {
        postedLoad->startPolling();
        loadLink->loadNow (irBank, selectedIr, sequence);
        return;
    }

    // (A module that has not yet been prepared or made a load since a message manager appeared has no poll
    // running: the request waits for the next prepare, which loads the selection anyway.)
    postedLoad->request (irBank, selectedIr, sequence);
}

void FlavourModule::buildImpulseResponses()
{
    // Built once per sample rate and shared; a prepare at a rate seen before reuses that bank.
    irBank = ImpulseResponseBank::forSampleRate (sampleRate);

    // A load posted before this prepare refers to the old bank; the selection is loaded here instead.
    postedLoad->clear();
    postedLoad->startPolling();
    loadLink->replaceBank (irBank, selectedIr, ++loadCounter);
}

void FlavourModule::prepare (const juce::dsp::ProcessSpec& spec)
{
    const double sr = spec.sampleRate;
    const int channels = (int)spec.numChannels;
    const int block = (int)spec.maximumBlockSize;

    inputGain.prepare (sr, channels, block);
    reverbGain.prepare (sr, channels, block);
    if (convolver.setMaximumBlockSize (block))
        loadLink->forgetLoaded();
    buildImpulseResponses();
    delay.prepare (sr, channels, block);
    delayGain.prepare (sr, channels, block);
    tiltLow.prepare (sr, channels, block);
    tiltHigh.prepare (sr, channels, block);
    highPass.prepare (sr, channels, block);
    ducker.prepare (sr, channels, block);

    reverbBuffer.setSize (channels, block);
    reverbBuffer.clear();
    delayBuffer.setSize (channels, block);
    delayBuffer.clear();

    vibrato.prepare (sr, channels, block);
    convolver.prepare (sr, channels, block);
}

void FlavourModule::preProcess (juce::AudioBuffer<float>& buffer)
{
    runStage (inputGain, buffer);
    MeterSource::update (buffer.getArrayOfReadPointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

void FlavourModule::process (juce::AudioBuffer<float>& buffer)
{
    const int channels = buffer.getNumChannels();
    const int samples = buffer.getNumSamples();

    reverbBuffer.setSize (channels, samples, false, false, true);
    delayBuffer.setSize (channels, samples, false, false, true);
    for (int c = 0; c < channels; ++c)
    {
        copyFinite (reverbBuffer.getWritePointer (c), buffer.getReadPointer (c), samples);
        delayBuffer.copyFrom (c, 0, reverbBuffer, c, 0, samples);
    }

    runStage (convolver, reverbBuffer);
    runStage (reverbGain, reverbBuffer);

    runStage (delay, delayBuffer);
    runStage (vibrato, delayBuffer);
    runStage (delayGain, delayBuffer);

    for (int c = 0; c < channels; ++c)
        delayBuffer.addFrom (c, 0, reverbBuffer, c, 0, samples);

    // The wet sum is turned down while the section's input is loud.
    ducker.setSideChain (&buffer);
    runStage (ducker, delayBuffer);
    ducker.setSideChain (nullptr);

    BiquadFilter* shaping[] = {&tiltLow, &tiltHigh, &highPass};
    BiquadFilter::processInSeries (shaping, 3, delayBuffer.getArrayOfWritePointers(),
                                   delayBuffer.getNumChannels(), delayBuffer.getNumSamples());

    for (int c = 0; c < channels; ++c)
        buffer.addFrom (c, 0, delayBuffer, c, 0, samples);
}
