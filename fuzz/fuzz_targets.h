#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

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
// BleedPixmap against a plain reference.
int FuzzColourBleed(const std::uint8_t* data, std::size_t size);
int FuzzPngSegmentedRoundTrip(const std::uint8_t* data, std::size_t size);
// The libdeflate back ends, the same way: exact pixels, one file for every job count.
int FuzzPngFastRoundTrip(const std::uint8_t* data, std::size_t size);
int FuzzPngSmallestRoundTrip(const std::uint8_t* data, std::size_t size);
// The command line's own PNG decode against libpng's on the same bytes: the same result, always.
int FuzzPngOwnDecode(const std::uint8_t* data, std::size_t size);

using FuzzFunction = int (*)(const std::uint8_t* data, std::size_t size);

struct FuzzTarget {
    const char* name;
    FuzzFunction run;
    // What starts its corpus, each list separated by spaces: kinds of seeds
    // built in code (fuzz/seeds.h) and folders of the public suites.
    const char* seedKinds;
    const char* suiteFolders;
};

// The one list of harnesses. fuzz/CMakeLists.txt builds NAME_fuzzer for each
// row it finds here (one row a line, starting {"NAME", Fuzz...); the replay
// program, the seed writer, fuzz/run-fuzzers and the replay test all take
// the harnesses from this table.
inline constexpr FuzzTarget kFuzzTargets[] = {
    {"tga_reader", FuzzTgaReader, "tga", ""},
    {"bmp_reader", FuzzBmpReader, "", "bmpsuite/g bmpsuite/q bmpsuite/b bmpsuite/x"},
    {"png_reader", FuzzPngReader, "png", "pngsuite"},
    {"jpeg_reader", FuzzJpegReader, "jpeg", ""},
    {"registry", FuzzRegistry, "tga jpeg png", "pngsuite bmpsuite/g bmpsuite/q bmpsuite/b"},
    {"png_round_trip", FuzzPngRoundTrip, "pixmap", ""},
    {"colour_bleed", FuzzColourBleed, "pixmap", ""},
    {"png_segmented_round_trip", FuzzPngSegmentedRoundTrip, "pixmap", ""},
    {"png_fast_round_trip", FuzzPngFastRoundTrip, "pixmap", ""},
    {"png_smallest_round_trip", FuzzPngSmallestRoundTrip, "pixmap", ""},
    {"png_own_decode", FuzzPngOwnDecode, "png png-types", "pngsuite"},
};

// The harness of that name, or none.
inline const FuzzTarget* FindFuzzTarget(const char* name) {
    for (const FuzzTarget& target : kFuzzTargets)
        if (std::strcmp(target.name, name) == 0) return &target;
    return nullptr;
}

}  // namespace pngbleed::fuzz
