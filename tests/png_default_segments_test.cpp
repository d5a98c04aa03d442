#include "image/codecs/png/png_back_end_choice.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <thread>
#include <tuple>
#include <utility>

#include "image/codecs/png/png_stream.h"
#include "image/codecs/png/png_writer.h"
#include "image/memory_stream.h"
#include "tests/support/png_files.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_run.h"

namespace pngbleed {
namespace {

using testing::PngChunkTypes;
using testing::DecodePngAsRgba;
using testing::ReadFileBytes;
using testing::TempFolder;
using testing::WriteFileBytes;
using Bytes = std::vector<std::uint8_t>;

// Rows of five kinds (noise, a ramp, the row above nudged, a diagonal
// slope, flat with specks), so that every filter wins on some rows.
PixmapRef Mixed(std::int32_t width, std::int32_t height, std::int32_t format, unsigned seed) {
    PixmapRef pixmap = Create(width, height, format, 4);
    std::mt19937 random(seed);
    const auto bytes = static_cast<std::size_t>(pixmap->RowBytes());
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row = pixmap->PixelPtr(0, y);
        const std::uint8_t* above = y > 0 ? pixmap->PixelPtr(0, y - 1) : nullptr;
        for (std::size_t i = 0; i < bytes; ++i) {
            switch ((y + seed) % 5) {
            case 0: row[i] = static_cast<std::uint8_t>(random()); break;
            case 1: row[i] = static_cast<std::uint8_t>(i * 7 + y); break;
            case 2: row[i] = static_cast<std::uint8_t>((above ? above[i] : 0) + i % 3); break;
            case 3: row[i] = static_cast<std::uint8_t>(i / 3 + 2 * y + random() % 2); break;
            default: row[i] = random() % 17 == 0 ? static_cast<std::uint8_t>(random()) : 0; break;
            }
        }
    }
    return pixmap;
}

PngSaveOptions Segmented(int jobs, std::size_t segmentBytes) {
    PngSaveOptions options;
    options.compression = PngCompression::Default;
    options.jobs = jobs;
    options.tuning = {segmentBytes};
    return options;
}

Bytes SegmentedToMemory(const TPixmap& pixmap, int jobs, std::size_t segmentBytes) {
    auto stream = std::make_shared<TMemoryStream>();
    EXPECT_TRUE(SavePng(pixmap, StreamRef(stream), Segmented(jobs, segmentBytes)).saved);
    return stream->Bytes();
}

Bytes LibpngToMemory(const TPixmap& pixmap, int compression = 9) {
    auto stream = std::make_shared<TMemoryStream>();
    EXPECT_EQ(SavePixmapToPNG(pixmap, StreamRef(stream), compression), 1);
    return stream->Bytes();
}

std::uint32_t Big32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The IDAT payloads of a file joined: its zlib stream.
Bytes ZlibStream(const Bytes& png) {
    Bytes joined;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = Big32(&png[at]);
        if (std::memcmp(&png[at + 4], "IDAT", 4) == 0)
            joined.insert(joined.end(), png.begin() + at + 8, png.begin() + at + 8 + length);
        at += 12 + length;
    }
    return joined;
}

// The filtered rows inside a zlib stream; zlib checks the header and the
// Adler-32 at its end. Empty when the stream is not whole and valid.
Bytes Inflate(const Bytes& zlib) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return {};
    Bytes out(1 << 16);
    std::size_t produced = 0;
    z.next_in = const_cast<Bytef*>(zlib.data());
    z.avail_in = static_cast<uInt>(zlib.size());
    int status = Z_OK;
    while (status == Z_OK) {
        if (produced == out.size()) out.resize(out.size() * 2);
        z.next_out = out.data() + produced;
        z.avail_out = static_cast<uInt>(out.size() - produced);
        status = inflate(&z, Z_NO_FLUSH);
        produced = out.size() - z.avail_out;
    }
    const bool whole = status == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    if (!whole) return {};
    out.resize(produced);
    return out;
}

std::set<int> FilterTypes(const Bytes& filtered, std::size_t filteredRow) {
    std::set<int> types;
    for (std::size_t at = 0; at < filtered.size(); at += filteredRow) types.insert(filtered[at]);
    return types;
}

