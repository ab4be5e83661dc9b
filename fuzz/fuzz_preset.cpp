// Preset file bytes through the preset manager's readers and its load: a preset is read when, and only when,
// the bytes begin with a preset metadata tree; a record survives being written and read again; a load
// succeeds exactly when the reader finds a record, and the parameters it leaves stay in range and keep
// the audio finite.

#include "FuzzSupport.h"

#include "framework/presets/PresetManager.h"
#include "plugin/QuendrixAudioProcessor.h"

namespace
{
using quendrix::PresetManager;
using Preset = PresetManager::Preset;

constexpr int blockSize = 64;

bool sameRecord (const Preset& a, const Preset& b)
{
    return a.name == b.name && a.category == b.category && a.tags == b.tags && a.creator == b.creator &&
           a.id == b.id;
}

struct Rig
{
    std::unique_ptr<juce::AudioProcessor> processor = fuzzsupport::createProcessor();
    // The processor's own preset manager; its folder is the private one of this run, so the list holds the
    // default preset and what loads register, and a scan forgets the latter again.
    PresetManager& presets = *dynamic_cast<quendrix::QuendrixAudioProcessor&> (*processor).getPresetManager();

    fuzzsupport::AudioThread audio;
    juce::AudioBuffer<float> buffer{2, blockSize};
    juce::MidiBuffer midi;
    std::unique_ptr<fuzzsupport::InitialState> initial;
    std::size_t numInitialPresets = 0;
    fuzzsupport::SeenSet checked; // the states that have had their round trip and their block
    std::uint64_t position = 0;

    void runBlock()
    {
        fuzzsupport::fillSignal (buffer, 2, blockSize, {fuzzsupport::SignalKind::noise, 1.0f, 64, 7},
                                 position);
        position += blockSize;
        audio.run ([this] { processor->processBlock (buffer, midi); });

        const auto bad = fuzzsupport::firstNonFinite (buffer, 2, blockSize);
        FUZZ_CHECK (bad < 0, "sample %ld of the block after a preset load is not finite", bad);
    }
};

Rig* rig = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialiseOnce();
    rig = new Rig();
    rig->processor->prepareToPlay (44100.0, blockSize);
    rig->runBlock();
    rig->presets.rescanPresets();
    rig->numInitialPresets = rig->presets.getPresets().size();
    rig->initial = std::make_unique<fuzzsupport::InitialState> (*rig->processor);
    const auto& initial = rig->initial->getBytes();
    rig->checked.insert (fuzzsupport::hashBytes (initial.getData(), initial.getSize()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t)PresetManager::maxPresetFileSize)
        return 0;

    auto& processor = *rig->processor;
    auto& presets = rig->presets;
    const auto& initial = rig->initial->getBytes();

    juce::MemoryInputStream stream (data, size, false);
    const auto record = PresetManager::readPresetFromStream (stream);
    const auto treeEnd = stream.getPosition();
    FUZZ_CHECK (treeEnd >= 0 && treeEnd <= (juce::int64)size, "the reader left the stream at %lld of %zu",
                (long long)treeEnd, size);

    const auto embedded = PresetManager::readPresetFromEmbeddedData (data, size);
    FUZZ_CHECK (embedded.has_value() == record.has_value(), "the two readers disagree");

    if (record)
    {
        FUZZ_CHECK (treeEnd > 0, "a preset was read from no bytes");
        FUZZ_CHECK (sameRecord (*embedded, *record), "the two readers read different records");

        const auto fromTree = Preset::fromValueTree (record->toValueTree());
        FUZZ_CHECK (sameRecord (fromTree, *record), "a record changes through its own metadata tree");

        // Written as a preset file with the same parameter bytes behind it, it reads back unchanged, and the
        // stream stops where those bytes begin.
        const juce::MemoryBlock rest (data + treeEnd, size - (size_t)treeEnd);
        const auto file = PresetManager::writePresetData (*record, rest);
        juce::MemoryInputStream reread (file, false);
        const auto again = PresetManager::readPresetFromStream (reread);
        FUZZ_CHECK (again.has_value() && sameRecord (*again, *record),
                    "a written preset reads back differently");
        FUZZ_CHECK (reread.getPosition() == (juce::int64) (file.getSize() - rest.getSize()),
                    "a written preset's metadata tree ends at %lld, not at %zu",
                    (long long)reread.getPosition(), file.getSize() - rest.getSize());
    }

    const bool loaded = presets.loadPresetFromData (data, size);
    FUZZ_CHECK (loaded == record.has_value(), "load gave %d while the reader found %s", (int)loaded,
                record ? "a preset" : "none");

    if (loaded)
    {
        const auto current = presets.getCurrentPreset();
        FUZZ_CHECK (current.has_value() && current->id == record->id, "the loaded preset is not current");
    }

    fuzzsupport::checkParameters (processor);

    // The state the load left saves and restores to exactly itself, and the next block is finite; both once
    // per distinct state (see fuzz_state).
    const auto saved = fuzzsupport::saveState (processor);

    if (rig->checked.insert (fuzzsupport::hashBytes (saved.getData(), saved.getSize())))
    {
        fuzzsupport::restoreState (processor, saved);
        FUZZ_CHECK (saved == fuzzsupport::saveState (processor),
                    "the state after a preset load does not restore to itself");
        rig->runBlock();
    }

    fuzzsupport::dispatchPendingMessagesEvery (1000);

    // Every input starts from the initial state and a list that holds the default preset alone, put back here
    // so that an input frees what it allocated. Bytes that load nothing leave the current preset as it was,
    // so it is put back too: on its own (a state without a parameter tree) when the parameters are the
    // initial ones, else with the whole initial state, which must then be exactly what the processor holds.
    if (saved != initial)
    {
        if (rig->initial->hasSameParameters (saved))
        {
            fuzzsupport::restoreState (processor, rig->initial->getPresetPart());
        }
        else
        {
            fuzzsupport::restoreState (processor, initial);
            FUZZ_CHECK (fuzzsupport::saveState (processor) == initial,
                        "restoring the initial state after a preset of %zu bytes gives a different state",
                        size);
        }
    }

    if (loaded && presets.getPresets().size() != rig->numInitialPresets)
        presets.rescanPresets();

    fuzzsupport::forgetUnusedIdentifiers();
    return 0;
}
