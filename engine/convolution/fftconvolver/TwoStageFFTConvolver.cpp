#include "engine/convolution/fftconvolver/TwoStageFFTConvolver.h"

#include <algorithm>
#include <cstring>

namespace fftconvolver
{
namespace
{
std::size_t nextPowerOfTwo (std::size_t v)
{
    std::size_t p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

void addInto (float* __restrict out, const float* __restrict in, std::size_t n) noexcept
{
    for (std::size_t i = 0; i < n; ++i)
        out[i] += in[i];
}
} // namespace

bool TwoStageFFTConvolver::init (std::size_t headBlockSize, std::size_t tailBlockSize, const float* ir,
                                 std::size_t irLength)
{
    reset();

    constexpr std::size_t largestBlock = std::size_t (1) << 24;
    if (headBlockSize == 0 || tailBlockSize == 0 || headBlockSize > largestBlock ||
        tailBlockSize > largestBlock)
        return false;

    const std::size_t h = nextPowerOfTwo (headBlockSize);
    const std::size_t t = std::max (nextPowerOfTwo (tailBlockSize), h);
    const std::size_t length = FFTConvolver::trimmedLength (ir, irLength);

    const std::size_t headLength = std::min (length, t);
    const std::size_t earlyLength = length > t ? std::min (length, 2 * t) - t : 0;
    const std::size_t tailLength = length > 2 * t ? length - 2 * t : 0;

    bool ok = head.initUntrimmed (h, ir, headLength);

    if (ok && earlyLength > 0)
    {
        ok = early.initUntrimmed (h, ir + t, earlyLength);
        periodInput.resize (t);
        earlyNext.resize (t);
        earlyNow.resize (t);
    }

    if (ok && tailLength > 0)
    {
        ok = tail.initUntrimmed (t, ir + 2 * t, tailLength);
        tailNow.resize (t);
        jobInput.resize (t);
        jobOutput.resize (t);
    }

    if (!ok)
    {
        reset();
        return false;
    }

    headBlock = h;
    tailBlock = t;
    tailFill = 0;
    return true;
}

void TwoStageFFTConvolver::reset()
{
    if (hasBackgroundTail())
        waitForBackgroundProcessing();

    head.reset();
    early.reset();
    tail.reset();
    periodInput.release();
    earlyNext.release();
    earlyNow.release();
    tailNow.release();
    jobInput.release();
    jobOutput.release();
    headBlock = 0;
    tailBlock = 0;
    tailFill = 0;
}

void TwoStageFFTConvolver::clearHistory()
{
    if (hasBackgroundTail())
        waitForBackgroundProcessing();

    head.clearHistory();
    early.clearHistory();
    tail.clearHistory();
    for (auto* buffer : {&periodInput, &earlyNext, &earlyNow, &tailNow, &jobInput, &jobOutput})
        buffer->clear();
    tailFill = 0;
}

void TwoStageFFTConvolver::process (const float* input, float* output, std::size_t length) noexcept
{
    if (length == 0)
        return;

    if (early.getSegmentCount() == 0)
    {
        // Nothing beyond the head: plain zero-latency convolution (silence when there is no response at all).
        head.process (input, output, length);
        return;
    }

    const bool withTail = hasBackgroundTail();

    std::size_t done = 0;
    while (done < length)
    {
        // Chunks end at head-block boundaries, where the early part takes its next block.
        const std::size_t count = std::min (length - done, headBlock - tailFill % headBlock);

        std::memcpy (periodInput.data() + tailFill, input + done, count * sizeof (float));

        head.process (input + done, output + done, count);
        addInto (output + done, earlyNow.data() + tailFill, count);
        if (withTail)
            addInto (output + done, tailNow.data() + tailFill, count);

        tailFill += count;
        done += count;

        if (tailFill % headBlock == 0)
        {
            const std::size_t start = tailFill - headBlock;
            early.process (periodInput.data() + start, earlyNext.data() + start, headBlock);
        }

        if (tailFill == tailBlock)
            endTailPeriod();
    }
}

void TwoStageFFTConvolver::endTailPeriod() noexcept
{
    tailFill = 0;
    earlyNow.swap (earlyNext);

    if (!hasBackgroundTail())
        return;

    // The job requested one period ago covers the period before this one: it is heard in the next period.
    waitForBackgroundProcessing();
    tailNow.swap (jobOutput);
    jobInput.swap (periodInput);
    startBackgroundProcessing();
}

void TwoStageFFTConvolver::startBackgroundProcessing()
{
    doBackgroundProcessing();
}

void TwoStageFFTConvolver::waitForBackgroundProcessing() {}

void TwoStageFFTConvolver::doBackgroundProcessing()
{
    if (hasBackgroundTail())
        tail.process (jobInput.data(), jobOutput.data(), tailBlock);
}
} // namespace fftconvolver
