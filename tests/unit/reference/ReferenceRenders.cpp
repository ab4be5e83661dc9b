/*
 * Renders a fixed set of processor configurations over a synthetic signal and turns them into
 * short excerpts that can be stored and compared. A case from cases() goes to render(), which sets
 * the parameters, prepares the processor, feeds it block by block and cuts the excerpts at the
 * times in excerptStarts(). write() and read() move excerpts to and from a small binary file, and
 * relativeDifferenceDb() reduces two sets to one level. Signal, tempo and automation are computed
 * from sample positions and constant seeds, so the input repeats from run to run.
 */
#include "ReferenceRenders.h"

#include "plugin/QuendrixAudioProcessor.h"
#include "support/ParameterTable.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace reference
{
namespace
{
using Settings = std::vector<std::pair<std::string, float>>;

Settings heavySettings()
{
    Settings s;
    for (const auto& entry : parameter_table::parameters)
        if (parameter_table::hasHeavyValue (entry))
            s.emplace_back (entry.id, entry.heavy);
    return s;
}

// Overlays more on base. An id already in base keeps its place and takes the new value, a new id
// is appended, and when more repeats an id its last value wins. The base is taken by value, so the
// caller's list is unchanged.
Settings with (Settings base, const Settings& more)
{
    for (const auto& [id, value] : more)
    {
        bool replaced = false;
        for (auto& existing : base)
            if (existing.first == id)
            {
                existing.second = value;
                replaced = true;
            }
        if (!replaced)
            base.emplace_back (id, value);
    }
    return base;
}

std::vector<RenderCase> makeCases()
{
    const auto heavy = heavySettings();
    const Settings controlAlone = {{"thicken_power", 0.0f}, {"flavour_power", 0.0f}};
    const Settings thickenAlone = {{"control_power", 0.0f}, {"flavour_power", 0.0f}};
    const Settings flavourAlone = {{"control_power", 0.0f}, {"thicken_power", 0.0f}};

    std::vector<RenderCase> list;
    // The reference returned points into list, and the next add may reallocate it. Adjust the case
    // at once, as the lines below do, and don't keep the reference across another add.
    const auto add = [&list] (std::string name, Settings settings) -> RenderCase&
    {
        RenderCase c;
        c.name = std::move (name);
        c.settings = std::move (settings);
        list.push_back (c);
        return list.back();
    };

    add ("default", {});
    add ("heavy", heavy);
    add ("control_alone", with (heavy, controlAlone));
    // The inner call merges the section's own values with the power switches, and the outer one
    // lays both over heavy, so the switches win over whatever heavy holds for them.
    add ("thicken_alone", with (heavy, with (thickenAlone, {{"thicken_diffuse", 60.0f},
                                                            {"thicken_width", 40.0f},
                                                            {"thicken_spread", 80.0f}})));
    add ("flavour_alone",
         with (heavy, with (flavourAlone,
                            {{"flavour_detune", 80.0f}, {"flavour_tilt", 40.0f}, {"flavour_duck", 50.0f}})));
    // The type is given as a plain value, 0, 1 or 2, because render() applies settings with
    // setParameterValue. automate() works in normalised values instead, where the same three
    // choices are 0, 0.5 and 1.
    for (int type = 0; type < 3; ++type)
        add ("drive_type_" + std::to_string (type),
             with (heavy, with (controlAlone, {{"control_drive", 70.0f},
                                               {"control_mix", 100.0f},
                                               {"control_drive_type", (float)type}})));
    for (int pattern = 0; pattern < 3; ++pattern)
        add ("delay_pattern_" + std::to_string (pattern),
             with (heavy, with (flavourAlone,
                                {{"flavour_detune", 0.0f}, {"flavour_delay_repeats_type", (float)pattern}})))
            .bpm = 97.0;
    add ("heavy_block_64", heavy).blockSize = 64;
    add ("heavy_block_333", heavy).blockSize = 333;
    add ("heavy_44k", heavy).sampleRate = 44100.0;
    {
        auto& c = add ("heavy_automated", heavy);
        c.blockSize = 128;
        c.automated = true;
    }
    add ("heavy_prepared_twice", heavy).preparedTwice = true;
    return list;
}

/** xorshift32, the same on every machine. */
struct Noise
{
    // Must never be zero: the shifts and xors map zero to itself, and the noise would become a
    // constant -1. From a nonzero seed the state stays nonzero.
    std::uint32_t state;
    explicit Noise (std::uint32_t seed) : state (seed) {}

    float next() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Maps the state linearly onto -1 to 1, so 0x80000000 gives 0. The division is done in
        // double because a float can't hold all 32 bits of the state.
        return (float)((double)state / 4294967296.0 * 2.0 - 1.0);
    }
};

/** The test signal: uncorrelated noise in the two channels under a slow swell between about -32 and -4 dBFS,
    a 220 Hz tone beside it, and 0.3 s of silence in every 1.6 s, so that tails, releases and quiet keys all
    play their part. */
juce::AudioBuffer<float> testSignal (double sampleRate, int length)
{
    juce::AudioBuffer<float> signal (2, length);
    Noise left (0x2468aceu), right (0x13579bdu);
    for (int i = 0; i < length; ++i)
    {
        const double t = (double)i / sampleRate;
        const double levelDb = -18.0 + 14.0 * std::sin (2.0 * juce::MathConstants<double>::pi * t / 1.3);
        // Position in the 1.6 s cycle: sound up to 1.3 s, then silence. At t = 3.1 s it is 1.5, so
        // the input is silent.
        const double within = std::fmod (t, 1.6);
        const double gain = within >= 1.3 ? 0.0 : std::pow (10.0, levelDb / 20.0);
        const double tone = 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t);
        // next() is called during silence too, so the noise at sample i depends on i alone and not
        // on where the gaps fall. The tone is added on the left and subtracted on the right, which
        // puts it in opposite phase between the channels.
        signal.setSample (0, i, (float)(gain * (left.next() + tone)));
        signal.setSample (1, i, (float)(gain * (right.next() - tone)));
    }
    return signal;
}

