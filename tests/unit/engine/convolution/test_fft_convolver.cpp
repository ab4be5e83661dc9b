/*
 * Checks FFT-based convolution, the real transform and the spectrum product kernels against
 * results worked out the plain way. A typical convolver test takes a response, an input and their
 * direct convolution from referenceFor, feeds the input through in calls of a chosen length and
 * compares the outputs. DeferredTail takes the place of a worker thread: it only notes a requested
 * background job and computes it on the calling thread once the convolver waits for it. The
 * references sit in one cache shared between tests, so a test that works in place must copy the
 * input first.
 */
#include "engine/convolution/fftconvolver/ComplexMultiplyAdd.h"
#include "engine/convolution/fftconvolver/FFTConvolver.h"
#include "engine/convolution/fftconvolver/RealFFT.h"
#include "engine/convolution/fftconvolver/TwoStageFFTConvolver.h"

#include "support/ConvolutionReference.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <thread>
#include <vector>

using namespace convtest;

namespace
{
// The bound on relativeError between float output and the double reference. Tests that need more
// than this compare exact values instead.
constexpr double tolerance = 1e-5;

// Two bursts: one from silence, one while the delay line is already full of the first.
std::vector<float> testInput (std::size_t irLength)
{
    // The second burst ends at sample 5837, so the response to it has room to ring out in full,
    // with a little silence after it to show a tail that runs on too long. For irLength 4097 this
    // makes 9998 samples, a total that other tests divide by 2048 to predict the number of
    // background jobs.
    const std::size_t length = irLength + 5437 + 400 + 64;
    return burstInput (length, {0, 5437}, 400, 7);
}

struct Reference
{
    std::vector<float> ir, input;
    // As long as input, not input plus response, so it lines up sample for sample with what a
    // convolver returns for that input.
    std::vector<double> output;
};

// The returned reference stays valid while other lengths are added, because std::map does not move
// its elements; some tests hold two of them at once. Direct convolution is slow for the long
// responses, so each length is computed on first use and then reused by the whole parameter grid.
const Reference& referenceFor (std::size_t irLength)
{
    static std::map<std::size_t, Reference> cache;
    auto it = cache.find (irLength);
    if (it == cache.end())
    {
        Reference r;
        r.ir = decayingNoise (irLength, (std::uint32_t)irLength + 1);
        r.input = testInput (irLength);
        r.output = directConvolution (r.input, r.ir, r.input.size());
        it = cache.emplace (irLength, std::move (r)).first;
    }
    return it->second;
}

// A call length of 0 is the marker for varying lengths, not a call of no samples. GoogleTest wants
// parameter names that are unique within a suite and made of letters, digits and underscores, so
// 64 becomes "calls64" and 0 becomes "varying".
std::string callName (std::size_t callLength)
{
    return callLength == 0 ? std::string ("varying") : "calls" + std::to_string (callLength);
}

// A two-stage convolver whose background job is only computed when its result is waited for: the latest a
// real worker may finish. Counts requests and records where in the input stream they came.
class DeferredTail : public fftconvolver::TwoStageFFTConvolver
{
public:
    int requests = 0;
    // Counts only waits that find a job outstanding. A wait with nothing requested is left out, so
    // the number can be set against requests.
    int waitsWithJobPending = 0;
    std::vector<std::size_t> requestPositions;
    std::size_t position = 0;

    void process (const float* in, float* out, std::size_t n)
    {
        // Positions are counted per call; a request inside a call is placed at the call's end.
        position += n;
        // The base class runs after position has moved on, because requests are made from inside
        // this call and read position then. With calls of 2048 samples, a request in the third
        // call is recorded at 6144.
        fftconvolver::TwoStageFFTConvolver::process (in, out, n);
    }

protected:
    // Nothing is computed here. A convolver that read the job's result without waiting for it
    // first would mix in old data, and the output would no longer match the reference.
    void startBackgroundProcessing() override
    {
        ++requests;
        requestPositions.push_back (position);
        // One flag is enough as long as each job is waited for before the next is requested. Two
        // requests without a wait between them would run one job instead of two, and
        // waitsWithJobPending would fall behind.
        pending = true;
    }

    // Runs the job on the calling thread, so the class needs no locking. Clearing the flag
    // afterwards makes a second wait for the same request do nothing, so a job is not run twice.
    void waitForBackgroundProcessing() override
    {
        if (pending)
        {
            ++waitsWithJobPending;
            doBackgroundProcessing();
            pending = false;
        }
    }

private:
    bool pending = false;
};
} // namespace

//==============================================================================
class TwoStageAgainstDirect : public ::testing::TestWithParam<std::tuple<std::size_t, std::size_t>>
{
};

