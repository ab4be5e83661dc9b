#include "engine/convolution/ConvWrapper.h"
#include "engine/convolution/Convolver.h"

#include "support/ConvolutionReference.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace convtest;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;
constexpr int fadeSamples = 1680; // 35 ms at 48 kHz

struct RefuseRealtime : ConvWrapper::ThreadStarter
{
    bool startRealtime (juce::Thread&, const juce::Thread::RealtimeOptions&) override { return false; }
};

struct RefuseAll : RefuseRealtime
{
    bool startNormal (juce::Thread&) override { return false; }
};

enum class Start
{
    system,
    realtimeRefused,
    allRefused
};

ConvWrapper::ThreadStarter* starterFor (Start s)
{
    static RefuseRealtime refuseRealtime;
    static RefuseAll refuseAll;
    switch (s)
    {
    case Start::realtimeRefused:
        return &refuseRealtime;
    case Start::allRefused:
        return &refuseAll;
    case Start::system:
        break;
    }
    return nullptr;
}

const char* startName (Start s)
{
    return s == Start::system ? "System" : s == Start::realtimeRefused ? "RealtimeRefused" : "AllRefused";
}

// A response that scales its input: a single tap of the given gain, on every channel.
juce::AudioBuffer<float> gainIr (float gain, int channels = 2, int length = 1)
{
    juce::AudioBuffer<float> ir (channels, length);
    ir.clear();
    for (int c = 0; c < channels && length > 0; ++c)
        ir.setSample (c, 0, gain);
    return ir;
}

void processBlock (Convolver& convolver, juce::AudioBuffer<float>& block)
{
    convolver.process (block.getArrayOfWritePointers(), block.getNumChannels(), block.getNumSamples());
}

// Runs blocks of constant input 1.0 and returns every output sample of the given channel.
std::vector<float> runConstant (Convolver& convolver, int blocks, int channel = 0, int channels = 2)
{
    std::vector<float> out;
    juce::AudioBuffer<float> block (channels, blockSize);
    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (block.getWritePointer (c), 1.0f, blockSize);
        processBlock (convolver, block);
        out.insert (out.end(), block.getReadPointer (channel), block.getReadPointer (channel) + blockSize);
    }
    return out;
}

bool nonIncreasing (const std::vector<float>& v)
{
    for (size_t i = 1; i < v.size(); ++i)
        if (v[i] > v[i - 1] + 1e-6f)
            return false;
    return true;
}

bool nonDecreasing (const std::vector<float>& v)
{
    for (size_t i = 1; i < v.size(); ++i)
        if (v[i] < v[i - 1] - 1e-6f)
            return false;
    return true;
}

float minOf (const std::vector<float>& v)
{
    return *std::min_element (v.begin(), v.end());
}
float maxOf (const std::vector<float>& v)
{
    return *std::max_element (v.begin(), v.end());
}

std::vector<float> tailOf (const std::vector<float>& v, size_t n)
{
    return {v.end() - (long)n, v.end()};
}

void expectAllNear (const std::vector<float>& v, float value, const char* what)
{
    for (size_t i = 0; i < v.size(); ++i)
        ASSERT_NEAR (v[i], value, 1e-6f) << what << " at " << i;
}

struct PreparedConvolver
{
    explicit PreparedConvolver (bool wetOnly = false, int channels = 2)
    {
        convolver.setWetOnly (wetOnly);
        convolver.prepare (sampleRate, channels, blockSize);
    }
    Convolver convolver;
};
} // namespace

//==============================================================================
// The first load: the block that sees it passes as before (the input, or silence for a wet-only send), then
// the stage fades out, swaps while dry and fades in to the response over 35 ms.
struct FirstLoadCase
{
    bool wetOnly;
    float firstBlock; // output of the block that sees the load
};

class ConvolverFirstLoad : public ::testing::TestWithParam<FirstLoadCase>
{
};

