#include "engine/convolution/Convolver.h"

Convolver::Convolver()
{
    fullyDryCallback = [this] { swapPendingIn(); };
}

Convolver::~Convolver() = default;

void Convolver::setTailWorker (std::shared_ptr<TailWorker> worker)
{
    std::lock_guard<std::mutex> serial (loadLock);
    tailWorker = std::move (worker);
}

void Convolver::setThreadStarter (ConvWrapper::ThreadStarter* starter)
{
    std::lock_guard<std::mutex> serial (loadLock);
    threadStarter = starter;
    tailWorker.reset();
}

std::size_t Convolver::headBlockFor (int maximumBlockSize) noexcept
{
    std::size_t block = smallestHeadBlockSize;
    while (block < largestHeadBlockSize && (int)block < maximumBlockSize)
        block <<= 1;
    return block;
}

bool Convolver::setMaximumBlockSize (int maximumBlockSize)
{
    std::lock_guard<std::mutex> serial (loadLock);
    const auto head = headBlockFor (maximumBlockSize);
    const bool changed = head != loadHeadBlock;
    loadHeadBlock = head;
    return changed;
}

void Convolver::prepare (const juce::dsp::ProcessSpec&)
{
    // Playback starts afresh: the response stays, what it rang with before goes. (The audio thread does not
    // run during a prepare, and a pending set has never run.)
    for (auto& wrapper : activeWrappers)
        if (wrapper != nullptr)
            wrapper->clearHistory();
}

void Convolver::loadIr (const juce::AudioBuffer<float>& ir)
{
    std::lock_guard<std::mutex> serial (loadLock);

    // The caller's buffer is read here only: the convolvers keep its spectra.
    WrapperSet fresh;
    const int channels = std::min (ir.getNumChannels(), maximumChannels);
    if (channels > 0 && tailWorker == nullptr)
        tailWorker = std::make_shared<TailWorker> (threadStarter);
    for (int c = 0; c < channels; ++c)
    {
        fresh[(size_t)c] = std::make_unique<ConvWrapper> (tailWorker);
        fresh[(size_t)c]->reset();
        if (ir.getNumSamples() > 0)
            fresh[(size_t)c]->init (loadHeadBlock, headBlockSize, {tailBlockSize, longTailBlockSize},
                                    ir.getReadPointer (c), (size_t)ir.getNumSamples());
    }

    // The set that was pending and never swapped in, and the set the last swap retired: neither is used by
    // the audio thread any more. They are destroyed when this call returns, on this thread.
    WrapperSet unswapped, retired;
    {
        std::lock_guard<SpinLock> guard (swapLock);
        std::swap (unswapped, pendingWrappers);
        std::swap (retired, retiredWrappers);
        std::swap (pendingWrappers, fresh);
        pendingIsFresh = true;
    }

    newIrPending.store (true, std::memory_order_release);
}

bool Convolver::restartResponse()
{
    std::lock_guard<std::mutex> serial (loadLock);
    {
        std::lock_guard<SpinLock> guard (swapLock);
        if (pendingIsFresh || (activeWrappers[0] == nullptr && activeWrappers[1] == nullptr))
            return false;
        restartPending = true;
    }
    newIrPending.store (true, std::memory_order_release);
    return true;
}

void Convolver::process (juce::AudioBuffer<float>& buffer)
{
    const int channels = buffer.getNumChannels();
    const int samples = buffer.getNumSamples();

    if (newIrPending.exchange (false, std::memory_order_acquire))
    {
        bool fresh = false;
        {
            std::lock_guard<SpinLock> guard (swapLock);
            fresh = pendingIsFresh || restartPending;
        }

        // A flag whose set an earlier swap already brought in needs no fade.
        if (fresh)
        {
            fadingForSwap = true;
            setEnabled (false);
        }
    }

    for (int c = 0; c < channels; ++c)
    {
        auto* wrapper = c < maximumChannels ? activeWrappers[(size_t)c].get() : nullptr;

        if (wrapper != nullptr)
        {
            // In place: the convolver keeps what it needs of its input before it writes its output.
            float* samplesOfChannel = buffer.getWritePointer (c);
            wrapper->process (samplesOfChannel, samplesOfChannel, (size_t)samples);
        }
        else if (wetOnly)
            buffer.clear (c, 0, samples);
    }
}

void Convolver::processBypassed (juce::AudioBuffer<float>& buffer)
{
    if (wetOnly)
        buffer.clear();
}

void Convolver::swapPendingIn()
{
    if (!fadingForSwap)
        return;

    fadingForSwap = false;
    bool restart = false;
    {
        std::lock_guard<SpinLock> guard (swapLock);
        restart = restartPending && !pendingIsFresh;
        restartPending = false;
        if (pendingIsFresh)
        {
            // Every load empties the retired slots before it marks its set fresh, so nothing is destroyed
            // here.
            jassert (retiredWrappers[0] == nullptr && retiredWrappers[1] == nullptr);
            std::swap (retiredWrappers, activeWrappers);
            std::swap (activeWrappers, pendingWrappers);
            pendingIsFresh = false;
        }
    }

    // The same set again, as a fresh one: it starts from silence. (Only this thread uses the active set.)
    if (restart)
        for (auto& wrapper : activeWrappers)
            if (wrapper != nullptr)
                wrapper->clearHistory();

    setEnabled (true);
}