TEST_P (TwoStageAgainstDirect, MatchesDirectConvolution)
{
    const auto [irLength, callLength] = GetParam();
    const auto& ref = referenceFor (irLength);

    fftconvolver::TwoStageFFTConvolver convolver;
    ASSERT_TRUE (convolver.init (512, 2048, ref.ir.data(), ref.ir.size()));

    const auto y = runInCalls (convolver, ref.input, callLength);
    EXPECT_LT (relativeError (y, ref.output), tolerance);

    // An empty response must give exact zeros, not merely an error under the tolerance.
    if (irLength == 0)
        for (auto v : y)
            ASSERT_EQ (v, 0.0f);
}

// The output must be right although each job is computed at the last moment, and the counts show
// how late that is. For irLength 4097 the input has 9998 samples: 9998 / 2048 gives 4 requests,
// the last at 8192. The first 3 are waited for, while the fourth is still outstanding when the
// input ends 1806 samples later. A convolver that waited straight after each request would show 4
// waits.
TEST_P (TwoStageAgainstDirect, TailJobHasAWholePeriodToFinish)
{
    const auto [irLength, callLength] = GetParam();
    const auto& ref = referenceFor (irLength);

    DeferredTail convolver;
    ASSERT_TRUE (convolver.init (512, 2048, ref.ir.data(), ref.ir.size()));

    const auto y = runInCalls (convolver, ref.input, callLength);
    EXPECT_LT (relativeError (y, ref.output), tolerance);

    // Background work exists only beyond the first 4096 samples, once per 2048 input samples.
    const int expected = irLength > 4096 ? (int)(ref.input.size() / 2048) : 0;
    EXPECT_EQ (convolver.requests, expected);
    // Without a background stage expected is 0, and expected - 1 would ask for -1 waits.
    if (expected > 1)
        EXPECT_EQ (convolver.waitsWithJobPending, expected - 1);
}

// The lengths sit on both sides of 4096, twice the tail block, where the background stage begins:
// 4096 needs no such stage, and 4097 leaves it a single sample of the response. Calls of 1 and 64
// are shorter than the 512-sample head block, calls of 2048 cover four of them.
INSTANTIATE_TEST_SUITE_P (
    ResponsesAndCalls, TwoStageAgainstDirect,
    ::testing::Combine (::testing::Values<std::size_t> (0, 1, 1000, 3000, 4096, 4097, 24000, 240000),
                        ::testing::Values<std::size_t> (1, 64, 512, 2048, 0)),
    [] (const auto& info)
    { return "ir" + std::to_string (std::get<0> (info.param)) + "_" + callName (std::get<1> (info.param)); });

//==============================================================================
// More background stages: 256-sample head blocks, then 2048 and 16384. Every response length and call pattern
// gives the plain convolution, also when every job is computed only when its result is needed.
class ThreeStagesAgainstDirect : public ::testing::TestWithParam<std::tuple<std::size_t, std::size_t>>
{
};

TEST_P (ThreeStagesAgainstDirect, MatchesDirectConvolution)
{
    const auto [irLength, callLength] = GetParam();
    const auto& ref = referenceFor (irLength);

    fftconvolver::TwoStageFFTConvolver convolver;
    ASSERT_TRUE (convolver.init (256, {2048, 16384}, ref.ir.data(), ref.ir.size()));
    // Each background stage begins at twice its own block size into the response: 2048 at sample
    // 4096, 16384 at sample 32768. So 4097 is just long enough for one stage and 32769 for two.
    EXPECT_EQ (convolver.getNumBackgroundStages(), irLength > 32768 ? 2 : irLength > 4096 ? 1 : 0);
    EXPECT_LT (relativeError (runInCalls (convolver, ref.input, callLength), ref.output), tolerance);

    DeferredTail deferred;
    ASSERT_TRUE (deferred.init (256, {2048, 16384}, ref.ir.data(), ref.ir.size()));
    EXPECT_LT (relativeError (runInCalls (deferred, ref.input, callLength), ref.output), tolerance);
    // The larger stage adds no requests of its own. At irLength 240000 the input has 245901
    // samples, which gives 120 requests, one for each period of 2048, although 15 periods of 16384
    // end in the same stretch. Those ends fall on multiples of 2048 and share the request made
    // there.
    EXPECT_EQ (deferred.requests, irLength > 4096 ? (int)(ref.input.size() / 2048) : 0);
}

// A call of 16384 samples spans eight periods of 2048, so with the longer responses several jobs
// are requested and waited for inside one process call. 32769 is the shortest response that
// reaches the second stage.
INSTANTIATE_TEST_SUITE_P (
    ResponsesAndCalls, ThreeStagesAgainstDirect,
    ::testing::Combine (::testing::Values<std::size_t> (3000, 4097, 24000, 32769, 70000, 240000),
                        ::testing::Values<std::size_t> (64, 512, 16384, 0)),
    [] (const auto& info)
    { return "ir" + std::to_string (std::get<0> (info.param)) + "_" + callName (std::get<1> (info.param)); });

