#include <algorithm>
#include <new>
#include <vector>

#include "image/codecs/png/png_idat_encoder.h"

namespace pngbleed {

namespace {

// The libpng island: an error inside libpng, or the write callback leaving
// it, longjmps back to the setjmp here. Nothing in this frame has a
// destructor. After the last row libpng has finished the zlib stream and
// written the last IDAT chunk.
bool WriteRows(png_structp png, const PngRows* rows, std::uint8_t* scratch, int level) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_compression_level(png, level);
    for (std::uint32_t y = 0; y < rows->Height(); ++y) png_write_row(png, rows->Row(y, scratch));
    return true;
}

}  // namespace

PngEncodeStatus EncodeIdatWithLibpng(const PngRows& rows, const PngSaveOptions& options, PngIdatTarget& target) {
    std::vector<std::uint8_t> scratch;
    try {
        scratch.resize(rows.RowBytes());
    } catch (const std::bad_alloc&) {
        return PngEncodeStatus::OutOfMemory;
    }
    const bool written = WriteRows(target.Png(), &rows, scratch.data(), std::clamp(options.level, 0, 9));
    return written ? PngEncodeStatus::Written : PngEncodeStatus::Refused;
}

}  // namespace pngbleed
