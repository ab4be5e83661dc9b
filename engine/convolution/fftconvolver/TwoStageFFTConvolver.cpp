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

constexpr std::size_t largestBlock = std::size_t (1) << 24;
} // namespace

bool TwoStageFFTConvolver::init (std::size_t headBlockSize, std::size_t tailBlockSize, const float* ir,
                                 std::size_t irLength)
{
    return initStages (headBlockSize, 0, &tailBlockSize, 1, ir, irLength);
}

bool TwoStageFFTConvolver::init (std::size_t headBlockSize,
                                 std::initializer_list<std::size_t> backgroundBlockSizes, const float* ir,
                                 std::size_t irLength)
{
    return initStages (headBlockSize, 0, backgroundBlockSizes.begin(), backgroundBlockSizes.size(), ir,
                       irLength);
}

bool TwoStageFFTConvolver::init (std::size_t headBlockSize, std::size_t lateHeadBlockSize,
                                 std::initializer_list<std::size_t> backgroundBlockSizes, const float* ir,
                                 std::size_t irLength)
{
    return initStages (headBlockSize, lateHeadBlockSize, backgroundBlockSizes.begin(),
                       backgroundBlockSizes.size(), ir, irLength);
}

bool TwoStageFFTConvolver::initStages (std::size_t headBlockSize, std::size_t lateHeadBlockSize,
                                       const std::size_t* blocks, std::size_t numBlocks, const float* ir,
                                       std::size_t irLength)
{
    reset();

    if (headBlockSize == 0 || headBlockSize > largestBlock || numBlocks == 0 ||
        lateHeadBlockSize > largestBlock)
        return false;
    for (std::size_t k = 0; k < numBlocks; ++k)
        if (blocks[k] == 0 || blocks[k] > largestBlock)
            return false;

    const std::size_t h = nextPowerOfTwo (headBlockSize);
    const std::size_t t = std::max (nextPowerOfTwo (blocks[0]), h);
    const std::size_t length = FFTConvolver::trimmedLength (ir, irLength);

    // The head covers [0, 2 B1) as one uniform partition of H-sample blocks: the part heard one B1 period
    // late needs no transforms of its own, its segments simply sit further back in the head's delay line.
    // With a late head of S > H samples, the H blocks cover [0, S) and S blocks one block late the rest.
    const std::size_t s = std::min (lateHeadBlockSize > 0 ? nextPowerOfTwo (lateHeadBlockSize) : 0, t);
    const bool late = s > h;
    const std::size_t headLength = std::min (length, late ? s : 2 * t);

    bool ok = head.initUntrimmed (h, ir, headLength);
    if (ok && late && length > s)
    {
        ok = lateHead.initUntrimmed (s, ir + s, std::min (length, 2 * t) - s);
        lateInput.resize (s);
        lateNow.resize (s);
        lateBlock = s;
        lateFill = 0;
    }

    // The background stages: stage k from twice its block to twice the next stage's block, the last one to
    // the end.
    std::size_t previous = 0;
    for (std::size_t k = 0; ok && k < numBlocks && numStages < maxBackgroundStages; ++k)
    {
        const std::size_t block = std::max (nextPowerOfTwo (blocks[k]), h);
        if (block <= previous)
            continue;
        previous = block;

        const std::size_t start = 2 * block;
        if (length <= start)
            break;

        std::size_t end = length;
        for (std::size_t next = k + 1; next < numBlocks; ++next)
        {
            const std::size_t nextBlock = std::max (nextPowerOfTwo (blocks[next]), h);
            if (nextBlock > block)
            {
                end = std::min (length, 2 * nextBlock);
                break;
            }
        }

        auto& stage = stages[(size_t)numStages];
        ok = stage.convolver.initUntrimmed (block, ir + start, end - start);
        stage.block = block;
        stage.fill = 0;
        stage.inJob = false;
        for (auto* buffer : {&stage.periodInput, &stage.jobInput, &stage.jobOutput, &stage.now})
            buffer->resize (block);
        ++numStages;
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
    lateHead.reset();
    lateInput.release();
    lateNow.release();
    lateBlock = 0;
    lateFill = 0;
    for (auto& stage : stages)
    {
        stage.convolver.reset();
        for (auto* buffer : {&stage.periodInput, &stage.jobInput, &stage.jobOutput, &stage.now})
            buffer->release();
        stage.block = stage.fill = 0;
        stage.inJob = false;
    }
    numStages = 0;
    headBlock = 0;
    tailBlock = 0;
    tailFill = 0;
}

void TwoStageFFTConvolver::clearHistory()
{
    if (hasBackgroundTail())
        waitForBackgroundProcessing();

    head.clearHistory();
    lateHead.clearHistory();
    lateInput.clear();
    lateNow.clear();
    lateFill = 0;
    for (int k = 0; k < numStages; ++k)
    {
        auto& stage = stages[(size_t)k];
        stage.convolver.clearHistory();
        for (auto* buffer : {&stage.periodInput, &stage.jobInput, &stage.jobOutput, &stage.now})
            buffer->clear();
        stage.fill = 0;
        stage.inJob = false;
    }
    tailFill = 0;
}

void TwoStageFFTConvolver::process (const float* input, float* output, std::size_t length) noexcept
{
    if (length == 0)
        return;

    if (numStages == 0 && lateBlock == 0)
    {
        // Nothing beyond the head: plain zero-latency convolution (silence when there is no response at all).
        head.process (input, output, length);
        return;
    }

    std::size_t done = 0;
    while (done < length)
    {
        // Chunks end where a B1 period (or an S period) ends; every background block is a whole number of B1
        // periods, B1 a whole number of S periods.
        std::size_t count = std::min (length - done, tailBlock - tailFill);
        if (lateBlock > 0)
            count = std::min (count, lateBlock - lateFill);

        // The input is kept before any output is written: output may be the same array.
        for (int k = 0; k < numStages; ++k)
        {
            auto& stage = stages[(size_t)k];
            std::memcpy (stage.periodInput.data() + stage.fill, input + done, count * sizeof (float));
        }
        if (lateBlock > 0)
            std::memcpy (lateInput.data() + lateFill, input + done, count * sizeof (float));

        head.process (input + done, output + done, count);
        if (lateBlock > 0)
        {
            addInto (output + done, lateNow.data() + lateFill, count);
            runLateHead (count);
        }
        for (int k = 0; k < numStages; ++k)
        {
            auto& stage = stages[(size_t)k];
            addInto (output + done, stage.now.data() + stage.fill, count);
            stage.fill += count;
        }

        done += count;
        if (numStages == 0)
            continue;

        tailFill += count;
        if (tailFill == tailBlock)
            endTailPeriod();
    }
}

void TwoStageFFTConvolver::runLateHead (std::size_t count) noexcept
{
    lateFill += count;
    if (lateFill == lateBlock)
    {
        // The period is complete: its output is heard over the next one.
        lateHead.processWholeBlock (lateInput.data(), lateNow.data());
        lateFill = 0;
        return;
    }

    // The products of the earlier blocks are spread over the period, as if every call were as long as this
    // one: the call that completes the period then has the transforms alone to do.
    const std::size_t ages = lateHead.getEarlierAges();
    lateHead.sumEarlierUpTo ((ages * lateFill + (lateBlock - count) - 1) / (lateBlock - count));
}

void TwoStageFFTConvolver::endTailPeriod() noexcept
{
    tailFill = 0;

    // The job requested one B1 period ago is done. Each stage whose period ends here takes the result of its
    // last job (heard now, two of its periods after that input) and hands its period to the next job.
    waitForBackgroundProcessing();
    for (int k = 0; k < numStages; ++k)
    {
        auto& stage = stages[(size_t)k];
        stage.inJob = stage.fill == stage.block;
        if (!stage.inJob)
            continue;
        stage.now.swap (stage.jobOutput);
        stage.jobInput.swap (stage.periodInput);
        stage.fill = 0;
    }
    startBackgroundProcessing();
}

void TwoStageFFTConvolver::startBackgroundProcessing()
{
    doBackgroundProcessing();
}

void TwoStageFFTConvolver::waitForBackgroundProcessing() {}

void TwoStageFFTConvolver::doBackgroundProcessing()
{
    for (int k = 0; k < numStages; ++k)
    {
        auto& stage = stages[(size_t)k];
        if (stage.inJob)
            stage.convolver.process (stage.jobInput.data(), stage.jobOutput.data(), stage.block);
    }
}
} // namespace fftconvolver