void ExpectPngcheckPasses(const Bytes& png, const std::string& label) {
#ifdef _WIN32
    // pngcheck is a program of the Linux build machine; the Windows files are
    // compared with the Linux build's byte for byte instead (WindowsExe tests).
    (void)png, (void)label;
    return;
#endif
    TempFolder folder;
    WriteFileBytes(folder / "image.png", png);
    // pngcheck is a build dependency: when it is missing this fails.
    testing::ToolOptions options;
    options.arguments = {folder / "image.png"};
    const testing::ToolResult result = testing::RunProgram("/usr/bin/pngcheck", options);
    EXPECT_EQ(result.exitCode, 0) << label << "\n" << result.out << result.err;
}

struct Case {
    std::int32_t format, width, height;
    std::size_t segmentBytes;
};

// Sizes around the cuts: one pixel, one column (none and up only), one row
// (none and sub only), a row longer than a segment, segments of several
// rows with a short last one, one segment of many rows.
const Case kCases[] = {
    {FORMAT_I8, 1, 1, 1000},          {FORMAT_RGBA8888, 1, 200, 64},    {FORMAT_RGB888, 300, 1, 64},
    {FORMAT_I8, 333, 211, 4096},      {FORMAT_RGB888, 97, 150, 1000},   {FORMAT_BGR888, 50, 40, 500},
    {FORMAT_RGBA8888, 64, 300, 4096}, {FORMAT_BGRA8888, 70, 90, 2000},  {FORMAT_A8, 33, 60, 300},
    {FORMAT_RGBA8888, 2000, 20, 1000}, {FORMAT_RGBA8888, 120, 120, 1 << 20},
};

std::string Label(const Case& c) {
    return "format " + std::to_string(c.format) + ", " + std::to_string(c.width) + " x " +
           std::to_string(c.height) + ", segments of " + std::to_string(c.segmentBytes);
}

// Only the deflate differs from libpng's encode: the rows are filtered as
// libpng filters them.
TEST(PngDefaultSegments, StoresTheFilteredRowsAndPixelsOfLibpngsEncode) {
    for (const Case& c : kCases) {
        const PixmapRef pixmap = Mixed(c.width, c.height, c.format, static_cast<unsigned>(c.width));
        const Bytes ours = SegmentedToMemory(*pixmap, 1, c.segmentBytes);
        const Bytes theirs = LibpngToMemory(*pixmap);
        const std::vector<std::string> chunks = PngChunkTypes(ours);
        ASSERT_GE(chunks.size(), 3u) << Label(c);
        EXPECT_EQ(chunks.front(), "IHDR");
        EXPECT_EQ(chunks.back(), "IEND");
        EXPECT_EQ(std::set<std::string>(chunks.begin() + 1, chunks.end() - 1), std::set<std::string>{"IDAT"});
        EXPECT_TRUE(std::equal(ours.begin(), ours.begin() + 33, theirs.begin())) << "signature and IHDR " << Label(c);

        // The same filter on every row and the same bytes, so the same pixels.
        const Bytes filtered = Inflate(ZlibStream(ours));
        ASSERT_FALSE(filtered.empty()) << Label(c);
        const Bytes expected = Inflate(ZlibStream(theirs));
        EXPECT_TRUE(filtered == expected) << Label(c);
        EXPECT_EQ(DecodePngAsRgba(ours), DecodePngAsRgba(theirs)) << Label(c);
        ExpectPngcheckPasses(ours, Label(c));
    }
}

