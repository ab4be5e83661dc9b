// Host state bytes: whatever a host hands to setStateInformation must leave the plug-in with parameters in
// range, a state that saves and restores to itself, and audio that stays finite.

#include "FuzzSupport.h"

#include <climits>
#include <cstring>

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
    juce::MemoryBlock initialParameters; // initialState after its preset metadata tree
    juce::MemoryBlock emptyTree;         // how a tree that holds nothing is written
    fuzzsupport::SeenSet checked;        // the states that have had their round trip and their block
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

    /** The length of the value tree that a saved state begins with (the preset metadata tree, or the empty
       tree when no preset is current), or 0 when the bytes begin with neither. */
    std::size_t leadingTreeLength (const void* data, std::size_t size) const
    {
        juce::MemoryInputStream in (data, size, false);

        if (juce::ValueTree::readFromStream (in).isValid())
            return (std::size_t)in.getPosition();

        return size >= emptyTree.getSize() &&
                       std::memcmp (data, emptyTree.getData(), emptyTree.getSize()) == 0
                   ? emptyTree.getSize()
                   : 0;
    }

    /** Whether a saved state holds the initial parameter state, whatever preset it names as current (which
       the next restore replaces, whatever it was). */
    bool holdsInitialParameters (const juce::MemoryBlock& saved) const
    {
        const auto tail = initialParameters.getSize();

        if (saved.getSize() < tail)
            return false;

        const auto head = saved.getSize() - tail;
        const auto* bytes = static_cast<const char*> (saved.getData());
        return std::memcmp (bytes + head, initialParameters.getData(), tail) == 0 &&
               leadingTreeLength (bytes, head) == head;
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

    {
        juce::MemoryOutputStream out (rig->emptyTree, false);
        juce::ValueTree().writeToStream (out);
    }

    const auto& initial = rig->initialState;
    const auto head = rig->leadingTreeLength (initial.getData(), initial.getSize());
    FUZZ_CHECK (head > 0 && head < initial.getSize(), "the initial state does not begin with a preset tree");
    rig->initialParameters.append (static_cast<const char*> (initial.getData()) + head,
                                   initial.getSize() - head);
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
    if (!rig->holdsInitialParameters (saved))
    {
        fuzzsupport::restoreState (processor, rig->initialState);
        FUZZ_CHECK (fuzzsupport::saveState (processor) == rig->initialState,
                    "restoring the initial state after a state of %zu bytes gives a different state",
                    saved.getSize());
    }

    fuzzsupport::forgetUnusedIdentifiers();
    return 0;
}