TEST (TwoStageFFTConvolver, StageBlocksAreRoundedAndKeptIncreasing)
{
    const auto& ref = referenceFor (240000);
    fftconvolver::TwoStageFFTConvolver convolver;
    // 1000 rounds to 1024; 900 (1024 again) and 512 are not larger and are dropped.
    ASSERT_TRUE (convolver.init (256, {1000, 900, 512, 5000}, ref.ir.data(), ref.ir.size()));
    ASSERT_EQ (convolver.getNumBackgroundStages(), 2);
    EXPECT_EQ (convolver.getBackgroundBlockSize (0), 1024u);
    // Rounding goes up to the next power of two, not to the nearest one: 5000 lies closer to 4096
    // but becomes 8192.
    EXPECT_EQ (convolver.getBackgroundBlockSize (1), 8192u);
    // The tail block size is that of the first background stage, not of the largest.
    EXPECT_EQ (convolver.getTailBlockSize(), 1024u);
    EXPECT_LT (relativeError (runInCalls (convolver, ref.input, 0), ref.output), tolerance);
}

//==============================================================================
TEST (TwoStageFFTConvolver, RequestsComeEveryTailBlockOfInput)
{
    const auto& ref = referenceFor (24000);
    DeferredTail convolver;
    ASSERT_TRUE (convolver.init (512, 2048, ref.ir.data(), ref.ir.size()));

    // Calls of 2048 samples: every call ends a tail period.
    std::vector<float> x (10 * 2048, 0.25f), y (x.size());
    for (std::size_t pos = 0; pos < x.size(); pos += 2048)
        convolver.process (x.data() + pos, y.data() + pos, 2048);

    // The positions run from 2048 to 20480. The last one is the very end of the input, so a
    // request comes with the sample that completes a period and does not wait for the next sample
    // to arrive.
    std::vector<std::size_t> expected;
    for (std::size_t p = 1; p <= 10; ++p)
        expected.push_back (p * 2048);
    EXPECT_EQ (convolver.requestPositions, expected);
}

//==============================================================================
// Small host blocks: a head of the host's block for the first 256 samples, the rest of the first 4096 in
// 256-sample blocks one block late, the background stages behind.
class LateHeadAgainstDirect
    : public ::testing::TestWithParam<std::tuple<std::size_t, std::size_t, std::size_t>>
{
};

TEST_P (LateHeadAgainstDirect, MatchesDirectConvolution)
{
    const auto [head, irLength, callLength] = GetParam();
    const auto& ref = referenceFor (irLength);

    DeferredTail convolver;
    ASSERT_TRUE (convolver.init (head, 256, {2048, 16384}, ref.ir.data(), ref.ir.size()));
    EXPECT_EQ (convolver.getHeadBlockSize(), head);
    // The late head covers the response from sample 256 on, so it exists only if the response
    // reaches that far: 256 samples give none, and 257 give a late head that holds one sample.
    EXPECT_EQ (convolver.getLateHeadBlockSize(), irLength > 256 ? 256u : 0u);

    const auto y = runInCalls (convolver, ref.input, callLength);
    EXPECT_LT (relativeError (y, ref.output), tolerance);
    EXPECT_EQ (convolver.requests, irLength > 4096 ? (int)(ref.input.size() / 2048) : 0);
}

// Calls of 37 divide neither the head blocks nor the 256-sample late block, so block ends fall in
// the middle of calls. The lengths 256 and 257, and 4096 and 4097, stand on both sides of the
// points where the late head and the first background stage begin.
INSTANTIATE_TEST_SUITE_P (HeadsLengthsAndCalls, LateHeadAgainstDirect,
                          ::testing::Combine (::testing::Values<std::size_t> (64, 128),
                                              ::testing::Values<std::size_t> (0, 100, 256, 257, 1000, 4096,
                                                                              4097, 24000, 70000),
                                              ::testing::Values<std::size_t> (1, 37, 64, 128, 0)),
                          [] (const auto& info)
                          {
                              return "head" + std::to_string (std::get<0> (info.param)) + "_ir" +
                                     std::to_string (std::get<1> (info.param)) + "_" +
                                     callName (std::get<2> (info.param));
                          });

TEST (TwoStageFFTConvolver, ALateHeadNotLongerThanTheHeadIsNone)
{
    const auto& ref = referenceFor (24000);
    // Zero asks for no late head, 100 is shorter than the 256-sample head and 256 equals it. In
    // each case the head has to cover that part of the response itself, so the output must still
    // match.
    for (const std::size_t late : {std::size_t (0), std::size_t (100), std::size_t (256)})
    {
        fftconvolver::TwoStageFFTConvolver convolver;
        ASSERT_TRUE (convolver.init (256, late, {2048, 16384}, ref.ir.data(), ref.ir.size()));
        EXPECT_EQ (convolver.getLateHeadBlockSize(), 0u) << late;
        EXPECT_LT (relativeError (runInCalls (convolver, ref.input, 64), ref.output), tolerance) << late;
    }
}

