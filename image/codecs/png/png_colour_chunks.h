#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pngbleed {

// The chunks of a PNG file that say how its colours are meant, as read from
// the file, so that a re-encoded image can carry them over. Only chunks the
// file holds are set (libpng reports gAMA and cHRM values for an sRGB chunk
// too; those are not taken as chunks of the file).
struct PngColourChunks {
    struct Chromaticities {
        // White point, red, green and blue: x then y, times 100000.
        std::uint32_t values[8] = {};
    };
    struct IccProfile {
        std::string name;
        std::vector<std::uint8_t> profile;  // inflated
    };
    struct PhysicalSize {
        std::uint32_t pixelsPerUnitX = 0;
        std::uint32_t pixelsPerUnitY = 0;
        int unit = 0;  // 0: unknown (an aspect ratio), 1: metre
    };

    std::optional<std::uint32_t> gamma;  // gAMA, times 100000
    std::optional<Chromaticities> chromaticities;  // cHRM
    std::optional<int> srgbIntent;  // sRGB rendering intent
    std::optional<IccProfile> iccProfile;  // iCCP
    std::optional<PhysicalSize> physicalSize;  // pHYs

    bool Empty() const { return !gamma && !chromaticities && !srgbIntent && !iccProfile && !physicalSize; }
};

// The largest inflated ICC profile kept; a larger one is dropped with a warning.
inline constexpr std::size_t kLargestIccProfile = std::size_t{4} << 20;

}  // namespace pngbleed