// Reports a playing 4/4 transport at a constant tempo. Time moves only when runBlocks() advances
// position, so the processor sees the same position throughout one block.
class FixedPlayHead : public juce::AudioPlayHead
{
public:
    FixedPlayHead (double bpmToUse, double rate) : bpm (bpmToUse), sampleRate (rate) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature{4, 4});
        info.setTimeInSamples (position);
        info.setTimeInSeconds ((double)position / sampleRate);
        info.setIsPlaying (true);
        return info;
    }

    std::int64_t position = 0;

private:
    double bpm, sampleRate;
};

/** Moves every host parameter as continuous automation would at time t: ranges along slow sines, choices
    stepped, switches flipped for a quarter of a second now and then (the scheme of the benchmark's
    worst-case run). */
void automate (quendrix::ParameterManager& manager, double t)
{
    // Counts every table entry, whatever its role, and sets the period and phase of each movement.
    // Reordering the table or inserting an entry therefore changes the automation of the entries
    // after it.
    int index = 0;
    for (const auto& entry : parameter_table::parameters)
    {
        float value = 0.0f;
        switch (entry.role)
        {
        case parameter_table::Role::continuous:
        {
            const double period = 2.0 + 0.37 * index;
            value = (float)(0.5 + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi *
                                                  (t / period + 0.13 * index)));
            break;
        }
        case parameter_table::Role::choice:
        {
            const double period = 0.6 + 0.05 * index;
            // Steps through 0, 1 and 2, normalised to 0, 0.5 and 1. With index 4 and t = 0, floor
            // (4) % 3 is 1, giving 0.5.
            const auto step = (long long)std::floor (t / period + index) % 3;
            value = (float)step / 2.0f;
            // The reverb tail has ten choices; step through a few of them.
            if (std::string (entry.id) == "flavour_reverb_tail")
                value = (float)((long long)std::floor (t / period + index) % 10) / 9.0f;
            break;
        }
        case parameter_table::Role::switchParameter:
        {
            const double period = 1.1 + 0.3 * index;
            // The flip fills the last 0.25 s of each period. For index 0 the period is 1.1 s, so
            // the switch leaves its resting state from 0.85 s to 1.1 s. The two ids named below
            // rest off, all others on.
            const double within = std::fmod (t + 0.7 * index, period);
            const bool resting =
                std::string (entry.id) != "host_bypass" && std::string (entry.id) != "thicken_solo";
            const bool flipped = within >= period - 0.25;
            value = (resting != flipped) ? 1.0f : 0.0f;
            break;
        }
        }
        manager.setNormalisedValue (entry.id, value);
        ++index;
    }
}