TEST (TwoStageFFTConvolver, ALateHeadClearedInMidPeriodStartsFromSilence)
{
    // Calls of 100 leave the late head with part of a period and part of its products summed.
    const auto& ref = referenceFor (24000);
    const auto& earlier = referenceFor (3000);
    // The earlier input has 8901 samples, which is 34 late periods of 256 and 197 samples more, so
    // the history is cleared inside a period. Products already summed for the rest of that period
    // must not reach the new output.
    DeferredTail convolver;
    ASSERT_TRUE (convolver.init (64, 256, {2048, 16384}, ref.ir.data(), ref.ir.size()));
    (void)runInCalls (convolver, earlier.input, 100);

    convolver.clearHistory();
    EXPECT_LT (relativeError (runInCalls (convolver, ref.input, 0), ref.output), tolerance);

    // In place, as the stage runs it.
    fftconvolver::TwoStageFFTConvolver inPlace;
    ASSERT_TRUE (inPlace.init (64, 256, {2048, 16384}, ref.ir.data(), ref.ir.size()));
    // A copy, because process overwrites the buffer and the reference is shared with other tests.
    auto buffer = ref.input;
    // The 29901 samples make 467 calls of 64 and a last one of 13; std::min keeps that last call
    // inside the buffer.
    for (std::size_t pos = 0; pos < buffer.size(); pos += 64)
        inPlace.process (buffer.data() + pos, buffer.data() + pos,
                         std::min<std::size_t> (64, buffer.size() - pos));
    EXPECT_LT (relativeError (buffer, ref.output), tolerance);
}

struct BlockConfig
{
    // head and tail are what init is given, the effective sizes what the getters must report
    // afterwards. 500 and 2000 become 512 and 2048, and a head of 1 stays 1. A tail smaller than
    // the head is raised to it: 2048 and 512 give 2048 and 2048.
    std::size_t head, tail, effectiveHead, effectiveTail, irLength;
};

class TwoStageBlockSizes : public ::testing::TestWithParam<BlockConfig>
{
};

TEST_P (TwoStageBlockSizes, AnyBlockSizesConvolveCorrectly)
{
    const auto c = GetParam();
    const auto& ref = referenceFor (c.irLength);

    fftconvolver::TwoStageFFTConvolver convolver;
    ASSERT_TRUE (convolver.init (c.head, c.tail, ref.ir.data(), ref.ir.size()));
    EXPECT_EQ (convolver.getHeadBlockSize(), c.effectiveHead);
    EXPECT_EQ (convolver.getTailBlockSize(), c.effectiveTail);

    EXPECT_LT (relativeError (runInCalls (convolver, ref.input, 0), ref.output), tolerance);
}

INSTANTIATE_TEST_SUITE_P (
    Configs, TwoStageBlockSizes,
    ::testing::Values (BlockConfig{512, 2048, 512, 2048, 24000}, BlockConfig{500, 2000, 512, 2048, 24000},
                       BlockConfig{64, 64, 64, 64, 24000}, BlockConfig{1, 32, 1, 32, 3000},
                       BlockConfig{2048, 512, 2048, 2048, 24000}, BlockConfig{128, 8192, 128, 8192, 24000}));

TEST (TwoStageFFTConvolver, InvalidBlockSizesAreRefusedAndGiveSilence)
{
    const std::vector<float> ir (5000, 0.5f);
    for (auto [h, t] : {std::pair<std::size_t, std::size_t>{0, 2048}, {512, 0}, {0, 0}})
    {
        fftconvolver::TwoStageFFTConvolver convolver;
        EXPECT_FALSE (convolver.init (h, t, ir.data(), ir.size()));

        // The output starts as NaN, which compares equal to nothing, so the check below also
        // catches samples that process leaves unwritten. A convolver whose init was refused must
        // still accept calls and write silence.
        std::vector<float> x (3000, 1.0f), y (3000, NAN);
        convolver.process (x.data(), y.data(), x.size());
        for (auto v : y)
            ASSERT_EQ (v, 0.0f);
    }
}

TEST (TwoStageFFTConvolver, InPlaceEqualsSeparateBuffers)
{
    const auto& ref = referenceFor (24000);
    fftconvolver::TwoStageFFTConvolver separate, inPlace;
    ASSERT_TRUE (separate.init (512, 2048, ref.ir.data(), ref.ir.size()));
    ASSERT_TRUE (inPlace.init (512, 2048, ref.ir.data(), ref.ir.size()));

    const auto expected = runInCalls (separate, ref.input, 0);

    auto buffer = ref.input;
    std::size_t pos = 0, call = 0;
    while (pos < buffer.size())
    {
        // The loop steps through the varying lengths itself because process gets the same pointer
        // for input and output here. The cycle has to be the one used for the separate buffers
        // above, or the two runs would not be comparable bit for bit.
        const auto n =
            std::min (varyingCallLengths()[call++ % varyingCallLengths().size()], buffer.size() - pos);
        inPlace.process (buffer.data() + pos, buffer.data() + pos, n);
        pos += n;
    }
    // Exact equality, not a tolerance: with the same call lengths both convolvers do the same
    // arithmetic, so a difference means that input was overwritten before it was read.
    EXPECT_EQ (buffer, expected);
}

