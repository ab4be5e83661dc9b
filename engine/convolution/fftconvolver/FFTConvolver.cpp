#include "engine/convolution/fftconvolver/FFTConvolver.h"

#include "engine/convolution/fftconvolver/ComplexMultiplyAdd.h"

#include <algorithm>
#include <cmath>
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

} // namespace

std::size_t FFTConvolver::trimmedLength (const float* ir, std::size_t irLength) noexcept
{
    if (ir == nullptr)
        return 0;

    while (irLength > 0 && !(std::abs (ir[irLength - 1]) >= trimThreshold))
        --irLength;

    return irLength;
}

bool FFTConvolver::init (std::size_t newBlockSize, const float* ir, std::size_t irLength)
{
    return initUntrimmed (newBlockSize, ir, trimmedLength (ir, irLength));
}

bool FFTConvolver::initUntrimmed (std::size_t newBlockSize, const float* ir, std::size_t irLength)
{
    reset();

    if (newBlockSize == 0 || newBlockSize > (std::size_t (1) << 24))
        return false;

    const std::size_t block = nextPowerOfTwo (newBlockSize);

    if (ir == nullptr || irLength == 0)
    {
        blockSize = block;
        return true;
    }

    if (!fft.init (2 * block))
    {
        reset();
        return false;
    }

    blockSize = block;
    bins = block + 1;
    paddedBins = (bins + binMultiple - 1) / binMultiple * binMultiple;
    spectrumFloats = 2 * paddedBins;
    segmentCount = (irLength + block - 1) / block;

    segments.resize (segmentCount * spectrumFloats);
    delayLine.resize (segmentCount * spectrumFloats);
    earlier.resize (spectrumFloats);
    ahead.resize (spectrumFloats);
    sum.resize (spectrumFloats);
    inputBlock.resize (2 * block);
    outputBlock.resize (2 * block);
    overlap.resize (block);
    inputs.assign (segmentCount, nullptr);
    responses.assign (segmentCount, nullptr);

    // The forward and inverse transforms together scale by the FFT size; fold the correction into the
    // segments.
    const float scale = 1.0f / (float)(2 * block);

    for (std::size_t s = 0; s < segmentCount; ++s)
    {
        const std::size_t start = s * block;
        const std::size_t count = std::min (block, irLength - start);

        inputBlock.clear();
        // A non-finite sample would poison every output from then on; it counts as silence.
        for (std::size_t i = 0; i < count; ++i)
            inputBlock[i] = std::isfinite (ir[start + i]) ? ir[start + i] * scale : 0.0f;

        fft.forward (inputBlock.data(), spectrum (segments, s));
    }

    inputBlock.clear();
    newest = 0;
    earlierSummed = 0;
    aheadReady = false;
    inputFill = 0;
    return true;
}

void FFTConvolver::reset()
{
    fft.reset();
    segments.release();
    delayLine.release();
    earlier.release();
    ahead.release();
    sum.release();
    inputBlock.release();
    outputBlock.release();
    overlap.release();
    blockSize = 0;
    bins = 0;
    paddedBins = 0;
    spectrumFloats = 0;
    segmentCount = 0;
    newest = 0;
    earlierSummed = 0;
    aheadReady = false;
    inputFill = 0;
}

void FFTConvolver::clearHistory() noexcept
{
    delayLine.clear();
    earlier.clear();
    ahead.clear();
    aheadReady = false;
    inputBlock.clear();
    outputBlock.clear();
    overlap.clear();
    newest = 0;
    earlierSummed = 0;
    inputFill = 0;
}

