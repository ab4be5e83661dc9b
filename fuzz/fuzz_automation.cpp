// Automation: a host program of parameter changes (from the host's thread and from the audio thread), blocks
// of 0 to the prepared maximum samples, bus layouts, sample rates between 22.05 and 192 kHz and signals with
// NaN, infinities, denormals and full-scale squares. Every output sample must be finite, and once the safety
// limiter has been on for longer than its fade, no output sample may exceed 1 in magnitude.

#include "AutomationProgram.h"
#include "FuzzSupport.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cmath>

#ifndef TARVOLEN_LIMITER_WIRED
#define TARVOLEN_LIMITER_WIRED 0
#endif

namespace
{
using namespace automation;

constexpr double limiterFadeSeconds = 0.035;

/** Inputs beyond this are no audio; gains of +24 dB may take them past the float range (to infinity), which
    only the safety limiter is there to catch. */
constexpr float extremeMagnitude = 1.0e6f;

struct Change
{
    int index = 0;
    float value = 0.0f;
};

struct Rig
{
    std::unique_ptr<juce::AudioProcessor> processor = fuzzsupport::createProcessor();
    fuzzsupport::AudioThread audio;
    juce::AudioBuffer<float> buffer{2, largestBlock};
    juce::MidiBuffer midi;
    juce::MemoryBlock initialState;
    juce::Array<juce::AudioProcessorParameter*> parameters;
    juce::AudioProcessorParameter* limiter = nullptr;

