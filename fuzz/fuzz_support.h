#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "image/memory_stream.h"
#include "image/pixmap.h"
#include "image/pixmap_loader.h"

namespace pngbleed::fuzz {

// Ends the run with a message, so libFuzzer (or the replay program) reports
// the input as a crash: the harness checks what the sanitizers cannot see.
[[noreturn]] void Fail(const char* harness, const char* what);

#define PNGBLEED_FUZZ_CHECK(harness, condition) \
    do {                                        \
        if (!(condition)) ::pngbleed::fuzz::Fail(harness, #condition); \
    } while (0)

std::shared_ptr<TMemoryStream> MemoryStreamOf(const std::uint8_t* data, std::size_t size);

// A file itself, or the regular files under a folder (sub-folders included),
// in name order; nothing for a path that does not exist.
std::vector<std::filesystem::path> FilesUnder(const std::filesystem::path& path);
std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& file);

// Largest image, in pixels, the harnesses let a reader make. The BMP and TGA
// readers load a truncated file at its declared size, and libjpeg fills in
// missing data, so a 60-byte file may rightly make a reader fill a pixmap as
// large as the limit allows. That is slow, not wrong; a small limit (a 512 ×
// 512 image) keeps each run quick and within the fuzzer's memory limit, and
// larger sizes still exercise the readers' refusal.
inline constexpr std::uint64_t kLargestFuzzPixels = std::uint64_t{1} << 18;

// The options every harness loads with: the limit of kLargestFuzzPixels.
LoadOptions FuzzLoadOptions(bool keepSampleDepth = false);

// reader's load of the stream with FuzzLoadOptions(keepSampleDepth), checked
// against what every reader promises of its result: an image only with no
// problem, a refusal only of data it recognised, a size refusal that names
// the fuzzing limit.
LoadResult FuzzLoad(const char* harness, TPixmapLoader& reader, TStream& stream, bool keepSampleDepth = false);

// Fuzzing finds faults by running many inputs, so every harness keeps each
// run to milliseconds (hundreds of runs a second under the sanitizers). A
// harness that encodes does it on small images: a round trip (a pixmap
// written, then read back) takes at most kLargestRoundTripPixels pixels (a
// row of 1024, a square of 64), which level 9 deflates in a millisecond or
// two. Paths an encoder takes only for large images are reached by scaling
// its size parameters (PngEncodeTuning's threshold and segment size) down to
// the image, with ScaledPartBytes, instead of fuzzing large images.
inline constexpr std::int64_t kLargestRoundTripPixels = std::int64_t{1} << 12;

// A size for the parts an encoder cuts totalBytes into, picked by choice
// (any value from the input): from totalBytes / maxParts, rounded up, to
// totalBytes, so the image is cut into 1 to maxParts parts, however small it
// is. 1 for no bytes.
std::size_t ScaledPartBytes(std::uint16_t choice, std::size_t totalBytes, std::size_t maxParts);

// Checks what every reader promises of a pixmap it gives (sides of at least 0
// and within the fuzzing limit, a format a reader produces, a pitch that holds a row) and reads every pixel
// byte, so a pixmap whose storage is short shows up under AddressSanitizer.
void CheckLoadedPixmap(const char* harness, const TPixmap& pixmap);

// Where two load results differ, in a few words; empty when they are the
// same in everything a reader fills: the image (sides, format, pitch and the
// bytes of every row, or the raster's layout and samples), the problem and
// its detail and sizes, the warnings, and the PNG fields (bit depth, colour
// chunks, damage).
std::string LoadResultDifference(const LoadResult& a, const LoadResult& b);

// Takes bytes from the front of the fuzzer's input, 0 once it is used up.
class InputReader {
public:
    InputReader(const std::uint8_t* data, std::size_t size) : _data(data), _size(size) {}
    std::uint8_t Byte() { return _used < _size ? _data[_used++] : 0; }
    std::uint16_t Short() {
        const std::uint16_t low = Byte();
        return static_cast<std::uint16_t>(low | Byte() << 8);
    }
    // What is left, as the source of pixel bytes (repeated as needed).
    const std::uint8_t* Rest() const { return _data + _used; }
    std::size_t RestSize() const { return _size - _used; }

private:
    const std::uint8_t* _data;
    std::size_t _size;
    std::size_t _used = 0;
};

// A pixmap of fuzzed sides (at most maxPixels pixels), a format from formats
// and fuzzed row alignment, its pixel bytes from the rest of the input. When
// the input asks for it, the pixmap is a window inside a larger one, so its
// rows are not contiguous. None when the sizes give no pixmap.
PixmapRef FuzzedPixmap(InputReader& input, const std::int32_t* formats, std::size_t formatCount,
                       std::int64_t maxPixels);

}  // namespace pngbleed::fuzz