TEST_P (ConvolverFirstLoad, FirstBlockPassesThenFadesToTheResponse)
{
    const auto c = GetParam();
    PreparedConvolver p (c.wetOnly);
    p.convolver.loadIr (gainIr (0.5f));

    const auto out = runConstant (p.convolver, 20);

    expectAllNear ({out.begin(), out.begin() + blockSize}, c.firstBlock, "first block");
    expectAllNear (tailOf (out, 4 * blockSize), 0.5f, "settled");
    EXPECT_TRUE (c.wetOnly ? nonDecreasing (out) : nonIncreasing (out));

    // The fade into the response takes the stage's ramp length.
    const float start = c.firstBlock;
    const auto first =
        std::find_if (out.begin(), out.end(), [&] (float v) { return std::abs (v - start) > 1e-6f; });
    const auto done =
        std::find_if (out.begin(), out.end(), [] (float v) { return std::abs (v - 0.5f) < 1e-6f; });
    ASSERT_NE (first, out.end());
    EXPECT_NEAR (done - first, fadeSamples - 1, 2);
}

INSTANTIATE_TEST_SUITE_P (Sends, ConvolverFirstLoad,
                          ::testing::Values (FirstLoadCase{false, 1.0f}, FirstLoadCase{true, 0.0f}),
                          [] (const auto& info) { return info.param.wetOnly ? "WetOnly" : "DryPasses"; });

//==============================================================================
// Changing the response fades through a dry gap: the input itself for a blended stage, silence for a wet-only
// send (which must never add the unreverberated input).
struct ChangeCase
{
    bool wetOnly;
    float gapLevel;
};

class ConvolverChange : public ::testing::TestWithParam<ChangeCase>
{
};

TEST_P (ConvolverChange, FadesThroughTheDryGapToTheNewResponse)
{
    const auto c = GetParam();
    PreparedConvolver p (c.wetOnly);
    p.convolver.loadIr (gainIr (0.5f));
    (void)runConstant (p.convolver, 20);

    p.convolver.loadIr (gainIr (0.25f));
    const auto out = runConstant (p.convolver, 20);

    EXPECT_NEAR (out.front(), 0.5f, 1e-6f);
    expectAllNear (tailOf (out, 4 * blockSize), 0.25f, "settled");
    if (c.wetOnly)
    {
        EXPECT_NEAR (minOf (out), c.gapLevel, 1e-6f);
        EXPECT_LE (maxOf (out), 0.5f + 1e-6f);
    }
    else
    {
        EXPECT_NEAR (maxOf (out), c.gapLevel, 1e-6f);
        EXPECT_GE (minOf (out), 0.25f - 1e-6f);
    }
}

INSTANTIATE_TEST_SUITE_P (Sends, ConvolverChange,
                          ::testing::Values (ChangeCase{false, 1.0f}, ChangeCase{true, 0.0f}),
                          [] (const auto& info) { return info.param.wetOnly ? "WetOnly" : "DryPasses"; });

TEST (Convolver, TwoLoadsBeforeTheAudioThreadReactsPlayOnlyTheSecond)
{
    PreparedConvolver p;
    p.convolver.loadIr (gainIr (0.5f));
    p.convolver.loadIr (gainIr (0.25f));

    // Hearing the first response would need a fade back to dry (1.0) before the second.
    const auto out = runConstant (p.convolver, 40);
    EXPECT_TRUE (nonIncreasing (out));
    expectAllNear (tailOf (out, 20 * blockSize), 0.25f, "settled");
}

// A second load at any point of the first one's fade is not lost, and the set that a swap retired never
// comes back, however long the stage runs afterwards.
class ConvolverLoadDuringFade : public ::testing::TestWithParam<int>
{
};

TEST_P (ConvolverLoadDuringFade, SecondLoadWinsAndStays)
{
    const int blocksBeforeSecondLoad = GetParam();
    PreparedConvolver p (true);
    p.convolver.loadIr (gainIr (0.5f));
    (void)runConstant (p.convolver, blocksBeforeSecondLoad);

    p.convolver.loadIr (gainIr (0.25f));
    (void)runConstant (p.convolver, 30);

    const auto later = runConstant (p.convolver, 200);
    expectAllNear (later, 0.25f, "after the second load");

    // And a third load still swaps in cleanly.
    p.convolver.loadIr (gainIr (0.125f));
    const auto third = runConstant (p.convolver, 60);
    expectAllNear (tailOf (third, 30 * blockSize), 0.125f, "after the third load");
}