// Processes audio in place and needs two channels. Automation is applied before each block, at the
// time of the block's first sample, so the block size also sets how finely parameters move.
void runBlocks (quendrix::QuendrixAudioProcessor& processor, FixedPlayHead& playHead,
                juce::AudioBuffer<float>& audio, int blockSize, bool automated, double sampleRate)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        // The last block is shorter when the length isn't a multiple of blockSize.
        const int n = std::min (blockSize, audio.getNumSamples() - start);
        if (automated)
            automate (*processor.getParameterManager(), (double)start / sampleRate);
        float* pointers[] = {audio.getWritePointer (0, start), audio.getWritePointer (1, start)};
        juce::AudioBuffer<float> view (pointers, 2, n);
        processor.processBlock (view, midi);
        // Advanced after processing, so that the play head reports the start of the block during
        // processBlock.
        playHead.position += n;
    }
}
} // namespace

const std::vector<RenderCase>& cases()
{
    static const auto list = makeCases();
    return list;
}

const std::vector<double>& excerptStarts()
{
    // Seconds into the render. 1.42 and 3.1 fall in the silent part of the signal's cycle, where
    // tails are heard without input. read() derives the expected file size from the number of
    // entries, so adding or removing one makes it reject files written before.
    static const std::vector<double> starts = {0.0, 0.03, 0.41, 1.05, 1.42, 2.2, 2.71, 3.1};
    return starts;
}

Excerpts render (const RenderCase& c)
{
    quendrix::QuendrixAudioProcessor processor;
    processor.setNonRealtime (true);
    FixedPlayHead playHead (c.bpm, c.sampleRate);
    processor.setPlayHead (&playHead);

    auto& manager = *processor.getParameterManager();
    for (const auto& [id, value] : c.settings)
        manager.setParameterValue (id, value);

    const int length = (int)std::ceil (renderSeconds * c.sampleRate);
    processor.setRateAndBufferSizeDetails (c.sampleRate, c.blockSize);
    processor.prepareToPlay (c.sampleRate, c.blockSize);

    // Runs a third of the signal's length, then releases and prepares the same processor again.
    // The transport returns to zero so that the kept render starts at the same position as in the
    // other cases; the output of the first run is dropped.
    if (c.preparedTwice)
    {
        auto first = testSignal (c.sampleRate, length / 3);
        runBlocks (processor, playHead, first, c.blockSize, c.automated, c.sampleRate);
        processor.releaseResources();
        processor.prepareToPlay (c.sampleRate, c.blockSize);
        playHead.position = 0;
    }

    auto audio = testSignal (c.sampleRate, length);
    runBlocks (processor, playHead, audio, c.blockSize, c.automated, c.sampleRate);
    // playHead is declared after processor and so is destroyed first; clearing the pointer keeps
    // the processor from holding a dangling one.
    processor.setPlayHead (nullptr);

    const auto& starts = excerptStarts();
    Excerpts excerpts (2, (int)starts.size() * excerptLength);
    for (size_t k = 0; k < starts.size(); ++k)
    {
        // Rounds to the nearest sample, so 0.41 s at 48 kHz is 19680, and moves a late start back
        // so that the excerpt ends within the render. The render must be at least excerptLength
        // samples long.
        const int from = std::min ((int)std::lround (starts[k] * c.sampleRate), length - excerptLength);
        for (int ch = 0; ch < 2; ++ch)
            excerpts.copyFrom (ch, (int)k * excerptLength, audio, ch, from, excerptLength);
    }
    return excerpts;
}

