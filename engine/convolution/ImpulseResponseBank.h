#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <memory>
#include <mutex>
#include <vector>

/** The ten stereo reverb responses of the flavour section for one sample rate, synthesised from hash noise:
    entry k lasts (k + 1) x 0.5 s. Every entry starts with the same noise (with a 20 ms fade-in), falls in a
    straight line in dB from -6 dB to silence over its length, darkens as it decays (a low-pass swept from
    10 kHz down three octaves) and is scaled so that the longer tails do not build up more energy.

    A bank never changes once built, so it can be shared between modules and handed to other threads as a
    std::shared_ptr<const ImpulseResponseBank>. Each entry is synthesised the first time it is asked for
   (once, whichever thread asks first), so a bank holds only the entries in use; that allocates and takes up
   to a few tens of milliseconds: never on the audio thread. */
class ImpulseResponseBank
{
public:
    static constexpr int numEntries = 10;

    /** The highest sample rate a bank is built for; above it (and for rates that are not positive) every
        entry is empty, which the convolver plays as silence. */
    static constexpr double maximumSampleRate = 768000.0;

    /** Builds the bank for a sample rate. */
    explicit ImpulseResponseBank (double sampleRate);

    /** The bank for a sample rate. Each rate's bank is built once and shared by every caller; the banks of
        the last few rates asked for stay cached, so a host that switches back and forth does not rebuild
        them. Safe to call from several threads at once. */
    static std::shared_ptr<const ImpulseResponseBank> forSampleRate (double sampleRate);

    /** Entry index (0 to 9) as a two-channel buffer that refers to the bank's samples (valid while the bank
        lives), synthesised on the first call for it; an index outside that range, or an entry of an unusable
        rate, gives an empty buffer. Safe to call from several threads at once. */
    juce::AudioBuffer<float> getEntry (int index) const;

    double getSampleRate() const noexcept { return sampleRate; }

    /** The length of entry index in seconds: (index + 1) x 0.5 s; 0 for an index outside 0 to 9. */
    static double entrySeconds (int index) noexcept
    {
        return index >= 0 && index < numEntries ? (index + 1) * 0.5 : 0.0;
    }

    /** The length in samples of entry index at a sample rate: (index + 1) x 0.5 s, truncated. */
    static int entryLength (int index, double sampleRate) noexcept;

    /** How many banks forSampleRate has built since the program started (for tests). */
    static int getNumBanksBuilt() noexcept;

    /** The length of the fade-in at the start of every entry, in samples. */
    static int fadeInLength (double sampleRate) noexcept;

private:
    static bool isUsableRate (double sampleRate) noexcept;

    // Plain vectors rather than audio buffers: cached banks live until the program ends.
    struct Entry
    {
        std::vector<float> channels[2];
    };

    /** Shapes entry k from the noise (once, under its flag). */
    void synthesise (int k) const;

    double sampleRate;
    mutable std::array<Entry, numEntries> entries;
    mutable std::array<std::once_flag, numEntries> made;
};
