/*
 * Gives the harnesses their shared steps: turning input bytes into streams or pixmaps, loading
 * under one pixel limit, and checking or comparing what comes back. A reader harness calls
 * FuzzLoad, which tests the status of the result, and then CheckLoadedPixmap, which tests the
 * storage; harnesses that need an image to work on start from FuzzedPixmap instead.
 * LoadResultDifference returns text and leaves it to the caller to fail. Nothing here keeps state
 * between calls, so an input that failed once can be replayed alone.
 */
#include "fuzz/fuzz_support.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "image/codecs/png/png_colour_chunks.h"

namespace pngbleed::fuzz {

void Fail(const char* harness, const char* what) {
    std::fprintf(stderr, "%s: check failed: %s\n", harness, what);
    std::abort();
}

std::shared_ptr<TMemoryStream> MemoryStreamOf(const std::uint8_t* data, std::size_t size) {
    return std::make_shared<TMemoryStream>(data, size);
}

std::vector<std::filesystem::path> FilesUnder(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    if (fs::is_directory(path)) {
        for (const auto& entry : fs::recursive_directory_iterator(path))
            if (entry.is_regular_file()) files.push_back(entry.path());
    } else if (fs::exists(path)) {
        files.push_back(path);
    }
    // Directory iteration has no specified order; sorting makes runs over the same folder
    // repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // Stream buffer iterators take the bytes as they are, without skipping whitespace. A file that
    // cannot be opened gives an empty vector, just as an empty file does.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

namespace {

bool SameColourChunks(const PngColourChunks* a, const PngColourChunks* b) {
    // With at least one side null, comparing the pointers is true only when both are; the optional
    // fields below follow the same rule through has_value.
    if (!a || !b) return a == b;
    const auto sameChromaticities = [](const auto& x, const auto& y) {
        if (!x || !y) return x.has_value() == y.has_value();
        return std::equal(std::begin(x->values), std::end(x->values), std::begin(y->values));
    };
    const auto sameProfile = [](const auto& x, const auto& y) {
        if (!x || !y) return x.has_value() == y.has_value();
        return x->name == y->name && x->profile == y->profile;
    };
    const auto sameSize = [](const auto& x, const auto& y) {
        if (!x || !y) return x.has_value() == y.has_value();
        return x->pixelsPerUnitX == y->pixelsPerUnitX && x->pixelsPerUnitY == y->pixelsPerUnitY &&
               x->unit == y->unit;
    };
    return a->gamma == b->gamma && sameChromaticities(a->chromaticities, b->chromaticities) &&
           a->srgbIntent == b->srgbIntent && sameProfile(a->iccProfile, b->iccProfile) &&
           sameSize(a->physicalSize, b->physicalSize);
}

// Sides and format are compared before any row, because the row loop uses a's height and row
// length to read both pixmaps. Only pixel bytes are compared, so padding may differ, though the
// pitch may not.
std::string PixmapDifference(const TPixmap* a, const TPixmap* b) {
    if (!a || !b) return a == b ? "" : "one has a pixmap";
    if (a->width != b->width || a->height != b->height) return "pixmap sides";
    if (a->format != b->format) return "pixmap format";
    if (a->pitch != b->pitch) return "pixmap pitch";
    const auto rowBytes = static_cast<std::size_t>(a->RowBytes());
    for (std::int32_t y = 0; y < a->height; ++y)
        if (std::memcmp(a->PixelPtr(0, y), b->PixelPtr(0, y), rowBytes) != 0)
            return "pixmap row " + std::to_string(y);
    return "";
}

std::string RasterDifference(const SampleRaster* a, const SampleRaster* b) {
    if (!a || !b) return a == b ? "" : "one has a raster";
    if (a->Width() != b->Width() || a->Height() != b->Height()) return "raster sides";
    if (a->Channels() != b->Channels() || a->BitDepth() != b->BitDepth()) return "raster layout";
    if (a->RowBytes() != b->RowBytes()) return "raster row bytes";
    for (std::uint32_t y = 0; y < a->Height(); ++y)
        if (std::memcmp(a->Row(y), b->Row(y), a->RowBytes()) != 0) return "raster row " + std::to_string(y);
    return "";
}

}  // namespace

// Stops at the first difference, with the image ahead of the notes: two results that differ in
// both a row and their warnings are reported by the row.
std::string LoadResultDifference(const LoadResult& a, const LoadResult& b) {
    if (std::string pixmap = PixmapDifference(a.pixmap.get(), b.pixmap.get()); !pixmap.empty()) return pixmap;
    if (std::string raster = RasterDifference(a.samples.get(), b.samples.get()); !raster.empty()) return raster;
    if (a.problem != b.problem || a.detail != b.detail) return "problem: " + a.detail + " / " + b.detail;
    if (a.width != b.width || a.height != b.height || a.maxPixels != b.maxPixels) return "refused sizes";
    if (a.warnings != b.warnings) return "warnings";
    if (a.recognised != b.recognised) return "recognised";
    if (a.fromPng != b.fromPng || a.sourceBitDepth != b.sourceBitDepth) return "PNG bit depth";
    if (!SameColourChunks(a.colour.get(), b.colour.get())) return "colour chunks";
    if (a.damaged != b.damaged) return "damaged";
    return "";
}

LoadOptions FuzzLoadOptions(bool keepSampleDepth) {
    LoadOptions options;
    options.maxPixels = kLargestFuzzPixels;
    options.keepSampleDepth = keepSampleDepth;
    return options;
}

LoadResult FuzzLoad(const char* harness, TPixmapLoader& reader, TStream& stream, bool keepSampleDepth) {
    LoadResult result;
    reader.LoadPixels(stream, FuzzLoadOptions(keepSampleDepth), result);
    // These two checks allow a result with neither an image nor a problem, which is how data the
    // reader does not recognise can come back.
    PNGBLEED_FUZZ_CHECK(harness, !result.Loaded() || result.problem == LoadProblem::None);
    PNGBLEED_FUZZ_CHECK(harness, result.problem == LoadProblem::None || result.recognised);
    if (result.problem == LoadProblem::TooLarge) {
        PNGBLEED_FUZZ_CHECK(harness, result.maxPixels == kLargestFuzzPixels);
        // The reported sizes must really break the limit: a refusal as too large that names an
        // image within 262144 pixels fails here.
        PNGBLEED_FUZZ_CHECK(harness, !FuzzLoadOptions().Fits(result.width, result.height));
    }
    return result;
}

std::size_t ScaledPartBytes(std::uint16_t choice, std::size_t totalBytes, std::size_t maxParts) {
    if (totalBytes == 0) return 1;
    maxParts = std::max<std::size_t>(maxParts, 1);
    // For 1000 bytes and at most 8 parts the smallest size is 1007 / 8 = 125. Choice 0 then gives
    // 125 (8 parts), 0x8000 gives 125 + 437 = 562 (2 parts) and 0xFFFF gives 1000 (1 part).
    // Rounding down here instead could leave a remainder that makes one part too many.
    const std::size_t smallest = (totalBytes + maxParts - 1) / maxParts;
    return smallest + (totalBytes - smallest) * choice / 0xFFFF;
}

void CheckLoadedPixmap(const char* harness, const TPixmap& pixmap) {
    PNGBLEED_FUZZ_CHECK(harness, pixmap.width >= 0 && pixmap.height >= 0);
    PNGBLEED_FUZZ_CHECK(harness, FuzzLoadOptions().Fits(static_cast<std::uint64_t>(pixmap.width),
                                                        static_cast<std::uint64_t>(pixmap.height)));
    const std::int32_t f = pixmap.format;
    // This is the union for all readers; the harness of a single reader narrows it to the formats
    // that reader gives.
    PNGBLEED_FUZZ_CHECK(harness, f == FORMAT_I8 || f == FORMAT_BGR888 || f == FORMAT_RGB888 ||
                                     f == FORMAT_BGRA8888 || f == FORMAT_RGBA8888);
    // The pitch and the pointer are checked before the loop below, which relies on both to reach
    // the rows.
    PNGBLEED_FUZZ_CHECK(harness, pixmap.pitch >= pixmap.RowBytes());
    PNGBLEED_FUZZ_CHECK(harness, pixmap.pixels != nullptr);
    // Reading every byte lets AddressSanitizer see storage that is too short;
    // the sum keeps the reads from being optimised away.
    volatile std::uint32_t sum = 0;
    // A pixmap 0 pixels wide may have two billion rows and no bytes at all.
    if (pixmap.RowBytes() == 0) return;
    for (std::int32_t y = 0; y < pixmap.height; ++y) {
        const std::uint8_t* row = pixmap.PixelPtr(0, y);
        // Adding up a row in an ordinary variable keeps the volatile access to one update a row
        // instead of one a byte.
        std::uint32_t rowSum = 0;
        for (std::int64_t i = 0; i < pixmap.RowBytes(); ++i) rowSum += row[i];
        sum = sum + rowSum;
    }
}

PixmapRef FuzzedPixmap(InputReader& input, const std::int32_t* formats, std::size_t formatCount,
                       std::int64_t maxPixels) {
    // The input is used in a fixed order: one byte for the format, one for the shape, two each for
    // width and height, then pixel bytes. Changing that order would give stored corpus inputs
    // another meaning.
    const std::int32_t format = formats[input.Byte() % formatCount];
    const std::uint8_t shape = input.Byte();
    // Alignments 1 to 16; the low bits of the shape byte pick one.
    const std::int32_t align = 1 + (shape & 0x0F);
    // A shape byte of 0x13 gives an alignment of 1 + 3 = 4 and, through bit 0x10, a window.
    const bool windowed = (shape & 0x10) != 0;
    std::int32_t width = input.Short() % 1025;
    std::int32_t height = input.Short() % 1025;
    // Only the height gives way: 1000 × 900 with a limit of 4096 becomes 1000 × 4. The limit
    // applies to the image returned, so the margin added below may take the outer pixmap past it.
    if (std::int64_t{width} * height > maxPixels) height = static_cast<std::int32_t>(maxPixels / (width ? width : 1));

    // A window starts one pixel in and leaves one pixel on every side.
    const std::int32_t margin = windowed ? 1 : 0;
    PixmapRef outer = CreateChecked(width + 2 * margin, height + 2 * margin, format, align);
    if (!outer) return nullptr;
    // Row padding and the window's margin hold a marker no pixel may pick up.
    std::memset(outer->pixels, 0xA5, static_cast<std::size_t>(outer->capacity));
    const std::uint8_t* source = input.Rest();
    const std::size_t sourceSize = input.RestSize();
    const std::int64_t rowBytes = outer->RowBytes();
    std::size_t next = 0;
    for (std::int32_t y = 0; y < outer->height; ++y) {
        std::uint8_t* row = outer->PixelPtr(0, y);
        for (std::int64_t i = 0; i < rowBytes; ++i) {
            // The remaining input repeats from its start when it is shorter than the image. With
            // none left, each byte is its offset in the row, modulo 256, so even a very short
            // input gives varied pixels.
            row[i] = sourceSize ? source[next] : static_cast<std::uint8_t>(i);
            if (sourceSize && ++next == sourceSize) next = 0;
        }
    }
    if (!windowed) return outer;
    return outer->Window(margin, margin, width, height);
}

}  // namespace pngbleed::fuzz