std::string fileNameFor (const RenderCase& c)
{
    return c.name + ".f32";
}

namespace
{
constexpr char magic[8] = {'T', 'V', 'R', 'E', 'F', '0', '0', '1'};

void appendInt (juce::MemoryOutputStream& out, std::int32_t v)
{
    out.writeInt (v); // little-endian
}
} // namespace

// Layout: 8 bytes of magic, channel count and sample count as 32-bit integers, then all samples of
// channel 0 followed by those of channel 1. Returns false if the directory can't be made or the
// file can't be written.
bool write (const Excerpts& excerpts, const juce::File& file)
{
    juce::MemoryOutputStream out;
    out.write (magic, sizeof (magic));
    appendInt (out, excerpts.getNumChannels());
    appendInt (out, excerpts.getNumSamples());
    for (int ch = 0; ch < excerpts.getNumChannels(); ++ch)
        for (int i = 0; i < excerpts.getNumSamples(); ++i)
            out.writeFloat (excerpts.getSample (ch, i)); // little-endian
    return file.getParentDirectory().createDirectory() &&
           file.replaceWithData (out.getData(), out.getDataSize());
}

// Returns a default-constructed Excerpts on any failure: unreadable file, wrong magic, unexpected
// shape or wrong length.
Excerpts read (const juce::File& file)
{
    juce::MemoryBlock data;
    // The size is checked before memcmp and the header reads, which need 16 bytes in all.
    if (!file.loadFileAsData (data) || data.getSize() < sizeof (magic) + 8 ||
        std::memcmp (data.getData(), magic, sizeof (magic)) != 0)
        return {};

    juce::MemoryInputStream in (data, false);
    in.skipNextBytes ((juce::int64)sizeof (magic));
    const int channels = in.readInt();
    const int samples = in.readInt();
    // The size must match exactly, 16 + channels * samples * 4 bytes, so both truncated files and
    // files with trailing data are refused. The product is formed in 64 bits.
    if (channels != 2 || samples != (int)excerptStarts().size() * excerptLength ||
        (juce::int64)data.getSize() !=
            (juce::int64) (sizeof (magic) + 8) + (juce::int64)channels * samples * 4)
        return {};

    Excerpts excerpts (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            excerpts.setSample (ch, i, in.readFloat());
    return excerpts;
}

// Energy of the error relative to the energy of stored, in dB: an error with a millionth of the
// stored energy gives -60. Differing shapes give plus infinity, the worst result, and identical
// samples minus infinity.
double relativeDifferenceDb (const Excerpts& rendered, const Excerpts& stored)
{
    if (rendered.getNumChannels() != stored.getNumChannels() ||
        rendered.getNumSamples() != stored.getNumSamples())
        return std::numeric_limits<double>::infinity();

    double difference = 0.0, reference = 0.0;
    for (int ch = 0; ch < stored.getNumChannels(); ++ch)
        for (int i = 0; i < stored.getNumSamples(); ++i)
        {
            const double r = stored.getSample (ch, i);
            const double d = (double)rendered.getSample (ch, i) - r;
            difference += d * d;
            reference += r * r;
        }
    // A NaN or infinity in either input ends up in the sum. Without this test a NaN would be
    // returned, and every ordered comparison with a limit would be false.
    if (!std::isfinite (difference))
        return std::numeric_limits<double>::infinity();
    if (difference == 0.0)
        return -std::numeric_limits<double>::infinity();
    // The floor avoids a division by zero when stored is silent; any ordinary error then gives a
    // very large level.
    return 10.0 * std::log10 (difference / std::max (reference, 1e-30));
}
} // namespace reference
