/*
 * Derives an image's channel count, row size and filter distance from its colour type and bit
 * depth.
 */
#include "image/codecs/png/png_layout.h"

#include <algorithm>

namespace pngbleed {

int PngLayout::Channels() const {
    switch (colourType) {
    case kPngGrey:
    case kPngPalette: return 1;
    case kPngGreyAlpha: return 2;
    case kPngRgb: return 3;
    default: return 4;
    }
}

std::size_t PngLayout::BitsPerPixel() const { return static_cast<std::size_t>(Channels() * bitDepth); }

// Rounds up to whole bytes: 10 pixels of 1 bit take 2.
std::size_t PngLayout::RowBytes(std::uint32_t width) const { return (std::size_t{width} * BitsPerPixel() + 7) / 8; }

// Pixels smaller than a byte still filter against the byte before.
std::size_t PngLayout::FilterUnit() const { return std::max<std::size_t>(1, BitsPerPixel() / 8); }

// Trailing opaque entries are left out: alphas 0, 255, 128, 255 give 3.
std::size_t PngLayout::PaletteAlphaCount() const {
    std::size_t count = palette.size();
    while (count > 0 && palette[count - 1].alpha == 255) --count;
    return count;
}

}  // namespace pngbleed
