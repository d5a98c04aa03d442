#pragma once

#include <png.h>

#include <cstddef>
#include <cstdint>

#include "image/codecs/png/png_rows.h"
#include "image/codecs/png/png_save_options.h"

namespace pngbleed {

// The PNG writer's side of an encode: libpng's write structure, with the
// signature, IHDR and the chunks before the image data written, and the
// chunk writer for the IDAT chunks.
class PngIdatTarget {
public:
    explicit PngIdatTarget(png_structp png) : _png(png) {}
    png_structp Png() const { return _png; }
    // One IDAT chunk; false when libpng or the stream refused it.
    bool WriteIdat(const std::uint8_t* data, std::size_t size);

private:
    png_structp _png;
};

enum class PngEncodeStatus {
    Written,
    Refused,      // by libpng or the stream: the writer reports why
    OutOfMemory,  // nothing more was written
};

// Writes the image data of rows, and nothing else, as one zlib stream in
// IDAT chunks, with the back end options choose (png_back_end_choice.h).
// The writer owns the rest of the file and the failure rules.
PngEncodeStatus EncodeIdat(const PngRows& rows, const PngSaveOptions& options, PngIdatTarget& target);

// libpng's own encode, on the structure that wrote the header: its row
// filter choice, its deflate settings at options.level and its IDAT chunk size.
PngEncodeStatus EncodeIdatWithLibpng(const PngRows& rows, const PngSaveOptions& options, PngIdatTarget& target);

}  // namespace pngbleed
