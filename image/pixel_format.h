#pragma once

#include <cstdint>

namespace pngbleed {

// One pixel as 0xAARRGGBB: alpha in the top byte, blue in the bottom one.
using ArgbPixel = std::uint32_t;

// Pixel format codes. Conversion between two formats goes through
// FORMAT_RGBA8888, the hub format.
enum : std::int32_t {
    FORMAT_NONE = 0,
    FORMAT_I8 = 1,
    FORMAT_A8 = 2,
    FORMAT_BGR888 = 3,
    FORMAT_RGB888 = 4,
    FORMAT_BGRA8888 = 5,
    FORMAT_RGBA8888 = 6,
    FORMAT_R8 = 7,
    FORMAT_G8 = 8,
    FORMAT_B8 = 9,
    FORMAT_ALPHA8 = 10,
    FORMAT_INTENSITY8 = 11,
    FORMAT_LUMINANCE8 = 12,
};

inline constexpr int kFormatCount = 13;

// Bytes per pixel, indexed by format code 0 to 12. Read-only after start.
extern const std::int32_t FormatByteSize[kFormatCount];

// True for the codes that have an entry in the format tables (0 to 12).
constexpr bool IsKnownFormat(std::int32_t format) { return format >= 0 && format < kFormatCount; }

// Run converters: count pixels; source and destination never overlap.
void CopyPixelRun(const std::uint8_t* source, std::uint8_t* destination, std::int32_t format, std::int32_t count);
void ExpandRunToRgba(const std::uint8_t* source, std::uint8_t* destination, std::int32_t sourceFormat,
                     std::int32_t count);
void PackRunFromRgba(const std::uint8_t* source, std::uint8_t* destination, std::int32_t destinationFormat,
                     std::int32_t count);
void ConvertPixelRun(const std::uint8_t* source, std::int32_t sourceFormat, std::uint8_t* destination,
                     std::int32_t destinationFormat, std::int32_t count);

}  // namespace pngbleed
