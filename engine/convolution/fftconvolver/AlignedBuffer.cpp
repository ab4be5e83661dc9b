/*
 * Resizing frees the old block before it allocates, so a failed allocation throws with the buffer
 * empty.
 */
#include "engine/convolution/fftconvolver/AlignedBuffer.h"

#include <fftw3.h>

#include <algorithm>
#include <new>

namespace fftconvolver
{
void AlignedBuffer::resize (std::size_t numFloats)
{
    release();

    if (numFloats == 0)
        return;

    ptr = fftwf_alloc_real (numFloats);
    if (ptr == nullptr)
        throw std::bad_alloc();

    // Set before clear, which fills count floats: at 0 the new memory would stay uninitialised.
    count = numFloats;
    clear();
}

void AlignedBuffer::clear() noexcept
{
    if (ptr != nullptr)
        std::fill (ptr, ptr + count, 0.0f);
}

void AlignedBuffer::release() noexcept
{
    if (ptr != nullptr)
        fftwf_free (ptr);

    ptr = nullptr;
    count = 0;
}
} // namespace fftconvolver
