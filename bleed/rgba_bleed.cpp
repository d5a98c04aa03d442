/*
 * Wraps the caller's raw pixels in a cell layout and bleeds them on the calling thread alone.
 */
#include "bleed/rgba_bleed.h"

#include "bleed/bleed_passes.h"

namespace pngbleed {

bool BleedRgba8(std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::size_t stride,
                const BleedSettings& settings) {
    return BleedCells(Rgba8Cells{pixels, stride, width, height}, settings);
}

bool BleedRgba16(std::uint16_t* pixels, std::int32_t width, std::int32_t height, std::size_t stride,
                 const BleedSettings& settings) {
    // Rows are stepped in 16-bit samples, so 80 bytes become 40.
    return BleedCells(Rgba16Cells{pixels, stride / sizeof(std::uint16_t), width, height}, settings);
}

}  // namespace pngbleed