TEST (TwoStageFFTConvolver, ClearedHistoryConvolvesWhatComesNextAsIfFromSilence)
{
    // Input left in every stage and a tail job in flight (computed when it is waited for), then cleared: the
    // same response convolves the next input exactly as a fresh convolver would, whatever the call lengths.
    for (const std::size_t irLength : {1000, 4097, 24000})
    {
        const auto& ref = referenceFor (irLength);
        const auto& earlier = referenceFor (3000);
        for (const std::size_t callLength : {std::size_t (700), std::size_t (0)})
        {
            // The earlier input is 8901 samples long, so with the responses beyond 4096 samples
            // the last tail job is requested at 8192 and is still outstanding when the history is
            // cleared. Its result belongs to the old input and must not be heard. The 1000-sample
            // response has no tail job and covers the stages in front of it alone.
            DeferredTail convolver;
            ASSERT_TRUE (convolver.init (512, 2048, ref.ir.data(), ref.ir.size()));
            (void)runInCalls (convolver, earlier.input, callLength);

            // Forgets the input but keeps the response: no init follows, and the next input must
            // still be convolved with ref.ir.
            convolver.clearHistory();
            EXPECT_LT (relativeError (runInCalls (convolver, ref.input, callLength), ref.output), tolerance)
                << "ir " << irLength << ", " << callName (callLength);
        }
    }
}

TEST (TwoStageFFTConvolver, ReinitStartsFromCleanState)
{
    const auto& first = referenceFor (24000);
    const auto& second = referenceFor (3000);

    fftconvolver::TwoStageFFTConvolver convolver;
    ASSERT_TRUE (convolver.init (512, 2048, first.ir.data(), first.ir.size()));
    (void)runInCalls (convolver, first.input, 700); // leaves state in every stage, a job in flight

    // The new response of 3000 samples needs no background stage while the old one did, so
    // anything left of the old tail, or of the job in flight, would be added to an output that
    // should not have it.
    ASSERT_TRUE (convolver.init (512, 2048, second.ir.data(), second.ir.size()));
    EXPECT_LT (relativeError (runInCalls (convolver, second.input, 512), second.output), tolerance);

    // Unlike clearHistory, reset drops the response as well: an input of ones must now give
    // silence.
    convolver.reset();
    std::vector<float> x (5000, 1.0f), y (5000, NAN);
    convolver.process (x.data(), y.data(), x.size());
    for (auto v : y)
        ASSERT_EQ (v, 0.0f);
}

//==============================================================================
struct TrimCase
{
    const char* name;
    std::vector<float> ir;
    std::vector<float> heard; // the response the convolver must behave as
};

class ResponseTrim : public ::testing::TestWithParam<TrimCase>
{
};

// Both convolvers are given the untrimmed ir, while the expected output is computed from heard, so
// the trimming has to happen inside init.
TEST_P (ResponseTrim, BehavesAsTheTrimmedResponse)
{
    const auto& c = GetParam();
    const auto x = burstInput (6000, {0, 3000}, 100, 3);
    const auto expected = directConvolution (x, c.heard, x.size());

    fftconvolver::TwoStageFFTConvolver two;
    ASSERT_TRUE (two.init (512, 2048, c.ir.data(), c.ir.size()));
    const auto y = runInCalls (two, x, 0);
    EXPECT_LT (relativeError (y, expected), tolerance);

    fftconvolver::FFTConvolver one;
    ASSERT_TRUE (one.init (64, c.ir.data(), c.ir.size()));
    EXPECT_LT (relativeError (runInCalls (one, x, 0), expected), tolerance);

    if (c.heard.empty())
        for (auto v : y)
            ASSERT_EQ (v, 0.0f);
}

