#pragma once

#include <cstdint>

namespace pngbleed {

// The largest texture most GPUs accept. A few header bytes can declare an
// image of gigabytes; every reader checks its header against the limit its
// load was given (LoadOptions) before it allocates anything for the pixels.
inline constexpr std::uint64_t kDefaultMaxPixels = 16384ull * 16384;  // 268,435,456
// libpng writes no longer side, so a longer one could be loaded but never saved.
inline constexpr std::uint64_t kLargestSide = 1000000;

// A pixmap holds at most 2^31 - 1 bytes, so no limit goes above what one of
// four bytes a pixel can hold.
inline constexpr std::uint64_t kLargestMaxPixels = 0x7fffffffull / 4;

// The limit a load applies when asked for maxPixels.
constexpr std::uint64_t AppliedMaxPixels(std::uint64_t maxPixels) {
    return maxPixels < kLargestMaxPixels ? maxPixels : kLargestMaxPixels;
}

// width × height is at most AppliedMaxPixels(maxPixels) and neither side is
// above kLargestSide.
constexpr bool ImageFitsLimits(std::uint64_t width, std::uint64_t height, std::uint64_t maxPixels) {
    if (width > kLargestSide || height > kLargestSide) return false;
    // Both sides are at most 10^6 here, so the product cannot overflow.
    return width * height <= AppliedMaxPixels(maxPixels);
}

}  // namespace pngbleed
