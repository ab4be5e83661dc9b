#pragma once

#include <cstddef>
#include <utility>

namespace fftconvolver
{
/** A zero-initialised float array in SIMD-aligned memory from FFTW's allocator, so that every array handed to
    an FFT plan has the alignment the plan was made for. Move-only; resizing discards the contents. */
class AlignedBuffer
{
public:
    AlignedBuffer() = default;
    explicit AlignedBuffer (std::size_t numFloats) { resize (numFloats); }
    ~AlignedBuffer() { release(); }

    AlignedBuffer (const AlignedBuffer&) = delete;
    AlignedBuffer& operator= (const AlignedBuffer&) = delete;

    AlignedBuffer (AlignedBuffer&& other) noexcept { swap (other); }
    AlignedBuffer& operator= (AlignedBuffer&& other) noexcept
    {
        AlignedBuffer moved (std::move (other));
        swap (moved);
        return *this;
    }

    /** Makes the buffer hold numFloats zeros (allocates; never call on the audio thread). */
    void resize (std::size_t numFloats);

    /** Sets every element to zero. */
    void clear() noexcept;

    /** Frees the memory; the buffer becomes empty. */
    void release() noexcept;

    void swap (AlignedBuffer& other) noexcept
    {
        std::swap (ptr, other.ptr);
        std::swap (count, other.count);
    }

    float* data() noexcept { return ptr; }
    const float* data() const noexcept { return ptr; }
    std::size_t size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }

    float& operator[] (std::size_t i) noexcept { return ptr[i]; }
    float operator[] (std::size_t i) const noexcept { return ptr[i]; }

private:
    float* ptr = nullptr;
    std::size_t count = 0;
};
} // namespace fftconvolver
