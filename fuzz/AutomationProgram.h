#pragma once

#include <cstddef>

/** The vocabulary of the automation fuzzer's host programs, shared by the target that reads them and the seed
    tool that writes a few. A program is read with libFuzzer's FuzzedDataProvider: first a preparation, then
    operations until the bytes or maxOperations run out.

    preparation: layout (0 stereo in and out, 1 mono in, stereo out, 2 mono in and out), then a sample rate
    (a choice below rateChoices: 0 any rate in 22.05 to 192 kHz, else commonRates[(choice - 1) modulo their
    number]) and a largest block (bool: from commonBlocks by index, else any in 1 to largestBlock).

    A preparation is costly (the reverb's impulse responses are made for each new rate), so at most
    maxPreparations are made per input; further ones are read and ignored. Every input ends with a new
    preparation (checked to leave a clean engine), so an input's first one is skipped when it asks for what is
    prepared already; TARVOLEN_FUZZ_ALWAYS_PREPARE=1 makes it happen anyway. */
namespace automation
{
enum Operation : int
{
    hostChange = 0,   // parameter index, normalised value: a gesture on the host's thread
    audioChange = 1,  // parameter index, normalised value: delivered on the audio thread with the next block
    block = 2,        // length, signal: one block
    anotherBlock = 3, // the same as block, so that blocks come often
    prepareAgain = 4, // a preparation as above
    stateRoundTrip = 5, // the host saves and restores its project
    bypassedBlock = 6,  // a block through processBlockBypassed
    lastOperation = bypassedBlock
};

/** Normalised values: 0 exactly, 1 exactly, else any probability. */
enum ValueChoice : int
{
    valueZero = 0,
    valueOne = 1,
    valueAny = 2,
    lastValueChoice = 3
};

constexpr int largestBlock = 8192;
constexpr int maxOperations = 32;
constexpr int maxPreparations = 2;
constexpr int rateChoices = 16;
constexpr double lowestRate = 22050.0;
constexpr double highestRate = 192000.0;
constexpr double commonRates[] = {22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0};
constexpr int commonBlocks[] = {1, 32, 64, 128, 256, 441, 512, 1024, 2048, 4096, largestBlock};
constexpr std::size_t numCommonRates = sizeof (commonRates) / sizeof (commonRates[0]);
constexpr std::size_t numCommonBlocks = sizeof (commonBlocks) / sizeof (commonBlocks[0]);

// A block's signal: kind, then amplitude (bool: 1, else any in 0 to maxAmplitude), period in samples, seed.
constexpr float maxAmplitude = 16.0f;
constexpr unsigned minPeriod = 2;
constexpr unsigned maxPeriod = 48000;
} // namespace automation