    // The program's state for the current input.
    int layoutChoice = 0;
    double sampleRate = 48000.0;
    int maxBlock = 512;
    int numPreparations = 0;
    const bool alwaysPrepare = std::getenv ("TARVOLEN_FUZZ_ALWAYS_PREPARE") != nullptr;
    const bool trace = std::getenv ("TARVOLEN_FUZZ_TRACE") != nullptr;
    const std::uint64_t startPosition =
        std::getenv ("TARVOLEN_FUZZ_START_POSITION")
            ? std::strtoull (std::getenv ("TARVOLEN_FUZZ_START_POSITION"), nullptr, 10)
            : 0;
    int numChannels = 2;
    std::uint64_t position = 0;
    std::uint64_t samplesWithLimiterOn = 0;
    bool extremeInputSincePrepare = false;
    std::array<Change, 8> audioThreadChanges{};
    int numAudioThreadChanges = 0;
    bool parametersTouched = false; // by the current session: its state is put back at its end
};

Rig* rig = nullptr;

juce::AudioProcessor::BusesLayout layoutOf (int choice)
{
    juce::AudioProcessor::BusesLayout layout;
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    layout.inputBuses.add (choice == 0 ? stereo : mono);
    layout.outputBuses.add (choice == 2 ? mono : stereo);
    return layout;
}

double pickSampleRate (FuzzedDataProvider& in)
{
    if (const auto choice = in.ConsumeIntegralInRange (0, rateChoices - 1); choice > 0)
        return commonRates[(std::size_t) (choice - 1) % numCommonRates];

    return in.ConsumeFloatingPointInRange (lowestRate, highestRate);
}

int pickMaxBlock (FuzzedDataProvider& in)
{
    if (in.ConsumeBool())
        return commonBlocks[in.ConsumeIntegralInRange<std::size_t> (0, numCommonBlocks - 1)];

    return in.ConsumeIntegralInRange (1, largestBlock);
}

float pickNormalised (FuzzedDataProvider& in)
{
    switch (in.ConsumeIntegralInRange<int> (0, lastValueChoice))
    {
    case valueZero:
        return 0.0f;
    case valueOne:
        return 1.0f;
    default:
        return in.ConsumeProbability<float>();
    }
}

/** The host prepares the plug-in with a layout, a sample rate and a largest block (the audio thread is idle).
    An input's first preparation is skipped when it asks for what is prepared already, unless the engine may
    hold what extreme input left in it. */
void prepare (FuzzedDataProvider& in, bool first)
{
    auto& p = *rig->processor;
    const auto layoutChoice = in.ConsumeIntegralInRange (0, 2);
    const auto sampleRate = pickSampleRate (in);
    const auto maxBlock = pickMaxBlock (in);

    if (first)
        rig->numPreparations = 0;

    const bool unchanged = layoutChoice == rig->layoutChoice && sampleRate == rig->sampleRate &&
                           maxBlock == rig->maxBlock && !rig->extremeInputSincePrepare;

    if ((first && unchanged && !rig->alwaysPrepare) || rig->numPreparations >= maxPreparations)
        return;

    ++rig->numPreparations;

    if (rig->trace)
        std::fprintf (stderr, "prepare: layout %d, %.3f Hz, blocks of %d\n", layoutChoice, sampleRate,
                      maxBlock);

    rig->layoutChoice = layoutChoice;
    rig->sampleRate = sampleRate;
    rig->maxBlock = maxBlock;

    p.releaseResources();
    FUZZ_CHECK (p.setBusesLayout (layoutOf (layoutChoice)), "layout %d refused", layoutChoice);
    rig->numChannels = std::max (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
    p.setRateAndBufferSizeDetails (rig->sampleRate, rig->maxBlock);
    p.prepareToPlay (rig->sampleRate, rig->maxBlock);
    rig->samplesWithLimiterOn = 0;
    rig->extremeInputSincePrepare = false;
}

void processBlock (FuzzedDataProvider& in, bool bypassed)
{
    auto& p = *rig->processor;
    const auto numSamples = in.ConsumeIntegralInRange (0, rig->maxBlock);

    fuzzsupport::SignalSpec signal;
    signal.kind = (fuzzsupport::SignalKind)in.ConsumeIntegralInRange<int> (
        0, (int)fuzzsupport::SignalKind::numKinds - 1);
    signal.amplitude = in.ConsumeBool() ? 1.0f : in.ConsumeFloatingPointInRange (0.0f, maxAmplitude);
    signal.period = in.ConsumeIntegralInRange<std::uint32_t> (minPeriod, maxPeriod);
    signal.seed = in.ConsumeIntegral<std::uint32_t>();

    if (rig->trace)
        std::fprintf (stderr, "%s block of %d: signal %d, amplitude %g, period %u, seed %u, at %llu\n",
                      bypassed ? "bypassed" : "plain", numSamples, (int)signal.kind, (double)signal.amplitude,
                      signal.period, signal.seed, (unsigned long long)rig->position);

    juce::AudioBuffer<float> block (rig->buffer.getArrayOfWritePointers(), rig->numChannels, numSamples);
    fuzzsupport::fillSignal (block, rig->numChannels, numSamples, signal, rig->position);
    rig->position += (std::uint64_t)numSamples;

    if (!bypassed)
        for (int ch = 0; ch < rig->numChannels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                if (const auto x = std::abs (block.getSample (ch, i));
                    std::isfinite (x) && x > extremeMagnitude)
                    rig->extremeInputSincePrepare = true;

    bool limiterOn = false;

    rig->audio.run (
        [&]
        {
            // Automation that arrives with the block, as a VST3 host delivers it on the audio thread.
            for (int i = 0; i < rig->numAudioThreadChanges; ++i)
            {
                auto* parameter = rig->parameters[rig->audioThreadChanges[(size_t)i].index];
                parameter->setValue (rig->audioThreadChanges[(size_t)i].value);
                parameter->sendValueChangedMessageToListeners (rig->audioThreadChanges[(size_t)i].value);
            }

            limiterOn = rig->limiter != nullptr && rig->limiter->getValue() > 0.5f;

            if (bypassed)
                p.processBlockBypassed (block, rig->midi);
            else
                p.processBlock (block, rig->midi);
        });

    rig->numAudioThreadChanges = 0;

    if (bypassed)
        return; // the host's own samples pass unchanged

    const auto fadeSamples = (std::uint64_t)std::ceil (limiterFadeSeconds * rig->sampleRate);
    const bool limiterSettled = TARVOLEN_LIMITER_WIRED && limiterOn &&
                                rig->samplesWithLimiterOn >= fadeSamples + (std::uint64_t)rig->maxBlock;

    // Audio in, finite audio out; after input far beyond any audio level, only the limiter promises that.
    if (!rig->extremeInputSincePrepare || limiterSettled)
    {
        const auto bad = fuzzsupport::firstNonFinite (block, rig->numChannels, numSamples);
        FUZZ_CHECK (bad < 0, "output sample %ld of a %d-sample block at %.1f Hz is not finite", bad,
                    numSamples, rig->sampleRate);
    }

    if (limiterSettled)
    {
        const auto peak = fuzzsupport::peakMagnitude (block, rig->numChannels, numSamples);
        FUZZ_CHECK (peak <= 1.0f, "the safety limiter let %g through at %.1f Hz", (double)peak,
                    rig->sampleRate);
    }

    rig->samplesWithLimiterOn = limiterOn ? rig->samplesWithLimiterOn + (std::uint64_t)numSamples : 0;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::keepToOneCore(); // before any thread starts: see there
    fuzzsupport::initialiseOnce();
    rig = new Rig();
    rig->parameters = rig->processor->getParameters();

    for (auto* parameter : rig->parameters)
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            if (withId->getParameterID() == "safety_limiter")
                rig->limiter = parameter;

    FUZZ_CHECK (!rig->parameters.isEmpty(), "the processor has no parameters");
    rig->processor->prepareToPlay (48000.0, 512);
    rig->initialState = fuzzsupport::saveState (*rig->processor);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in (data, size);
    auto& p = *rig->processor;

    rig->numAudioThreadChanges = 0;
    rig->position = rig->startPosition; // the signals depend on the input alone
    prepare (in, true);

    for (int op = 0; op < maxOperations && in.remaining_bytes() > 0; ++op)
    {
        switch (in.ConsumeIntegralInRange<int> (0, lastOperation))
        {
        case hostChange:
        {
            auto* parameter = rig->parameters[in.ConsumeIntegralInRange (0, rig->parameters.size() - 1)];
            const auto value = pickNormalised (in);
            if (rig->trace)
                std::fprintf (stderr, "host: %s = %g\n", parameter->getName (64).toRawUTF8(), (double)value);
            rig->parametersTouched = true;
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (value);
            parameter->endChangeGesture();
            break;
        }
        case audioChange:
        {
            const Change change{in.ConsumeIntegralInRange (0, rig->parameters.size() - 1),
                                pickNormalised (in)};
            if (rig->trace)
                std::fprintf (stderr, "audio: %s = %g\n",
                              rig->parameters[change.index]->getName (64).toRawUTF8(), (double)change.value);
            if (rig->numAudioThreadChanges < (int)rig->audioThreadChanges.size())
            {
                rig->audioThreadChanges[(size_t)rig->numAudioThreadChanges++] = change;
                rig->parametersTouched = true;
            }
            break;
        }
        case block:
        case anotherBlock:
            processBlock (in, false);
            break;
        case prepareAgain:
            prepare (in, false);
            break;
        case stateRoundTrip:
            if (rig->trace)
                std::fprintf (stderr, "state round trip\n");
            rig->parametersTouched = true;
            fuzzsupport::restoreState (p, fuzzsupport::saveState (p));
            break;
        case bypassedBlock:
            processBlock (in, true);
            break;
        default:
            break;
        }
    }

    fuzzsupport::checkParameters (p);

    // Whatever the session left in the engine, a new preparation clears it: a block of silence right after it
    // is finite. The next input then starts from this clean engine, so each input's result is its own.
    p.releaseResources();
    p.prepareToPlay (rig->sampleRate, rig->maxBlock);
    rig->samplesWithLimiterOn = 0;
    rig->extremeInputSincePrepare = false;

    juce::AudioBuffer<float> silence (rig->buffer.getArrayOfWritePointers(), rig->numChannels, rig->maxBlock);
    silence.clear();
    rig->audio.run ([&] { p.processBlock (silence, rig->midi); });
    const auto bad = fuzzsupport::firstNonFinite (silence, rig->numChannels, rig->maxBlock);
    FUZZ_CHECK (bad < 0, "sample %ld of silence after a new preparation at %.1f Hz is not finite", bad,
                rig->sampleRate);

    fuzzsupport::dispatchPendingMessages();

    // Every session starts from the initial state, put back here (so that a session frees what it allocated)
    // when it moved a parameter or restored a state.
    if (rig->parametersTouched)
        fuzzsupport::restoreState (p, rig->initialState);

    rig->parametersTouched = false;
    fuzzsupport::forgetUnusedIdentifiers();
    return 0;
}
