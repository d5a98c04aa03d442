#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pngbleed {

// PNG colour types, with the values the IHDR chunk stores.
enum PngColourType : int {
    kPngGrey = 0,
    kPngRgb = 2,
    kPngPalette = 3,
    kPngGreyAlpha = 4,
    kPngRgba = 6,
};

struct PngPaletteEntry {
    std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
    bool operator==(const PngPaletteEntry&) const = default;
};

// How a PNG file lays out its pixels: what IHDR, PLTE and tRNS say.
struct PngLayout {
    PngColourType colourType = kPngRgba;
    int bitDepth = 8;  // 1, 2, 4, 8 or 16, as the colour type allows
    // Colour type 3 only; an entry whose alpha is below 255 goes into tRNS.
    std::vector<PngPaletteEntry> palette;

    int Channels() const;
    std::size_t BitsPerPixel() const;
    // Bytes of one row of width pixels, packed as the file stores them.
    std::size_t RowBytes(std::uint32_t width) const;
    // The bytes a row filter looks back to reach the same byte of the pixel
    // to the left: a whole pixel, at least one byte.
    std::size_t FilterUnit() const;
    // The tRNS entries of a palette: up to its last entry below 255.
    std::size_t PaletteAlphaCount() const;
};

}  // namespace pngbleed
