#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_targets.h"
#include "image/codecs/png/png_reader.h"
#include "image/codecs/png/png_writer.h"

namespace pngbleed::fuzz {

namespace {

constexpr const char* kRoundTrip = "png_round_trip";
constexpr const char* kSegmentedRoundTrip = "png_segmented_round_trip";
constexpr const char* kFastRoundTrip = "png_fast_round_trip";
constexpr const char* kSmallestRoundTrip = "png_smallest_round_trip";
// Each segment refilters the rows before it, up to deflate's window of 32
// KiB, to prime its stream, so the work grows with segments times image:
// up to 8 segments of an image a quarter of the round trip's largest keep a
// run to about a millisecond.
constexpr std::size_t kMostSegments = 8;
constexpr std::int64_t kLargestSegmentedPixels = kLargestRoundTripPixels / 4;

// Every code in the format table, the empty format 0 included.
constexpr std::int32_t kAllFormats[] = {FORMAT_NONE,      FORMAT_I8,       FORMAT_A8,       FORMAT_BGR888,
                                        FORMAT_RGB888,    FORMAT_BGRA8888, FORMAT_RGBA8888, FORMAT_R8,
                                        FORMAT_G8,        FORMAT_B8,       FORMAT_ALPHA8,   FORMAT_INTENSITY8,
                                        FORMAT_LUMINANCE8};

// What the reader gives back for a pixmap written in format.
std::int32_t ReadBackFormat(std::int32_t format) {
    switch (format) {
    case FORMAT_I8: return FORMAT_I8;
    case FORMAT_RGB888:
    case FORMAT_BGR888: return FORMAT_RGB888;
    default: return FORMAT_RGBA8888;
    }
}

std::uint32_t Big32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The chunk types of a written file, which must be IHDR, IDAT... and IEND
// (with PLTE and tRNS before the IDAT chunks when allowed).
bool HasOnlyImageChunks(const std::vector<std::uint8_t>& png, bool paletteAllowed = false) {
    static const std::uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    if (png.size() < 8 || std::memcmp(png.data(), kSignature, 8) != 0) return false;
    std::vector<std::string> types;
    for (std::size_t at = 8; at < png.size();) {
        if (png.size() - at < 12) return false;
        const std::uint32_t length = Big32(png.data() + at);
        if (length > png.size() - at - 12) return false;
        types.emplace_back(reinterpret_cast<const char*>(png.data() + at + 4), 4);
        at += 12 + length;
    }
    if (types.size() < 3 || types.front() != "IHDR" || types.back() != "IEND") return false;
    std::size_t i = 1;
    if (paletteAllowed && types[i] == "PLTE") ++i;
    if (paletteAllowed && types[i] == "tRNS") ++i;
    if (i + 1 >= types.size()) return false;
    for (; i + 1 < types.size(); ++i)
        if (types[i] != "IDAT") return false;
    return true;
}

// Reads back what a writer stored for pixmap (result: the writer's) and
// checks it holds exactly the pixels the writer was given.
void CheckRoundTrip(const char* harness, const TPixmap& pixmap, int result,
                    const std::shared_ptr<TMemoryStream>& stream) {
    if (pixmap.width == 0 || pixmap.height == 0) {
        PNGBLEED_FUZZ_CHECK(harness, result == 0);
        PNGBLEED_FUZZ_CHECK(harness, stream->Bytes().empty());
        return;
    }
    PNGBLEED_FUZZ_CHECK(harness, result == 1);
    PNGBLEED_FUZZ_CHECK(harness, HasOnlyImageChunks(stream->Bytes()));

    stream->Seek(0);
    PixmapRef back = DecodePngStream(StreamRef(stream));
    PNGBLEED_FUZZ_CHECK(harness, back != nullptr);
    const std::int32_t format = ReadBackFormat(pixmap.format);
    PNGBLEED_FUZZ_CHECK(harness, back->format == format);
    PNGBLEED_FUZZ_CHECK(harness, back->width == pixmap.width && back->height == pixmap.height);

    // The written pixels, converted the way the writer converts them.
    std::vector<std::uint8_t> expected(static_cast<std::size_t>(back->RowBytes()));
    for (std::int32_t y = 0; y < pixmap.height; ++y) {
        std::fill(expected.begin(), expected.end(), std::uint8_t{0});
        ConvertPixelRun(pixmap.PixelPtr(0, y), pixmap.format, expected.data(), format, pixmap.width);
        PNGBLEED_FUZZ_CHECK(harness, std::memcmp(expected.data(), back->PixelPtr(0, y), expected.size()) == 0);
    }
}

// The same for a writer that may store the pixels in a smaller layout: the
// file must give back every pixel as RGBA.
void CheckReducedRoundTrip(const char* harness, const TPixmap& pixmap, int result,
                           const std::shared_ptr<TMemoryStream>& stream) {
    if (pixmap.width == 0 || pixmap.height == 0) {
        PNGBLEED_FUZZ_CHECK(harness, result == 0 && stream->Bytes().empty());
        return;
    }
    PNGBLEED_FUZZ_CHECK(harness, result == 1);
    PNGBLEED_FUZZ_CHECK(harness, HasOnlyImageChunks(stream->Bytes(), true));
    stream->Seek(0);
    PixmapRef back = DecodePngStream(StreamRef(stream));
    PNGBLEED_FUZZ_CHECK(harness, back != nullptr);
    PNGBLEED_FUZZ_CHECK(harness, back->width == pixmap.width && back->height == pixmap.height);
    const std::size_t rowBytes = static_cast<std::size_t>(pixmap.width) * 4;
    std::vector<std::uint8_t> expected(rowBytes), got(rowBytes);
    for (std::int32_t y = 0; y < pixmap.height; ++y) {
        std::fill(expected.begin(), expected.end(), std::uint8_t{0});
        ConvertPixelRun(pixmap.PixelPtr(0, y), pixmap.format, expected.data(), FORMAT_RGBA8888, pixmap.width);
        ConvertPixelRun(back->PixelPtr(0, y), back->format, got.data(), FORMAT_RGBA8888, pixmap.width);
        PNGBLEED_FUZZ_CHECK(harness, expected == got);
    }
}

// A libdeflate back end on a small image cut into small segments: the file
// holds the pixels, and is the same from one thread.
int FuzzLibdeflateRoundTrip(const char* harness, PngCompression compression, const std::uint8_t* data,
                            std::size_t size) {
    InputReader input(data, size);
    PngSaveOptions options;
    options.compression = compression;
    options.jobs = input.Byte() % 4 + 1;
    // Segments from one byte to 16 KiB, so small images are cut too (into at
    // most 4, below).
    options.tuning.segmentBytes = std::size_t{input.Short()} % (1 << 14) + 1;
    // Small images: libdeflate sets up each compressor anew, and level 12
    // is slow; a few thousand pixels still make several segments and rows.
    PixmapRef pixmap = FuzzedPixmap(input, kAllFormats, std::size(kAllFormats), std::int64_t{1} << 11);
    if (!pixmap) return 0;
    // At most 4 segments, each of which sets up a compressor of its own.
    const std::size_t filtered = (static_cast<std::size_t>(pixmap->width) * 4 + 1) * pixmap->height;
    options.tuning.segmentBytes = std::max(options.tuning.segmentBytes, filtered / 4);

    auto stream = std::make_shared<TMemoryStream>();
    const int result = SavePng(*pixmap, StreamRef(stream), options).saved ? 1 : 0;
    if (compression == PngCompression::Smallest)
        CheckReducedRoundTrip(harness, *pixmap, result, stream);
    else
        CheckRoundTrip(harness, *pixmap, result, stream);
    if (options.jobs > 1) {
        auto alone = std::make_shared<TMemoryStream>();
        options.jobs = 1;
        SavePng(*pixmap, StreamRef(alone), options);
        PNGBLEED_FUZZ_CHECK(harness, alone->Bytes() == stream->Bytes());
    }
    return 0;
}

}  // namespace

int FuzzPngFastRoundTrip(const std::uint8_t* data, std::size_t size) {
    return FuzzLibdeflateRoundTrip(kFastRoundTrip, PngCompression::Fast, data, size);
}

int FuzzPngSmallestRoundTrip(const std::uint8_t* data, std::size_t size) {
    return FuzzLibdeflateRoundTrip(kSmallestRoundTrip, PngCompression::Smallest, data, size);
}

int FuzzPngRoundTrip(const std::uint8_t* data, std::size_t size) {
    InputReader input(data, size);
    const int level = input.Byte() % 12 - 1;  // -1 to 10: out-of-range levels are clamped
    PixmapRef pixmap = FuzzedPixmap(input, kAllFormats, std::size(kAllFormats), kLargestRoundTripPixels);
    if (!pixmap) return 0;

    auto stream = std::make_shared<TMemoryStream>();
    const int result = SavePixmapToPNG(*pixmap, StreamRef(stream), level);
    CheckRoundTrip(kRoundTrip, *pixmap, result, stream);
    return 0;
}

int FuzzPngSegmentedRoundTrip(const std::uint8_t* data, std::size_t size) {
    InputReader input(data, size);
    input.Byte();  // once the level, which Default no longer takes: the corpus keeps its meaning
    const int jobs = input.Byte() % 4 + 1;
    const std::uint16_t segmentChoice = input.Short();
    PixmapRef pixmap = FuzzedPixmap(input, kAllFormats, std::size(kAllFormats), kLargestSegmentedPixels);
    if (!pixmap) return 0;
    // Cut as a large image is, into 1 to kMostSegments segments.
    const std::size_t filteredBytes =
        static_cast<std::size_t>(pixmap->height) *
        (1 + static_cast<std::size_t>(pixmap->width) * FormatByteSize[ReadBackFormat(pixmap->format)]);
    const std::size_t segmentBytes = ScaledPartBytes(segmentChoice, filteredBytes, kMostSegments);

    PngSaveOptions options;
    options.compression = PngCompression::Default;
    options.jobs = jobs;
    options.tuning = {segmentBytes};
    auto stream = std::make_shared<TMemoryStream>();
    const int result = SavePng(*pixmap, StreamRef(stream), options).saved ? 1 : 0;
    CheckRoundTrip(kSegmentedRoundTrip, *pixmap, result, stream);
    if (jobs > 1) {
        // The same file from one thread.
        auto alone = std::make_shared<TMemoryStream>();
        options.jobs = 1;
        SavePng(*pixmap, StreamRef(alone), options);
        PNGBLEED_FUZZ_CHECK(kSegmentedRoundTrip, alone->Bytes() == stream->Bytes());
    }
    return 0;
}

}  // namespace pngbleed::fuzz