// The colour chunks go before the image data as libpng's own encode puts
// them, so the file differs from libpng's only in its IDAT.
TEST(PngDefaultSegments, WritesColourChunksAsLibpngsEncodeDoes) {
    TempFolder folder;
    PngColourChunks colour;
    colour.gamma = 100000;
    colour.physicalSize = PngColourChunks::PhysicalSize{2835, 2835, 1};
    const PixmapRef pixmap = Mixed(90, 70, FORMAT_RGBA8888, 5);
    PngSaveOptions ours = Segmented(2, 1000), theirs;
    ours.colour = theirs.colour = &colour;
    ASSERT_TRUE(SavePng(*pixmap, folder / "ours.png", ours).saved);
    ASSERT_TRUE(SavePng(*pixmap, folder / "theirs.png", theirs).saved);
    const Bytes ourFile = ReadFileBytes(folder / "ours.png"), theirFile = ReadFileBytes(folder / "theirs.png");
    std::vector<std::string> chunks = PngChunkTypes(ourFile), expected = PngChunkTypes(theirFile);
    chunks.erase(std::unique(chunks.begin(), chunks.end()), chunks.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    EXPECT_EQ(chunks, expected);
    EXPECT_EQ(chunks, (std::vector<std::string>{"IHDR", "gAMA", "pHYs", "IDAT", "IEND"}));
    EXPECT_EQ(DecodePngAsRgba(ourFile), DecodePngAsRgba(theirFile));
    ExpectPngcheckPasses(ourFile, "with colour chunks");
}

TEST(PngDefaultSegments, TheFixturesMakeLibpngUseEveryFilter) {
    // Otherwise the comparison above would not tell the filters apart.
    const PixmapRef pixmap = Mixed(64, 300, FORMAT_RGBA8888, 64);
    EXPECT_EQ(FilterTypes(Inflate(ZlibStream(LibpngToMemory(*pixmap))), 64 * 4 + 1), (std::set<int>{0, 1, 2, 3, 4}));
}

TEST(PngDefaultSegments, TheFileIsTheSameForEveryNumberOfJobs) {
    for (const Case& c : kCases) {
        if (c.height * (c.width * 4 + 1) < 3 * static_cast<std::int64_t>(c.segmentBytes)) continue;  // few segments
        const PixmapRef pixmap = Mixed(c.width, c.height, c.format, 7);
        const Bytes one = SegmentedToMemory(*pixmap, 1, c.segmentBytes);
        for (int jobs : {2, 3}) EXPECT_TRUE(SegmentedToMemory(*pixmap, jobs, c.segmentBytes) == one) << jobs;
    }
    // Encodes on several threads at once share the helpers and still agree.
    const PixmapRef pixmap = Mixed(120, 120, FORMAT_RGBA8888, 3);
    const Bytes one = SegmentedToMemory(*pixmap, 1, 3000);
    std::vector<Bytes> results(3);
    {
        std::vector<std::jthread> threads;
        for (Bytes& result : results)
            threads.emplace_back([&pixmap, &result] { result = SegmentedToMemory(*pixmap, 3, 3000); });
    }
    for (const Bytes& result : results) EXPECT_TRUE(result == one);
}

TEST(PngDefaultSegments, EveryImageIsSegmentedButTheInteractiveToolsAreLibpngs) {
    const auto chosen = [](const TPixmap& pixmap, PngCompression compression) {
        PngSaveOptions options;
        options.compression = compression;
        const SegmentBackEnd* backEnd = ChooseSegmentBackEnd(*PngRowsByFormat(pixmap), options);
        return backEnd ? backEnd->compression : PngCompression::Libpng;
    };
    for (const auto& [width, height, format] : {std::tuple{1, 1, FORMAT_I8}, std::tuple{10, 10, FORMAT_RGBA8888},
                                                std::tuple{1024, 1024, FORMAT_RGBA8888}}) {
        const PixmapRef pixmap = Create(width, height, format, 4);
        EXPECT_EQ(chosen(*pixmap, PngCompression::Default), PngCompression::Default) << width << " x " << height;
        EXPECT_EQ(chosen(*pixmap, PngCompression::Libpng), PngCompression::Libpng) << width << " x " << height;
    }
}

// The zlib header names the densest class, as libdeflate's own does from
// level 7 on, and the stream ends with the Adler-32 of the rows.
TEST(PngDefaultSegments, TheZlibHeaderAndChecksumAreLibdeflates) {
    const PixmapRef pixmap = Mixed(100, 60, FORMAT_RGBA8888, 5);
    const Bytes stream = ZlibStream(SegmentedToMemory(*pixmap, 2, 3000));
    ASSERT_GE(stream.size(), 6u);
    EXPECT_EQ(stream[0], 0x78);
    EXPECT_EQ(stream[1] >> 6, 3);
    EXPECT_EQ((stream[0] << 8 | stream[1]) % 31, 0);
    EXPECT_FALSE(Inflate(stream).empty());
}

// A flat-colour icon as UI art is drawn: a disc, a bar and a diamond in
// three opaque colours on transparency, each with a dark outline.
PixmapRef FlatIcon(std::int32_t side, unsigned seed) {
    PixmapRef pixmap = Create(side, side, FORMAT_RGBA8888, 4);
    std::mt19937 random(seed);
    const auto opaque = [&random] { return static_cast<ArgbPixel>(0xFF000000u | (random() & 0xC0C0C0u)); };
    const ArgbPixel colours[] = {opaque(), opaque(), opaque()};
    const int c = side / 2, r = side / 3;
    const auto shape = [&](int x, int y) -> int {
        if ((x - c) * (x - c) + (y - c) * (y - c) <= r * r) return 0;
        if (std::abs(x - c / 2) <= r / 3 && std::abs(y - c) <= r) return 1;
        if (std::abs(x - side + r) + std::abs(y - r) <= r / 2) return 2;
        return -1;
    };
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const int at = shape(x, y);
            bool edge = false;
            for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}})
                edge = edge || (at < 0 && shape(x + dx, y + dy) >= 0);
            pixmap->WritePixel(x, y, at >= 0 ? colours[at] : edge ? 0xFF181818u : 0u);
        }
    return pixmap;
}

