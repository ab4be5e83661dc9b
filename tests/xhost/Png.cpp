/*
 * Turns packed 32-bit pixels into an 8-bit RGB PNG through libpng, one row at a time, leaving out
 * the top byte of each pixel. Once the file is open, success and failure leave by the same cleanup
 * at the end.
 */
#include "xhost/XHost.h"

#include <png.h>

#include <cstdio>

namespace tarvolen::xhost
{
bool writePng (const Pixels& pixels, const std::string& path)
{
    if (pixels.width <= 0 || pixels.height <= 0)
        return false;

    FILE* file = std::fopen (path.c_str(), "wb");
    if (file == nullptr)
        return false;

    png_structp png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct (png) : nullptr;
    bool written = false;
    // Made before the jump point: libpng's errors jump back past everything made after it.
    std::vector<png_byte> row ((size_t)pixels.width * 3);

    // The first pass gets 0 and runs the body; a libpng error jumps back here with another value,
    // so the body is skipped and written is still false.
    if (info != nullptr && setjmp (png_jmpbuf (png)) == 0)
    {
        png_init_io (png, file);
        png_set_IHDR (png, info, (png_uint_32)pixels.width, (png_uint_32)pixels.height, 8, PNG_COLOR_TYPE_RGB,
                      PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info (png, info);

        for (int y = 0; y < pixels.height; ++y)
        {
            for (int x = 0; x < pixels.width; ++x)
            {
                const auto argb = pixels.argb[(size_t)y * (size_t)pixels.width + (size_t)x];
                // The casts keep the low 8 bits: 0xFF336699 gives 0x33, 0x66, 0x99.
                row[(size_t)x * 3] = (png_byte)(argb >> 16);
                row[(size_t)x * 3 + 1] = (png_byte)(argb >> 8);
                row[(size_t)x * 3 + 2] = (png_byte)argb;
            }
            png_write_row (png, row.data());
        }
        png_write_end (png, nullptr);
        written = true;
    }

    png_destroy_write_struct (png != nullptr ? &png : nullptr, info != nullptr ? &info : nullptr);
    // Closing flushes what is still buffered, so a full disk may show only here. fclose stands
    // first so that it runs even when nothing was written.
    return std::fclose (file) == 0 && written;
}
} // namespace tarvolen::xhost
