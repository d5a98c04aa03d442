#pragma once

#include <cstdint>
#include <vector>

namespace pngbleed::testing {

// One pixel's samples, at any depth.
struct Samples {
    std::uint32_t red = 0, green = 0, blue = 0, alpha = 0;
    bool operator==(const Samples&) const = default;
};

// Pixels row after row, width × height of them.
struct SampleImage {
    std::int32_t width = 0, height = 0;
    std::vector<Samples> pixels;
    bool operator==(const SampleImage&) const = default;
};

// The bleed rule read plainly, at any depth and threshold: a pixel is hidden
// when its alpha is at most threshold; each ring is a full pass over an
// untouched copy of the state before it, giving every hidden pixel not yet
// coloured the floor average of its coloured 4-neighbours; a hidden pixel no
// ring reached ends black when its alpha is 0 and as it was otherwise.
SampleImage ReferenceBleed(SampleImage image, int rings, std::uint32_t threshold);

}  // namespace pngbleed::testing