// Where fixed costs dominate, Default's file is at most 1.01 times and
// Fast's at most 1.10 times libpng's level-9 file.
TEST(PngDefaultSegments, SmallFlatIconsStayNearLibpngsSize) {
    for (const auto& [side, seed] : {std::pair{16, 1u}, std::pair{24, 2u}, std::pair{32, 3u}, std::pair{40, 4u},
                                     std::pair{48, 5u}, std::pair{64, 6u}, std::pair{64, 7u}}) {
        const PixmapRef icon = FlatIcon(side, seed);
        const double libpngs = static_cast<double>(LibpngToMemory(*icon).size());
        const std::string label = std::to_string(side) + " x " + std::to_string(side) + ", seed " + std::to_string(seed);
        for (const auto& [compression, bound] : {std::pair{PngCompression::Default, 1.01}, std::pair{PngCompression::Fast, 1.10}}) {
            PngSaveOptions options;
            options.compression = compression;
            auto stream = std::make_shared<TMemoryStream>();
            ASSERT_TRUE(SavePng(*icon, StreamRef(stream), options).saved) << label;
            EXPECT_LE(static_cast<double>(stream->Bytes().size()), bound * libpngs) << label << ", mode " << int(compression);
            EXPECT_EQ(DecodePngAsRgba(stream->Bytes()), DecodePngAsRgba(LibpngToMemory(*icon))) << label;
        }
    }
}

// A 1024 x 1024 sheet of soft-coloured squares with transparent gaps and
// specks: cut into three segments, and quick to filter and deflate.
Bytes SheetPng() {
    std::mt19937 random(11);
    std::vector<Bytes> rows(1024);
    for (int y = 0; y < 1024; ++y) {
        for (int x = 0; x < 1024; ++x) {
            const bool inside = x % 128 < 100 && y % 128 < 100 && random() % 64 != 0;
            const auto byte = [](int v) { return static_cast<std::uint8_t>(v); };
            rows[y].insert(rows[y].end(), {byte(x), byte(y), byte(x + y), byte(inside ? 255 : 0)});
        }
    }
    return testing::EncodePng(1024, 1024, PNG_COLOR_TYPE_RGB_ALPHA, 8, rows);
}

TEST(PngDefaultSegments, TheToolWritesOneFileForEveryJobCountWithTheInteractivePixels) {
    TempFolder source, interactive;
    WriteFileBytes(source / "sheet.png", SheetPng());
    testing::ToolOptions asked;
    asked.input = source.Path().string() + "\n" + interactive.Path().string() + "\n";
    ASSERT_EQ(testing::RunTool(asked).exitCode, 0);
    const Bytes libpngs = ReadFileBytes(interactive / "sheet.png");

    Bytes first;
    for (const char* jobs : {"1", "2", "0"}) {
        TempFolder save;
        testing::ToolOptions options;
        options.arguments = {"-j", jobs, source.Path().string(), save.Path().string()};
        ASSERT_EQ(testing::RunTool(options).exitCode, 0) << jobs;
        const Bytes written = ReadFileBytes(save / "sheet.png");
        if (first.empty()) first = written;
        EXPECT_TRUE(written == first) << "-j " << jobs;
    }
    // Cut into segments, one IDAT chunk each: other bytes than libpng's.
    EXPECT_EQ(PngChunkTypes(first).size(), 2u + 3u);
    EXPECT_FALSE(first == libpngs);
    EXPECT_EQ(DecodePngAsRgba(first), DecodePngAsRgba(libpngs));
}

}  // namespace
}  // namespace pngbleed
