#include "image/image_limits.h"

#include <atomic>

namespace pngbleed {

namespace {

std::atomic<std::uint64_t> gMaxPixels{kDefaultMaxPixels};

}  // namespace

void SetMaxPixels(std::uint64_t pixels) {
    gMaxPixels.store(pixels < kLargestMaxPixels ? pixels : kLargestMaxPixels, std::memory_order_relaxed);
}

std::uint64_t MaxPixels() { return gMaxPixels.load(std::memory_order_relaxed); }

bool ImageFitsLimits(std::uint64_t width, std::uint64_t height) {
    if (width > kLargestSide || height > kLargestSide) return false;
    // Both sides are at most 10^6 here, so the product cannot overflow.
    return width * height <= MaxPixels();
}

}  // namespace pngbleed