// 1: fading out; 4: the fade-out's last block; 5: after the fade-out, before the block that swaps (the second
// set is swapped in before the audio thread sees its flag); 7: fading in; 12: settled.
INSTANTIATE_TEST_SUITE_P (LoadPoints, ConvolverLoadDuringFade, ::testing::Values (0, 1, 4, 5, 6, 7, 9, 12));

//==============================================================================
struct ChannelCase
{
    const char* name;
    bool wetOnly;
    int irChannels, irLength;
    float irGain;
    float channel0, channel1; // settled output for constant input 1.0
};

class ConvolverChannels : public ::testing::TestWithParam<ChannelCase>
{
};

TEST_P (ConvolverChannels, EachChannelFollowsItsResponse)
{
    const auto& c = GetParam();
    PreparedConvolver p (c.wetOnly);
    const auto ir = gainIr (c.irGain, c.irChannels, c.irLength);
    p.convolver.loadIr (ir);

    expectAllNear (tailOf (runConstant (p.convolver, 20, 0), blockSize), c.channel0, "channel 0");
    p.convolver.loadIr (ir);
    expectAllNear (tailOf (runConstant (p.convolver, 20, 1), blockSize), c.channel1, "channel 1");
}

INSTANTIATE_TEST_SUITE_P (
    Responses, ConvolverChannels,
    ::testing::Values (ChannelCase{"MonoResponse", false, 1, 1, 0.5f, 0.5f, 1.0f},
                       ChannelCase{"MonoResponseWetOnly", true, 1, 1, 0.5f, 0.5f, 0.0f},
                       ChannelCase{"NoSamples", false, 2, 0, 0.5f, 0.0f, 0.0f},
                       ChannelCase{"AllBelowThreshold", false, 2, 300, 5e-7f, 0.0f, 0.0f},
                       ChannelCase{"NoChannels", false, 0, 1, 0.5f, 1.0f, 1.0f},
                       ChannelCase{"NoChannelsWetOnly", true, 0, 1, 0.5f, 0.0f, 0.0f},
                       ChannelCase{"ExtraChannelsIgnored", false, 4, 1, 0.5f, 0.5f, 0.5f}),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (Convolver, CallerMayChangeItsBufferAfterLoading)
{
    PreparedConvolver p;
    auto ir = gainIr (0.5f);
    p.convolver.loadIr (ir);
    ir.applyGain (4.0f);
    expectAllNear (tailOf (runConstant (p.convolver, 20), blockSize), 0.5f, "settled");
}

//==============================================================================
// The stage convolves with a long stereo response, whichever way its tail threads could be started.
class ConvolverLongResponse : public ::testing::TestWithParam<Start>
{
};

TEST_P (ConvolverLongResponse, MatchesDirectConvolutionPerChannel)
{
    constexpr size_t irLength = 240000;
    const std::vector<float> ir0 = decayingNoise (irLength, 21), ir1 = decayingNoise (irLength, 22);
    juce::AudioBuffer<float> ir (2, (int)irLength);
    std::copy (ir0.begin(), ir0.end(), ir.getWritePointer (0));
    std::copy (ir1.begin(), ir1.end(), ir.getWritePointer (1));

    PreparedConvolver p;
    p.convolver.setThreadStarter (starterFor (GetParam()));
    p.convolver.loadIr (ir);

    // Silence until the new set is in and fully faded in; from then on the output is the plain convolution.
    juce::AudioBuffer<float> block (2, blockSize);
    for (int b = 0; b < 12; ++b)
    {
        block.clear();
        processBlock (p.convolver, block);
    }
    ASSERT_FALSE (p.convolver.isMixRampRunning (0));
    ASSERT_EQ (p.convolver.getMixLevelDb (0), 0.0f);

    const size_t length = irLength + 3000;
    const auto x0 = burstInput (length, {0, 7000}, 300, 5), x1 = burstInput (length, {100, 9001}, 300, 6);
    std::vector<float> y0, y1;
    for (size_t pos = 0; pos < length; pos += blockSize)
    {
        const int n = (int)std::min<size_t> (blockSize, length - pos);
        juce::AudioBuffer<float> b (2, n);
        std::copy (x0.begin() + (long)pos, x0.begin() + (long)pos + n, b.getWritePointer (0));
        std::copy (x1.begin() + (long)pos, x1.begin() + (long)pos + n, b.getWritePointer (1));
        processBlock (p.convolver, b);
        y0.insert (y0.end(), b.getReadPointer (0), b.getReadPointer (0) + n);
        y1.insert (y1.end(), b.getReadPointer (1), b.getReadPointer (1) + n);
    }

    EXPECT_LT (relativeError (y0, directConvolution (x0, ir0, length)), 1e-5);
    EXPECT_LT (relativeError (y1, directConvolution (x1, ir1, length)), 1e-5);
}

INSTANTIATE_TEST_SUITE_P (ThreadStarts, ConvolverLongResponse,
                          ::testing::Values (Start::system, Start::realtimeRefused, Start::allRefused),
                          [] (const auto& info) { return std::string (startName (info.param)); });

TEST (Convolver, DestroyedWhileTailJobsRun)
{
    const auto irSamples = decayingNoise (240000, 9);
    juce::AudioBuffer<float> ir (2, (int)irSamples.size());
    for (int c = 0; c < 2; ++c)
        std::copy (irSamples.begin(), irSamples.end(), ir.getWritePointer (c));

    for (int round = 0; round < 5; ++round)
    {
        auto convolver = std::make_unique<Convolver>();
        convolver->prepare (sampleRate, 2, 2048);
        convolver->loadIr (ir);
        juce::AudioBuffer<float> block (2, 2048);
        for (int b = 0; b < 4 + round; ++b)
        {
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (block.getWritePointer (c), 0.5f, 2048);
            processBlock (*convolver, block);
        }
        convolver.reset(); // right after a tail request
    }
}

// Loads from another thread while the audio thread runs: after the last load the stage settles on it.
TEST (Convolver, LoadsFromAnotherThreadWhileProcessing)
{
    PreparedConvolver p (true);
    std::atomic<bool> loaderDone{false};

    testwait::Thread loader (
        [&]
        {
            for (int i = 0; i < 40; ++i)
            {
                p.convolver.loadIr (gainIr (0.9f - 0.02f * (float)i));
                std::this_thread::sleep_for (std::chrono::microseconds (200 * (i % 7)));
            }
            p.convolver.loadIr (gainIr (0.125f));
            loaderDone = true;
        });

    juce::AudioBuffer<float> block (2, blockSize);
    while (!loaderDone)
        (void)runConstant (p.convolver, 1);
    loader.join();

    (void)runConstant (p.convolver, 30);
    expectAllNear (runConstant (p.convolver, 100), 0.125f, "after the loads");
}

//==============================================================================
struct WrapperCase
{
    Start start;
    size_t irLength;
};

class ConvWrapperThreads : public ::testing::TestWithParam<WrapperCase>
{
};

// Waits until every requested job has been computed by someone; false when that did not happen in time.
bool awaitJobs (const ConvWrapper& w, std::uint64_t jobs)
{
    return testwait::until ([&] { return w.getJobsByWorker() + w.getJobsByCaller() >= jobs; });
}

TEST_P (ConvWrapperThreads, TailJobsAreDoneByTheWorkerOrTakenByTheCaller)
{
    const auto c = GetParam();
    const auto ir = decayingNoise (c.irLength, 31);
    const auto x = burstInput (c.irLength + 6000, {0, 4000}, 300, 8);
    const auto expected = directConvolution (x, ir, x.size());

    ConvWrapper wrapper (starterFor (c.start));
    switch (c.start)
    {
    case Start::system:
        EXPECT_NE (wrapper.getWorkerKind(), ConvWrapper::WorkerKind::none);
        break;
    case Start::realtimeRefused:
        EXPECT_EQ (wrapper.getWorkerKind(), ConvWrapper::WorkerKind::normal);
        break;
    case Start::allRefused:
        EXPECT_EQ (wrapper.getWorkerKind(), ConvWrapper::WorkerKind::none);
        break;
    }
    ASSERT_TRUE (wrapper.init (512, 2048, ir.data(), ir.size()));

    // Calls of one tail block; after each, give a running worker the time to take the job it was handed.
    std::vector<float> y (x.size());
    std::uint64_t requests = 0;
    for (size_t pos = 0; pos < x.size(); pos += 2048)
    {
        const size_t n = std::min<size_t> (2048, x.size() - pos);
        wrapper.process (x.data() + pos, y.data() + pos, n);
        if (n == 2048 && c.irLength > 4096)
            ++requests;
        if (c.start != Start::allRefused)
            ASSERT_TRUE (awaitJobs (wrapper, requests)) << "the worker has not done job " << requests;
    }

    EXPECT_LT (relativeError (y, expected), 1e-5);

    // The last request is still open: it is never needed.
    const auto jobs = wrapper.getJobsByWorker() + wrapper.getJobsByCaller();
    if (c.start == Start::allRefused)
    {
        EXPECT_EQ (wrapper.getJobsByWorker(), 0u);
        EXPECT_EQ (wrapper.getJobsByCaller(), requests > 0 ? requests - 1 : 0);
    }
    else
    {
        EXPECT_EQ (jobs, requests);
        EXPECT_EQ (wrapper.getJobsByCaller(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Starts, ConvWrapperThreads,
    ::testing::Values (WrapperCase{Start::system, 24000}, WrapperCase{Start::realtimeRefused, 24000},
                       WrapperCase{Start::allRefused, 24000}, WrapperCase{Start::allRefused, 240000},
                       WrapperCase{Start::system, 3000}),
    [] (const auto& info)
    { return std::string (startName (info.param.start)) + "_ir" + std::to_string (info.param.irLength); });

// The convolvers of one instance share one worker thread: each convolves its own channel as before, every job
// is done by that thread, and the thread serves them all.
TEST (ConvWrapper, WrappersOfOneWorkerShareItsThread)
{
    auto worker = std::make_shared<TailWorker>();
    ASSERT_NE (worker->getWorkerKind(), TailWorker::WorkerKind::none);

    constexpr int channels = 4;
    std::vector<std::unique_ptr<ConvWrapper>> wrappers;
    std::vector<std::vector<float>> irs, inputs, outputs;
    std::vector<std::vector<double>> expected;
    for (int c = 0; c < channels; ++c)
    {
        irs.push_back (decayingNoise (24000 + 5000 * (size_t)c, 40 + c));
        inputs.push_back (burstInput (irs.back().size() + 6000, {0, 3000 + 700 * (size_t)c}, 300, 50 + c));
        expected.push_back (directConvolution (inputs.back(), irs.back(), inputs.back().size()));
        outputs.emplace_back (inputs.back().size());
        wrappers.push_back (std::make_unique<ConvWrapper> (worker));
        ASSERT_TRUE (wrappers.back()->init (512, 2048, irs.back().data(), irs.back().size()));
    }

    std::vector<std::uint64_t> requests (channels, 0);
    for (size_t pos = 0;; pos += 2048)
    {
        bool any = false;
        for (int c = 0; c < channels; ++c)
        {
            auto& x = inputs[(size_t)c];
            if (pos >= x.size())
                continue;
            any = true;
            const size_t n = std::min<size_t> (2048, x.size() - pos);
            wrappers[(size_t)c]->process (x.data() + pos, outputs[(size_t)c].data() + pos, n);
            if (n == 2048)
                ++requests[(size_t)c];
        }
        if (!any)
            break;
        for (int c = 0; c < channels; ++c)
            ASSERT_TRUE (awaitJobs (*wrappers[(size_t)c], requests[(size_t)c])) << "channel " << c;
    }

    for (int c = 0; c < channels; ++c)
    {
        EXPECT_LT (relativeError (outputs[(size_t)c], expected[(size_t)c]), 1e-5) << "channel " << c;
        EXPECT_EQ (wrappers[(size_t)c]->getJobsByCaller(), 0u) << "channel " << c;
        EXPECT_EQ (wrappers[(size_t)c]->getWaits(), 0u) << "channel " << c;
        EXPECT_EQ (wrappers[(size_t)c]->getWorkerKind(), worker->getWorkerKind());
    }

    // The worker's totals are the sum over its clients.
    std::uint64_t byWorker = 0;
    for (const auto& w : wrappers)
        byWorker += w->getJobsByWorker();
    const auto counts = worker->getJobCounts();
    EXPECT_EQ (counts.byWorker, byWorker);
    EXPECT_EQ (counts.byCaller, 0u);
    EXPECT_EQ (counts.waited, 0u);
}

namespace
{
// A wrapper whose tail job takes long, reporting when it starts and ends. It leaves its worker before this
// class's part goes.
class SlowWrapper : public ConvWrapper
{
public:
    SlowWrapper (std::atomic<bool>& startedFlag, std::atomic<bool>& finishedFlag)
        : ConvWrapper (starterFor (Start::realtimeRefused)), started (startedFlag), finished (finishedFlag)
    {
    }

    ~SlowWrapper() override { stopWorker(); }

protected:
    void doBackgroundProcessing() override
    {
        started = true;
        std::this_thread::sleep_for (std::chrono::milliseconds (60));
        ConvWrapper::doBackgroundProcessing();
        finished = true;
    }

private:
    std::atomic<bool>& started;
    std::atomic<bool>& finished;
};
} // namespace

TEST (ConvWrapper, DestructionWaitsForTheRunningJob)
{
    std::atomic<bool> started{false}, finished{false};
    auto wrapper = std::make_unique<SlowWrapper> (started, finished);
    ASSERT_EQ (wrapper->getWorkerKind(), ConvWrapper::WorkerKind::normal);

    const auto ir = decayingNoise (24000, 3);
    ASSERT_TRUE (wrapper->init (512, 2048, ir.data(), ir.size()));
    std::vector<float> x (2048, 0.5f), y (2048);
    wrapper->process (x.data(), y.data(), x.size());

    ASSERT_TRUE (testwait::until ([&] { return started.load(); }));

    wrapper.reset();
    EXPECT_TRUE (finished);
}

namespace
{
// A wrapper whose tail job, once started, holds the worker until a condition holds (or seconds have passed).
class GatedWrapper : public ConvWrapper
{
public:
    GatedWrapper (std::shared_ptr<TailWorker> worker, std::function<bool()> gateOpen)
        : ConvWrapper (std::move (worker)), gate (std::move (gateOpen))
    {
    }

    ~GatedWrapper() override { stopWorker(); }

    std::atomic<bool> started{false};

protected:
    void doBackgroundProcessing() override
    {
        started = true;
        (void)testwait::until (gate, std::chrono::seconds (10));
        ConvWrapper::doBackgroundProcessing();
    }

private:
    std::function<bool()> gate;
};
} // namespace

// While the audio thread waits for a job that the worker is running, it computes the job of another convolver
// that the worker has not started yet (instead of only waiting, and the worker running that one afterwards);
// that convolver then finds its job done and convolves as before.
TEST (ConvWrapper, WaitingForARunningJobTakesTheOtherRequestedJobs)
{
    auto worker = std::make_shared<TailWorker>();
    ASSERT_NE (worker->getWorkerKind(), TailWorker::WorkerKind::none);

    std::unique_ptr<ConvWrapper> other;
    // The first attached: the worker takes its job first, and it holds the worker until the other
    // convolver's job has been computed by the caller.
    GatedWrapper held (worker, [&] { return other != nullptr && other->getJobsByCaller() > 0; });
    other = std::make_unique<ConvWrapper> (worker);

    const auto ir = decayingNoise (24000, 61);
    ASSERT_TRUE (held.init (512, 2048, ir.data(), ir.size()));
    ASSERT_TRUE (other->init (512, 2048, ir.data(), ir.size()));

    const auto x = burstInput (3 * 2048, {0, 2500}, 300, 62);
    std::vector<float> heldOut (x.size()), otherOut (x.size());
    const auto period = [&] (ConvWrapper& w, std::vector<float>& out, size_t k)
    { w.process (x.data() + k * 2048, out.data() + k * 2048, 2048); };

    period (held, heldOut, 0);
    ASSERT_TRUE (testwait::until ([&] { return held.started.load(); }));
    period (*other, otherOut, 0); // requested while the worker is held
    period (held, heldOut, 1);    // waits for the held job
    EXPECT_EQ (held.getWaits(), 1u);
    EXPECT_EQ (other->getJobsByCaller(), 1u) << "the waiting caller did not take the other job";
    EXPECT_EQ (worker->getJobCounts().byCaller, 1u);

    // The later periods' jobs may go either way (a busy machine can leave the worker behind, and then the
    // caller takes them too): only the sound is checked there.
    period (*other, otherOut, 1);
    period (*other, otherOut, 2);
    EXPECT_LT (relativeError (otherOut, directConvolution (x, ir, x.size())), 1e-5);
}

namespace
{
// A client that notes the thread its jobs run on.
class ThreadNotingClient : public TailWorker::Client
{
public:
    explicit ThreadNotingClient (bool convolutionTail) { countedInTotals = convolutionTail; }

    std::atomic<std::thread::id> ranOn{};

protected:
    void runJob() override { ranOn = std::this_thread::get_id(); }
};
} // namespace

// While the host renders offline, a convolution tail job runs on the audio thread as it is requested; a job
// of another kind (the reverb's posted loads) still goes to the thread, and in real time again so do the
// tails.
TEST (TailWorker, RenderingOfflineRunsTheTailJobsOnTheAudioThread)
{
    TailWorker worker;
    ASSERT_NE (worker.getWorkerKind(), TailWorker::WorkerKind::none);
    ThreadNotingClient tail (true), other (false);
    ASSERT_TRUE (worker.attach (tail));
    ASSERT_TRUE (worker.attach (other));
    const auto here = std::this_thread::get_id();

    worker.setRenderingOffline (true);
    worker.request (tail);
    EXPECT_EQ (tail.getJobsByCaller(), 1u) << "not run at once";
    EXPECT_EQ (tail.ranOn.load(), here);
    worker.finish (tail); // nothing left to collect

    worker.request (other);
    ASSERT_TRUE (testwait::until ([&] { return other.getJobsByWorker() == 1; }));
    EXPECT_NE (other.ranOn.load(), here);
    worker.finish (other);

    worker.setRenderingOffline (false);
    worker.request (tail);
    ASSERT_TRUE (testwait::until ([&] { return tail.getJobsByWorker() == 1; }));
    EXPECT_NE (tail.ranOn.load(), here);
    worker.finish (tail);

    const auto counts = worker.getJobCounts();
    EXPECT_EQ (counts.byCaller, 1u);
    EXPECT_EQ (counts.byWorker, 1u); // the other client's job is not a tail
    EXPECT_EQ (tail.getWaits() + other.getWaits(), 0u);
    worker.detach (tail);
    worker.detach (other);
}

// Starting the response in use again sounds exactly as loading the same response again does: the fade out,
// silence where the old history would ring, the fade in. Without a response in use, or with a load waiting,
// it does nothing and says so.
TEST (Convolver, RestartingTheResponseSoundsAsLoadingItAgain)
{
    const auto irSamples = decayingNoise (30000, 12);
    juce::AudioBuffer<float> ir (2, (int)irSamples.size());
    for (int c = 0; c < 2; ++c)
        std::copy (irSamples.begin(), irSamples.end(), ir.getWritePointer (c));

    const auto x = burstInput (48000, {0, 9000, 20000}, 2000, 13);
    const auto run = [&x] (Convolver& convolver, size_t from, size_t to)
    {
        std::vector<float> out;
        for (size_t pos = from; pos < to; pos += blockSize)
        {
            juce::AudioBuffer<float> b (2, blockSize);
            for (int c = 0; c < 2; ++c)
                std::copy (x.begin() + (long)pos, x.begin() + (long)pos + blockSize, b.getWritePointer (c));
            processBlock (convolver, b);
            out.insert (out.end(), b.getReadPointer (1), b.getReadPointer (1) + blockSize);
        }
        return out;
    };

    PreparedConvolver reloaded, restarted;
    EXPECT_FALSE (restarted.convolver.restartResponse()); // nothing in use yet
    for (auto* p : {&reloaded, &restarted})
    {
        p->convolver.loadIr (ir);
        (void)run (p->convolver, 0, 20 * blockSize);
        p->convolver.prepare (sampleRate, 2, blockSize);
    }
    reloaded.convolver.loadIr (ir);
    ASSERT_TRUE (restarted.convolver.restartResponse());

    EXPECT_EQ (run (restarted.convolver, 20 * blockSize, 80 * blockSize),
               run (reloaded.convolver, 20 * blockSize, 80 * blockSize));

    reloaded.convolver.loadIr (ir);
    EXPECT_FALSE (reloaded.convolver.restartResponse()); // a load is waiting
}
