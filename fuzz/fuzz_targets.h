#pragma once

#include <cstddef>
#include <cstdint>

namespace pngbleed::fuzz {

// One harness per reader on arbitrary bytes through an in-memory stream.
int FuzzTgaReader(const std::uint8_t* data, std::size_t size);
int FuzzBmpReader(const std::uint8_t* data, std::size_t size);
int FuzzPngReader(const std::uint8_t* data, std::size_t size);
int FuzzJpegReader(const std::uint8_t* data, std::size_t size);
// The registry as the tool uses it: load by content, bleed, save.
int FuzzRegistry(const std::uint8_t* data, std::size_t size);
// A pixmap of fuzzed size and format written as PNG into memory and read back.
int FuzzPngRoundTrip(const std::uint8_t* data, std::size_t size);
// The same through the segmented writer, cut small, on fuzzed job counts.
int FuzzPngSegmentedRoundTrip(const std::uint8_t* data, std::size_t size);
// BleedPixmap against a plain reference.
int FuzzColourBleed(const std::uint8_t* data, std::size_t size);

using FuzzFunction = int (*)(const std::uint8_t* data, std::size_t size);

struct FuzzTarget {
    const char* name;
    FuzzFunction run;
};

inline constexpr FuzzTarget kFuzzTargets[] = {
    {"tga_reader", FuzzTgaReader},   {"bmp_reader", FuzzBmpReader},         {"png_reader", FuzzPngReader},
    {"jpeg_reader", FuzzJpegReader}, {"registry", FuzzRegistry},            {"png_round_trip", FuzzPngRoundTrip},
    {"colour_bleed", FuzzColourBleed},
    {"png_segmented_round_trip", FuzzPngSegmentedRoundTrip},
};

}  // namespace pngbleed::fuzz
