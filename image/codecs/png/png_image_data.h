#pragma once

#include <cstddef>
#include <cstdint>

#include "image/codecs/png/png_own_decode.h"
#include "image/codecs/png/png_row_expansion.h"
#include "image/pixmap.h"
#include "image/sample_raster.h"

namespace pngbleed {

// The image an own decode made: a pixmap or a raster, as target says.
struct DecodedPngImage {
    PixmapRef pixmap;
    SampleRasterRef samples;
};

// Inflates the zlib stream of the image's IDAT chunks (zlib, size bytes),
// unfilters its rows and turns them into target's layout. Nothing when the
// stream is not exactly the image's filtered rows (short, long, damaged,
// a wrong Adler-32, a window too small for its distances as zlib would
// find), a filter type is unknown, a palette index is out of range, or
// memory runs out. times, when given, gets the time of each stage.
DecodedPngImage DecodePngImageData(const PngSourceImage& image, const PngTargetLayout& target,
                                   const std::uint8_t* zlib, std::size_t size, OwnPngDecodeTimes* times);

}  // namespace pngbleed
