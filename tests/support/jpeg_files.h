#pragma once

#include <cstdint>
#include <vector>

namespace pngbleed::testing {

struct JpegEncodeOptions {
    int quality = 100;
    bool progressive = false;
    // MCUs between restart markers; 0 for none.
    unsigned restartInterval = 0;
    // Full-resolution chroma, so flat colour blocks come back nearly exact.
    bool subsampleChroma = false;
};

// A JPEG file made by libjpeg's compressor from packed rows (top row first)
// of 1 (greyscale), 3 (RGB) or 4 (CMYK) components. Throws on failure.
std::vector<std::uint8_t> EncodeJpeg(const std::vector<std::uint8_t>& pixels, int width, int height, int components,
                                     const JpegEncodeOptions& options = {});

// libjpeg's own decode of a file, from its memory source and default
// settings, as the reference a reader must match byte for byte.
struct ReferenceJpeg {
    int width = 0;
    int height = 0;
    int components = 0;
    std::vector<std::uint8_t> pixels;
};
// Throws when libjpeg gives up on the data.
ReferenceJpeg DecodeJpegReference(const std::vector<std::uint8_t>& file);

}  // namespace pngbleed::testing