void FFTConvolver::process (const float* input, float* output, std::size_t length) noexcept
{
    if (length == 0)
        return;

    if (segmentCount == 0)
    {
        std::fill (output, output + length, 0.0f);
        return;
    }

    std::size_t done = 0;
    while (done < length)
    {
        const std::size_t count = std::min (length - done, blockSize - inputFill);

        // Read this chunk of input before any output is written: output may be the same array.
        std::memcpy (inputBlock.data() + inputFill, input + done, count * sizeof (float));
        transformInputBlock();

        const float* fresh = outputBlock.data() + inputFill;
        const float* tail = overlap.data() + inputFill;
        for (std::size_t i = 0; i < count; ++i)
            output[done + i] = fresh[i] + tail[i];

        inputFill += count;
        done += count;

        if (inputFill == blockSize)
            completeBlock();
    }
}

void FFTConvolver::transformInputBlock() noexcept
{
    float* newestSpectrum = spectrum (delayLine, newest);
    fft.forward (inputBlock.data(), newestSpectrum);

    const float* x = newestSpectrum;
    const float* h = spectrum (segments, 0);
    multiplyAccumulate (sum.data(), earlier.data(), &x, &h, 1, paddedBins);
    fft.inverse (sum.data(), outputBlock.data());
}

void FFTConvolver::endBlock() noexcept
{
    std::memcpy (overlap.data(), outputBlock.data() + blockSize, blockSize * sizeof (float));
    std::fill (inputBlock.data(), inputBlock.data() + blockSize, 0.0f);
    inputFill = 0;

    // The block just completed becomes one block old; the slot that falls out of the line is the next newest.
    newest = (newest + segmentCount - 1) % segmentCount;
    earlierSummed = 0;
}

void FFTConvolver::completeBlock() noexcept
{
    endBlock();

    // Every other block, the earlier products of the next two blocks are summed in one pass over the
    // spectra (all but the newest input of the second, which is not there yet); the block between then
    // needs that one product only. The spectra, which are often cold, are read half as often.
    const std::size_t ages = getEarlierAges();
    if (aheadReady)
    {
        gatherAges (1, 1);
        multiplyAccumulate (earlier.data(), ahead.data(), inputs.data(), responses.data(), 1, paddedBins);
        aheadReady = false;
        earlierSummed = ages;
        return;
    }

    if (ages < 2)
    {
        sumEarlierUpTo (ages);
        return;
    }

    gatherAges (1, ages);
    multiplyAccumulatePair (earlier.data(), ahead.data(), inputs.data(), responses.data(), (int)ages,
                            paddedBins);
    aheadReady = true;
    earlierSummed = ages;
}

void FFTConvolver::processWholeBlock (const float* input, float* output) noexcept
{
    if (segmentCount == 0)
    {
        std::fill (output, output + blockSize, 0.0f);
        return;
    }

    sumEarlierUpTo (getEarlierAges());
    aheadReady = false; // this path sums the earlier products itself, a share at a time

    // The second half of inputBlock stays zero: only whole blocks come here.
    std::memcpy (inputBlock.data(), input, blockSize * sizeof (float));
    transformInputBlock();

    const float* tail = overlap.data();
    for (std::size_t i = 0; i < blockSize; ++i)
        output[i] = outputBlock[i] + tail[i];

    // The products of the earlier blocks for the next call are left to sumEarlierUpTo.
    endBlock();
}

void FFTConvolver::sumEarlierUpTo (std::size_t ages) noexcept
{
    ages = std::min (ages, getEarlierAges());
    if (ages <= earlierSummed)
        return;

    const std::size_t count = ages - earlierSummed;
    gatherAges (earlierSummed + 1, count);
    // The first share replaces what earlier held; the later ones add to it.
    multiplyAccumulate (earlier.data(), earlierSummed == 0 ? nullptr : earlier.data(), inputs.data(),
                        responses.data(), (int)count, paddedBins);
    earlierSummed = ages;
}

void FFTConvolver::gatherAges (std::size_t firstAge, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
    {
        const std::size_t age = firstAge + i;
        inputs[i] = spectrum (delayLine, (newest + age) % segmentCount);
        responses[i] = spectrum (segments, age);
    }
}
} // namespace fftconvolver
