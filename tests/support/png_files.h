#pragma once

#include <png.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "image/pixmap.h"
#include "tests/support/rgba_reference.h"

namespace pngbleed::testing {

// What a fixture PNG carries besides its rows.
struct PngExtras {
    std::vector<png_color> palette;       // PLTE, for colour type 3
    std::vector<std::uint8_t> paletteAlpha;  // tRNS of a palette image
    bool hasTransparentColour = false;    // tRNS of a grey or RGB image
    png_color_16 transparentColour{};
    bool interlaced = false;
};

// A PNG built directly with libpng. rows holds each row's bytes as stored in
// the file (packed samples, 16-bit samples big-endian), top row first.
std::vector<std::uint8_t> EncodePng(int width, int height, int colourType, int bitDepth,
                                    const std::vector<std::vector<std::uint8_t>>& rows, const PngExtras& extras = {});

// A PNG file as it stores its pixels, read with libpng without transforms.
struct RawPng {
    bool ok = false;  // false when libpng refused the file
    std::uint32_t width = 0, height = 0;
    int colourType = -1, bitDepth = -1, interlace = -1;
    std::vector<png_color> palette;
    std::vector<std::uint8_t> paletteAlpha;  // tRNS of a palette image
    bool hasKey = false;                     // tRNS of a grey or RGB image
    png_color_16 key{};
    std::vector<std::vector<std::uint8_t>> rows;  // unfiltered, packed, 16-bit big-endian
};
RawPng DecodeRawPng(const std::vector<std::uint8_t>& png);

// Sample i of a raw row at depth bits (16-bit samples big-endian).
unsigned RawSample(const std::vector<std::uint8_t>& row, std::size_t i, int depth);

// The pixels of a file as R, G, B, A samples at its own depth, the way a
// bleed at full depth sees them: grey as red = green = blue, a tRNS key or
// palette alpha as alpha, full alpha where there is none. Samples below 8
// bits widen to 8 as libpng expands them (4 bits: value × 17), palettes give
// their 8-bit entries. depth is the depth of the samples: 8 or 16.
struct DepthSamples {
    int depth = 0;
    SampleImage image;
};
DepthSamples SamplesOf(const RawPng& raw);

// The pixels of a PNG file as libpng's simplified reader gives them, RGBA;
// empty when libpng refuses the file.
std::vector<std::uint8_t> DecodePngAsRgba(const std::vector<std::uint8_t>& png);

// For each file by its name, its IHDR data then its pixels as RGBA: what
// two encodes of the same image agree on, whatever their deflate.
std::map<std::string, std::vector<std::uint8_t>> PngImagesOf(
    const std::map<std::string, std::vector<std::uint8_t>>& files);

// The pixmap the PNG reader gives for a file, or none.
PixmapRef ReadPngFile(const std::string& path);

// The chunk types of a PNG file in order ("IHDR", "IDAT", ...); empty when the
// bytes do not start with the PNG signature.
std::vector<std::string> PngChunkTypes(const std::vector<std::uint8_t>& png);

}  // namespace pngbleed::testing
