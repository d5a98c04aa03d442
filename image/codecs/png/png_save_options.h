#pragma once

#include <cstddef>

#include "image/codecs/png/png_colour_chunks.h"

namespace pngbleed {

enum class PngCompression {
    // libpng's own encode of every image at level, with its defaults: the
    // interactive tool's files.
    Libpng,
    // libpng's filter choice and libdeflate's first near-optimal level, in
    // segments on up to jobs threads: smaller files than Libpng's in less
    // time.
    Default,
    // libdeflate at a low level in segments on up to jobs threads: several
    // times faster, files a little larger.
    Fast,
    // The smallest layout that holds the pixels exactly (palette, grey, no
    // alpha, lower bit depths), filters tried per band of rows, libdeflate's
    // densest level, in segments on up to jobs threads.
    Smallest,
};

// The size that decides how an image is cut. Tests and fuzzers scale it
// down to cut small images; the default is the measured one.
struct PngEncodeTuning {
    // Filtered bytes (rows plus a filter byte each) per segment: small enough to share a large image among
    // many threads, large enough that the cuts cost under a tenth of a
    // percent of the file.
    std::size_t segmentBytes = std::size_t{1} << 20;
};

struct PngSaveOptions {
    PngCompression compression = PngCompression::Libpng;
    int level = 9;  // deflate level of Libpng, clamped to 0..9
    // Threads one image may use, the calling one among them. The file is
    // the same for every count.
    int jobs = 1;
    // Written before the image data, in libpng's order, when given; an ICC
    // profile for another colour space than the output's, or a chunk libpng
    // will not write, is left out. Without them the file holds IHDR, IDAT
    // and IEND only (and PLTE and tRNS for a palette).
    const PngColourChunks* colour = nullptr;
    PngEncodeTuning tuning;
};

}  // namespace pngbleed
