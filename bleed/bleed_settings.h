#pragma once

#include <cstdint>

namespace pngbleed {

// The ring count that grows colour until no hidden pixel touches a coloured one.
inline constexpr int kAllRings = -1;

// How far colour grows and which pixels take it. A pixel is hidden when its
// alpha is at most alphaThreshold, in the units of its own samples (0 to 255
// for 8 bits, 0 to 65535 for 16); with 0, only fully transparent pixels are.
struct BleedSettings {
    int rings = 1;  // 1 up, or kAllRings
    std::uint32_t alphaThreshold = 0;
};

// A threshold given for 8-bit samples (0 to 255) in the units of samples of
// bitDepth bits: the same fraction of full alpha, 257 times as much at 16.
constexpr std::uint32_t ThresholdAtDepth(std::uint32_t threshold8, int bitDepth) {
    return bitDepth == 16 ? threshold8 * 257 : threshold8;
}

}  // namespace pngbleed
