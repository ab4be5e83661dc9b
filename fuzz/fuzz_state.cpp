// Host state bytes: whatever a host hands to setStateInformation must leave the plug-in with parameters in
// range, a state that saves and restores to itself, and audio that stays finite.

#include "FuzzSupport.h"

#include <climits>

namespace
{
constexpr int blockSize = 64;

struct Rig
{
    std::unique_ptr<juce::AudioProcessor> processor = fuzzsupport::createProcessor();
    fuzzsupport::AudioThread audio;
    juce::AudioBuffer<float> buffer{2, blockSize};
    juce::MidiBuffer midi;
    juce::MemoryBlock initialState;
    bool stateChanged = false;
    std::uint64_t position = 0;

    void runBlock()
    {
        fuzzsupport::fillSignal (buffer, 2, blockSize,
                                 {fuzzsupport::SignalKind::fullScaleSquare, 1.0f, 100, 1}, position);
        position += blockSize;
        audio.run ([this] { processor->processBlock (buffer, midi); });

        const auto bad = fuzzsupport::firstNonFinite (buffer, 2, blockSize);
        FUZZ_CHECK (bad < 0, "sample %ld of the block after a restore is not finite", bad);
    }
};

Rig* rig = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialiseOnce();
    rig = new Rig();
    rig->processor->prepareToPlay (48000.0, blockSize);
    rig->runBlock();
    rig->initialState = fuzzsupport::saveState (*rig->processor);
    fuzzsupport::restoreState (*rig->processor, rig->initialState);
    FUZZ_CHECK (fuzzsupport::saveState (*rig->processor) == rig->initialState,
                "the initial state does not restore to itself");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t)INT_MAX)
        return 0;

    auto& processor = *rig->processor;

    // Every input starts from the same state, so what it does depends on its own bytes.
    if (rig->stateChanged)
        fuzzsupport::restoreState (processor, rig->initialState);

    processor.setStateInformation (data, (int)size);
    fuzzsupport::checkParameters (processor);

    // Whatever the bytes did, the state now held saves and restores to exactly itself (the initial state is
    // known to).
    const auto saved = fuzzsupport::saveState (processor);
    FUZZ_CHECK (saved.getSize() > 0, "an empty state was saved");
    rig->stateChanged = saved != rig->initialState;

    if (rig->stateChanged)
    {
        fuzzsupport::restoreState (processor, saved);
        const auto again = fuzzsupport::saveState (processor);
        FUZZ_CHECK (saved == again, "a saved state of %zu bytes restores to a different state of %zu bytes",
                    saved.getSize(), again.getSize());
    }

    rig->runBlock();
    fuzzsupport::dispatchPendingMessages();
    return 0;
}
