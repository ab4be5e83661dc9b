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
    std::unique_ptr<fuzzsupport::InitialState> initial;
    fuzzsupport::SeenSet checked; // the states that have had their round trip and their block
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
    rig->initial = std::make_unique<fuzzsupport::InitialState> (*rig->processor);
    const auto& initial = rig->initial->getBytes();
    rig->checked.insert (fuzzsupport::hashBytes (initial.getData(), initial.getSize()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t)INT_MAX)
        return 0;

    auto& processor = *rig->processor;

    processor.setStateInformation (data, (int)size);
    fuzzsupport::checkParameters (processor);

    const auto saved = fuzzsupport::saveState (processor);
    FUZZ_CHECK (saved.getSize() > 0, "an empty state was saved");

    // Whatever the bytes did, the state now held saves and restores to exactly itself, and the next block is
    // finite. Both are checked once per distinct state: a state checked before restores as it did then, and
    // its block plays the same parameters after the same initial ones (each input starts from those).
    if (rig->checked.insert (fuzzsupport::hashBytes (saved.getData(), saved.getSize())))
    {
        fuzzsupport::restoreState (processor, saved);
        const auto again = fuzzsupport::saveState (processor);
        FUZZ_CHECK (saved == again, "a saved state of %zu bytes restores to a different state of %zu bytes",
                    saved.getSize(), again.getSize());
        rig->runBlock();
    }

    fuzzsupport::dispatchPendingMessagesEvery (1000);

    // Every input starts from the initial parameters, so what it does depends on its own bytes (the preset it
    // names as current does not carry over: every restore replaces it). They are put back here rather than
    // before the next input, so that an input frees what it allocated, and the state put back must be exactly
    // the initial one, whatever state it replaced.
    if (const auto& initial = rig->initial->getBytes(); !rig->initial->hasSameParameters (saved))
    {
        fuzzsupport::restoreState (processor, initial);
        FUZZ_CHECK (fuzzsupport::saveState (processor) == initial,
                    "restoring the initial state after a state of %zu bytes gives a different state",
                    saved.getSize());
    }

    fuzzsupport::forgetUnusedIdentifiers();
    return 0;
}