// Only the end of a response is cut, after the last value that reaches 1e-6 in size; if no value
// does, the response counts as empty. Small values in the middle stay, since removing them would
// move what follows: 0.75 has to remain at index 4. For the same reason NaN and infinity turn into
// 0.0 in their place, and 0.5 keeps index 2.
INSTANTIATE_TEST_SUITE_P (
    Cases, ResponseTrim,
    ::testing::Values (
        TrimCase{"Empty", {}, {}}, TrimCase{"AllBelowThreshold", {5e-7f, -9e-7f, 1e-9f}, {}},
        TrimCase{"TrailingBelowThreshold", {1.0f, 0.5f, 9e-7f, -5e-7f}, {1.0f, 0.5f}},
        TrimCase{"ThresholdItselfKept", {1.0f, 0.0f, 1e-6f}, {1.0f, 0.0f, 1e-6f}},
        TrimCase{"InteriorSilenceKept", {0.0f, 0.0f, 1e-8f, 0.0f, 0.75f}, {0.0f, 0.0f, 1e-8f, 0.0f, 0.75f}},
        TrimCase{"NonFiniteIsSilence", {1.0f, NAN, 0.5f, INFINITY, 0.25f}, {1.0f, 0.0f, 0.5f, 0.0f, 0.25f}}),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
class UniformAgainstDirect : public ::testing::TestWithParam<std::tuple<std::size_t, std::size_t>>
{
};

TEST_P (UniformAgainstDirect, MatchesDirectConvolution)
{
    const auto [blockSize, callLength] = GetParam();
    // Several segments for every block size, without making one-sample blocks needlessly slow.
    const auto& ref = referenceFor (blockSize < 16 ? 1000 : 3000);

    fftconvolver::FFTConvolver convolver;
    ASSERT_TRUE (convolver.init (blockSize, ref.ir.data(), ref.ir.size()));
    EXPECT_LT (relativeError (runInCalls (convolver, ref.input, callLength), ref.output), tolerance);
}

// A block of 1 cuts its 1000-sample response into 1000 segments. 100 is not a power of two, and
// the output must match all the same.
INSTANTIATE_TEST_SUITE_P (BlocksAndCalls, UniformAgainstDirect,
                          ::testing::Combine (::testing::Values<std::size_t> (1, 16, 100, 512, 4096),
                                              ::testing::Values<std::size_t> (1, 64, 512, 0)),
                          [] (const auto& info) {
                              return "block" + std::to_string (std::get<0> (info.param)) + "_" +
                                     callName (std::get<1> (info.param));
                          });

//==============================================================================
TEST (RealFFT, RefusesSizesThatAreNotPowersOfTwo)
{
    // 1 is refused like 0 although it is a power of two; the smallest size transformed in these
    // tests is 2. A refused init must leave size() at 0.
    for (std::size_t n : {0, 1, 3, 1000, 4095})
    {
        fftconvolver::RealFFT fft;
        EXPECT_FALSE (fft.init (n)) << n;
        EXPECT_EQ (fft.size(), 0u);
    }
}

TEST (RealFFT, TheShippedMeasuredPlansApplyToThisFFTW)
{
    // Without them every transform is estimated and the large ones run slower; the rest still works.
    EXPECT_TRUE (fftconvolver::RealFFT::useMeasuredPlans())
        << "FFTW refused the measured plans (another FFTW version or processor): ./scripts/measure-fft-plans";
}

TEST (RealFFT, ToneLandsInItsBinAndRoundTripScalesBySize)
{
    // The sizes of the convolvers' partitions (planned from the measured plans) and a few others.
    for (std::size_t n : {2, 16, 128, 256, 512, 1024, 2048, 4096, 32768})
    {
        fftconvolver::RealFFT fft;
        ASSERT_TRUE (fft.init (n));
        ASSERT_EQ (fft.binCount(), n / 2 + 1);

        // A tone in bin n / 4 takes the values 1, 0, -1, 0 around the offset of 0.25. For n = 2
        // the division gives bin 0, so the tone is a constant 1 and falls together with the
        // offset: both samples are 1.25, and bin 0 holds 2.5.
        const std::size_t bin = n / 4;
        fftconvolver::AlignedBuffer x (n), spectrum (2 * (n / 2 + 1)), back (n);
        for (std::size_t i = 0; i < n; ++i)
            x[i] = (float)std::cos (2.0 * M_PI * (double)(bin * i) / (double)n) + 0.25f;

        fft.forward (x.data(), spectrum.data());
        for (std::size_t k = 0; k < n / 2 + 1; ++k)
        {
            // The forward transform is not scaled. A cosine of amplitude 1 shares its energy with
            // its mirror image, which leaves n / 2 in its bin, and the offset puts n / 4 into bin
            // 0. For n = 16 that is 8 in bin 4 and 4 in bin 0. The allowed error grows with n
            // because the values do.
            double expectedRe = 0.0;
            if (k == 0)
                expectedRe = 0.25 * (double)n + (bin == 0 ? (double)n : 0.0);
            else if (k == bin)
                expectedRe = (bin == n / 2 ? 1.0 : 0.5) * (double)n;
            EXPECT_NEAR (spectrum[2 * k], expectedRe, 1e-3 * (double)n) << "n " << n << " bin " << k;
            EXPECT_NEAR (spectrum[2 * k + 1], 0.0, 1e-3 * (double)n) << "n " << n << " bin " << k;
        }

        fft.inverse (spectrum.data(), back.data());
        // The inverse is not scaled either, so the round trip multiplies by n. Comparing with x
        // also requires that forward has left its input unchanged.
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_NEAR (back[i] / (float)n, x[i], 1e-5f);
    }
}

TEST (RealFFT, UnalignedArraysGiveTheSameResult)
{
    constexpr std::size_t n = 256;
    fftconvolver::RealFFT fft;
    ASSERT_TRUE (fft.init (n));

    TestNoise noise (11);
    const std::size_t floats = 2 * (n / 2 + 1);
    fftconvolver::AlignedBuffer aligned (n), spectrum (floats), out (n);
    // The spare floats allow the data to start at index 1, 4 bytes past the start of the
    // allocation, which breaks the alignment that vector instructions prefer. Results must be
    // equal bit for bit, so alignment may affect speed but not values.
    std::vector<float> storage (n + 3), outStorage (n + 3), spectrumStorage (floats + 3);
    for (std::size_t i = 0; i < n; ++i)
        aligned[i] = storage[i + 1] = noise.next();

    fft.forward (aligned.data(), spectrum.data());
    const std::vector<float> alignedSpectrum (spectrum.data(), spectrum.data() + floats);

    fft.forward (storage.data() + 1, spectrumStorage.data() + 1);
    EXPECT_EQ (std::vector<float> (spectrumStorage.begin() + 1, spectrumStorage.begin() + 1 + (long)floats),
               alignedSpectrum);

    // The inverse uses its spectrum as scratch: each call gets a fresh copy.
    std::copy (alignedSpectrum.begin(), alignedSpectrum.end(), spectrum.data());
    fft.inverse (spectrum.data(), out.data());
    std::copy (alignedSpectrum.begin(), alignedSpectrum.end(), spectrumStorage.begin() + 1);
    fft.inverse (spectrumStorage.data() + 1, outStorage.data() + 1);
    for (std::size_t i = 0; i < n; ++i)
        ASSERT_EQ (outStorage[i + 1], out[i]);
}

TEST (RealFFT, PlansFromManyThreadsAtOnce)
{
    // Planning is serialised process-wide; unserialised planning corrupts FFTW's planner state.
    constexpr int threads = 8;
    std::atomic<int> ok{0};
    std::vector<testwait::Thread> pool;
    pool.reserve (threads);
    for (int t = 0; t < threads; ++t)
        pool.emplace_back (
            [&ok, t]
            {
                for (int round = 0; round < 20; ++round)
                {
                    // The sizes run from 64 to 2048 and move on by one step each round. Within a
                    // round threads 0 and 6 plan the same size, as do 1 and 7, while the others
                    // differ, so both kinds of overlap can occur.
                    const std::size_t n = std::size_t (64) << ((t + round) % 6);
                    fftconvolver::RealFFT fft;
                    if (!fft.init (n))
                        return;
                    fftconvolver::AlignedBuffer x (n), spectrum (2 * (n / 2 + 1));
                    // A single 1 at index 1 transforms to exp (-2 pi i k / n). At k = n / 4 that
                    // is -i, a real part of 0 and an imaginary part of -1, which is why the check
                    // below adds 1. It needs the rest of x to be zero.
                    x[1] = 1.0f;
                    fft.forward (x.data(), spectrum.data());
                    if (std::abs (spectrum[2 * (n / 4)] - std::cos (M_PI / 2.0)) > 1e-5 ||
                        std::abs (spectrum[2 * (n / 4) + 1] + 1.0f) > 1e-5)
                        return;
                }
                // Reached only after 20 good rounds. A thread that fails returns early without
                // counting, so the failure shows as a total below 8. The total is read after the
                // joins, which also keep ok alive for as long as a thread may use it.
                ++ok;
            });
    for (auto& th : pool)
        th.join();
    EXPECT_EQ (ok.load(), threads);
}

/** Noise spectra for the kernel tests: most inputs and as many responses, and a pointer to each. */
struct KernelSpectra
{
    static constexpr std::size_t bins = 24;
    // Three passes of eight and one segment left over, so both the full passes and the remainder
    // are exercised.
    static constexpr int most = 25;

    explicit KernelSpectra (TestNoise& noise)
    {
        for (auto* set : {&x, &h})
            for (auto& spectrum : *set)
                for (auto& v : spectrum)
                    v = noise.next();
        // xs and hs point into the vectors of this object. They hold as long as x and h are not
        // resized, but a copy of the struct would still point into the original.
        for (int k = 0; k < most; ++k)
        {
            xs.push_back (x[(size_t)k].data());
            hs.push_back (h[(size_t)k].data());
        }
    }

    /** x[k] times h[j] at bin b, in double: (real part, imaginary part). */
    std::pair<double, double> product (int k, int j, std::size_t b) const
    {
        // Real and imaginary parts alternate in the arrays, so bin b sits at 2 * b and 2 * b + 1.
        // For x = 1 + 2i and h = 3 + 4i this gives 1 * 3 - 2 * 4 = -5 and 2 * 3 + 1 * 4 = 10. The
        // factors are widened to double first, so the reference adds next to no rounding of its
        // own.
        const double a = x[(size_t)k][2 * b], c = h[(size_t)j][2 * b];
        const double bb = x[(size_t)k][2 * b + 1], d = h[(size_t)j][2 * b + 1];
        return {a * c - bb * d, bb * c + a * d};
    }

    std::vector<std::vector<float>> x{most, std::vector<float> (2 * bins)};
    std::vector<std::vector<float>> h{most, std::vector<float> (2 * bins)};
    std::vector<const float*> xs, hs;
};

// The spectrum products, both kernels (the AVX2/FMA one where the processor has it), against the products
// written out in double precision: every count of segments from none to three passes of eight, with and
// without a base, and in place.
TEST (ComplexMultiplyAdd, KernelsMatchTheProductsWrittenOut)
{
    constexpr std::size_t bins = KernelSpectra::bins;
    constexpr int most = KernelSpectra::most;
    TestNoise noise (17);
    const KernelSpectra spectra (noise);
    const auto &xs = spectra.xs, &hs = spectra.hs;
    std::vector<float> base (2 * bins);
    for (auto& v : base)
        v = noise.next();

    std::vector<std::pair<const char*, fftconvolver::MultiplyAccumulateKernel>> kernels{
        {"portable", fftconvolver::portableMultiplyAccumulate()}};
    // Null where the processor lacks the instructions; the test then covers the portable kernel
    // alone.
    if (auto* fused = fftconvolver::fusedMultiplyAccumulate())
        kernels.push_back ({"fused", fused});

    for (const auto& [name, kernel] : kernels)
        for (int count = 0; count <= most; ++count)
            for (const bool withBase : {false, true})
            {
                std::vector<double> expected (2 * bins, 0.0);
                for (std::size_t b = 0; b < bins; ++b)
                {
                    double re = withBase ? base[2 * b] : 0.0, im = withBase ? base[2 * b + 1] : 0.0;
                    for (int k = 0; k < count; ++k)
                    {
                        const auto [pr, pi] = spectra.product (k, k, b);
                        re += pr;
                        im += pi;
                    }
                    expected[2 * b] = re;
                    expected[2 * b + 1] = im;
                }

                // Without a base, out starts at 99, so a kernel that adds to what it finds is
                // caught, and a count of 0 must write zeros. With a base, out holds a copy of it
                // and is passed as both, so the kernel has to read each base value before it
                // overwrites it.
                std::vector<float> out (withBase ? base : std::vector<float> (2 * bins, 99.0f));
                kernel (out.data(), withBase ? out.data() : nullptr, xs.data(), hs.data(), count, bins);
                for (std::size_t i = 0; i < 2 * bins; ++i)
                    ASSERT_NEAR (out[i], expected[i], 1e-5) << name << ", " << count << " segments, at " << i;
            }
}

// The paired kernels: the sums of this block and, one segment on, of the next, against the same products
// written out; this block's sum bit for bit that of the single kernel of the same kind.
TEST (ComplexMultiplyAdd, PairedKernelsSumThisBlockAndTheNextInOnePass)
{
    constexpr std::size_t bins = KernelSpectra::bins;
    constexpr int most = KernelSpectra::most;
    TestNoise noise (29);
    const KernelSpectra spectra (noise);
    const auto &xs = spectra.xs, &hs = spectra.hs;

    struct Kind
    {
        const char* name;
        fftconvolver::PairKernel pair;
        fftconvolver::MultiplyAccumulateKernel single;
    };
    std::vector<Kind> kinds{{"portable", fftconvolver::portableMultiplyAccumulatePair(),
                             fftconvolver::portableMultiplyAccumulate()}};
    if (auto* fused = fftconvolver::fusedMultiplyAccumulatePair())
        kinds.push_back ({"fused", fused, fftconvolver::fusedMultiplyAccumulate()});

    for (const auto& kind : kinds)
        for (int count = 1; count <= most; ++count)
        {
            std::vector<float> out (2 * bins, 99.0f), ahead (2 * bins, 99.0f), single (2 * bins);
            kind.pair (out.data(), ahead.data(), xs.data(), hs.data(), count, bins);
            kind.single (single.data(), nullptr, xs.data(), hs.data(), count, bins);
            // Exact equality, so that whether a block's sum comes from the paired or from the
            // single kernel makes no difference to the output.
            EXPECT_EQ (out, single) << kind.name << ", " << count << " segments";

            for (std::size_t b = 0; b < bins; ++b)
            {
                double re = 0.0, im = 0.0;
                // The sum for the next block pairs x[k] with h[k + 1], since every input segment
                // will then be one block older. The last input segment finds no partner: a count
                // of 3 gives x[0] h[1] + x[1] h[2], and a count of 1 must give zeros although
                // ahead starts at 99.
                for (int k = 0; k + 1 < count; ++k)
                {
                    const auto [pr, pi] = spectra.product (k, k + 1, b);
                    re += pr;
                    im += pi;
                }
                ASSERT_NEAR (ahead[2 * b], re, 1e-5) << kind.name << ", " << count << " segments, bin " << b;
                ASSERT_NEAR (ahead[2 * b + 1], im, 1e-5)
                    << kind.name << ", " << count << " segments, bin " << b;
            }
        }
}
