#pragma once

#include <cstdint>

namespace pngbleed {

// The largest texture most GPUs accept. A few header bytes can declare an
// image of gigabytes; every reader checks its header against this limit
// before it allocates anything for the pixels.
inline constexpr std::uint64_t kDefaultMaxPixels = 16384ull * 16384;  // 268,435,456
// libpng writes no longer side, so a longer one could be loaded but never saved.
inline constexpr std::uint64_t kLargestSide = 1000000;

// A pixmap holds at most 2^31 - 1 bytes, so no limit goes above what one of
// four bytes a pixel can hold.
inline constexpr std::uint64_t kLargestMaxPixels = 0x7fffffffull / 4;

// Process-wide; set before loads start (loads on other threads read it).
// Values above kLargestMaxPixels are taken as kLargestMaxPixels.
void SetMaxPixels(std::uint64_t pixels);
std::uint64_t MaxPixels();

// width × height is at most MaxPixels() and neither side is above kLargestSide.
bool ImageFitsLimits(std::uint64_t width, std::uint64_t height);

}  // namespace pngbleed
