#pragma once

#include "engine/convolution/fftconvolver/AlignedBuffer.h"
#include "engine/convolution/fftconvolver/RealFFT.h"

#include <cstddef>
#include <vector>

namespace fftconvolver
{
/** Uniformly partitioned FFT convolution with a frequency-domain delay line, at zero latency.

    The impulse response is cut into segments of one block each, held as spectra of twice the block size. The
    spectra of the last input blocks sit in a delay line; the output of a block is the inverse transform of
    the sum of each input spectrum times its segment's spectrum, overlap-added with the previous block. The
    contribution of all earlier blocks is summed once when a block completes, so each call only adds the
    newest block's (partial) input. process may be called with any number of samples: each call transforms the
    block filled so far, so calls of whole blocks cost least.

    init and reset allocate and plan FFTs: call them off the real-time thread. process allocates nothing. */
class FFTConvolver
{
public:
    FFTConvolver() = default;
    ~FFTConvolver() = default;

    FFTConvolver (const FFTConvolver&) = delete;
    FFTConvolver& operator= (const FFTConvolver&) = delete;

    /** Loads an impulse response, convolved in blocks of blockSize samples (rounded up to a power of two).
        Trailing samples of magnitude below trimThreshold are ignored; a response with nothing left gives
        silence; non-finite samples count as 0. Returns false, and holds no response, when blockSize is 0 or
        the FFT cannot be made. */
    bool init (std::size_t blockSize, const float* ir, std::size_t irLength);

    /** Convolves length samples; writes (not adds) length samples into output, which may be the input. */
    void process (const float* input, float* output, std::size_t length) noexcept;

    /** Drops the impulse response and all state; process then gives silence. */
    void reset();

    /** Forgets the input so far and keeps the response: the output goes on as if the input had been silent
        until now. Allocates nothing. */
    void clearHistory() noexcept;

    std::size_t getBlockSize() const noexcept { return blockSize; }
    std::size_t getSegmentCount() const noexcept { return segmentCount; }

    /** The magnitude below which trailing impulse-response samples are dropped. */
    static constexpr float trimThreshold = 0.000001f;

    /** The length of ir without its trailing samples of magnitude below trimThreshold. */
    static std::size_t trimmedLength (const float* ir, std::size_t irLength) noexcept;

private:
    friend class TwoStageFFTConvolver;

    /** init without the trim: the two-stage convolver hands over slices of an already trimmed response. */
    bool initUntrimmed (std::size_t blockSize, const float* ir, std::size_t irLength);

    float* spectrum (AlignedBuffer& b, std::size_t index) noexcept
    {
        return b.data() + index * spectrumFloats;
    }

    /** Transforms inputBlock into the newest delay-line slot and writes the block's output, before the
        overlap is added, into outputBlock: its product with the first segment plus the earlier blocks'. */
    void transformInputBlock() noexcept;

    /** After a block's output: keeps its overlap, empties the input block and ages the delay line; the
        earlier blocks' products for the next block are still to be summed. */
    void endBlock() noexcept;

    /** endBlock, then the earlier blocks' products summed at once (with the next block's but one, every
        other block). */
    void completeBlock() noexcept;

    /** One block late, for a stage whose output is heard a block after its input: transforms a whole block
        of input (blockSize samples; the products of the earlier blocks must be summed, see sumEarlierUpTo)
        and writes its blockSize output samples. The products of the earlier blocks for the next call are
        left to sumEarlierUpTo, so that they can be spread over the next block's time. */
    void processWholeBlock (const float* input, float* output) noexcept;

    /** Sums the products of the earlier blocks, oldest age first, up to segment count - 1 ages in all; the
        next processWholeBlock sums whatever is left. */
    void sumEarlierUpTo (std::size_t ages) noexcept;
    /** Points inputs and responses at the input spectra of count ages from firstAge on, and their segments.
     */
    void gatherAges (std::size_t firstAge, std::size_t count) noexcept;
    std::size_t getEarlierAges() const noexcept { return segmentCount > 0 ? segmentCount - 1 : 0; }

    std::size_t blockSize = 0;
    std::size_t bins = 0;           // blockSize + 1
    std::size_t paddedBins = 0;     // bins rounded up to whole vectors, so that every spectrum stays aligned
    std::size_t spectrumFloats = 0; // 2 * paddedBins: a spectrum, interleaved
    std::size_t segmentCount = 0;
    std::size_t newest = 0;        // delay-line slot of the block being filled
    std::size_t inputFill = 0;     // samples of the current block received so far
    std::size_t earlierSummed = 0; // processWholeBlock: ages of the earlier blocks summed into earlier so far
    bool aheadReady = false;       // completeBlock: ahead holds the next block's earlier products but one

    RealFFT fft;
    AlignedBuffer segments;                      // segmentCount spectra of the impulse response
    AlignedBuffer delayLine;                     // segmentCount spectra of the latest input blocks
    std::vector<const float*> inputs, responses; // completeBlock's pairs of spectra, newest first
    AlignedBuffer earlier;     // one spectrum: the earlier blocks' share of the current block
    AlignedBuffer ahead;       // one spectrum: the same for the block after, but for its newest input
    AlignedBuffer sum;         // one spectrum: scratch
    AlignedBuffer inputBlock;  // 2 * blockSize: the current block, zero-padded
    AlignedBuffer outputBlock; // 2 * blockSize: the inverse transform
    AlignedBuffer overlap;     // blockSize: the second half of the last complete block's output
};
} // namespace fftconvolver
