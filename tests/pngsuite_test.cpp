// Sweeps the public PngSuite through the PNG reader. Every valid file must
// load with the format its header and tRNS chunk call for, and with the
// pixels worked out here from libpng's untransformed samples; every corrupt
// file (named x...) must give no pixmap. The outcomes are kept in
// tests/data/pngsuite.csv so that a change in any of them shows in review;
// run with PNGBLEED_UPDATE_TABLES=1 to rewrite the table.

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "image/codecs/png/png_reader.h"
#include "image/codecs/png/png_writer.h"
#include "image/memory_stream.h"
#include "tests/support/png_files.h"
#include "tests/support/temp_folder.h"

namespace pngbleed {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Both tests skip themselves when this folder, whose parent is fixed at build time, is not a
// directory.
const std::filesystem::path kSuite = std::filesystem::path(PNGBLEED_CORPUS_DIR) / "pngsuite";
const std::filesystem::path kTable = std::filesystem::path(PNGBLEED_SOURCE_DIR) / "tests/data/pngsuite.csv";

// What libpng gives without any transform: samples as stored, but
// de-interlaced, with the palette and tRNS as they appear in the file.
struct RawImage {
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0;
    // One entry per image row, still packed as in the file: at 1 bit, a row of 32 grey pixels is 4
    // bytes, and a 16-bit sample is two bytes with the high one first. RawSample takes the samples
    // out.
    std::vector<Bytes> rows;
    std::vector<png_color> palette;
    // May be shorter than the palette, and is empty without a tRNS chunk. Expected treats entries
    // past its end as opaque.
    Bytes paletteAlpha;
    bool hasKey = false;
    png_color_16 key{};
};

// libpng reports an error by jumping back to the setjmp, which then returns false. Nothing in this
// frame has a destructor that the jump could skip; ReadRaw holds the file and the libpng structs
// and releases them on either result.
bool ReadRawIsland(png_structp png, png_infop info, FILE* file, RawImage* raw) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    // Merges the passes of an interlaced image and leaves the rows in info, which owns them until
    // it is destroyed.
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    int interlace = 0;
    png_get_IHDR(png, info, &raw->width, &raw->height, &raw->bitDepth, &raw->colourType, &interlace, nullptr,
                 nullptr);
    return true;
}

bool ReadRaw(const std::string& path, RawImage& raw) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    const bool ok = ReadRawIsland(png, info, file, &raw);
    if (ok) {
        const std::size_t rowBytes = png_get_rowbytes(png, info);
        png_bytepp rows = png_get_rows(png, info);
        // Copied, because png_destroy_read_struct below frees the rows that libpng holds.
        for (png_uint_32 y = 0; y < raw.height; ++y) raw.rows.emplace_back(rows[y], rows[y] + rowBytes);
        png_colorp palette = nullptr;
        int paletteSize = 0;
        if (png_get_PLTE(png, info, &palette, &paletteSize)) raw.palette.assign(palette, palette + paletteSize);
        png_bytep alpha = nullptr;
        int alphaCount = 0;
        png_color_16p key = nullptr;
        if (png_get_tRNS(png, info, &alpha, &alphaCount, &key)) {
            // A tRNS chunk has two forms: a list of alphas for a palette, or one transparent
            // colour for grey and RGB, kept at the file's own depth.
            if (raw.colourType == PNG_COLOR_TYPE_PALETTE) {
                raw.paletteAlpha.assign(alpha, alpha + alphaCount);
            } else if (key) {
                raw.hasKey = true;
                raw.key = *key;
            }
        }
    }
    // Reached after a failed read too, so both paths free the structs and close the file.
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return ok;
}

using testing::RawSample;

// A sample widened or cut to 8 bits: low depths scale to 0..255, 16-bit
// samples keep their high byte.
std::uint8_t To8(unsigned value, int depth) {
    // Cut, not rounded: 0x12FF gives 0x12. Samples that differ only in the low byte become equal,
    // so colour keys have to be compared before this call.
    if (depth == 16) return static_cast<std::uint8_t>(value >> 8);
    // At depth 2 the divisor is 3, so samples 0, 1, 2 and 3 give 0, 85, 170 and 255. At depth 8 it
    // is 255 and the value stays as it is.
    return static_cast<std::uint8_t>(value * 255 / ((1u << depth) - 1));
}

// The format and pixel bytes the reader should give for a raw image.
std::pair<std::int32_t, Bytes> Expected(const RawImage& raw) {
    const int d = raw.bitDepth;
    // Alpha is decided first, so grey with a key or an alpha channel expects RGBA rather than I8.
    // A palette without tRNS expects RGB888, even if its colours are all grey.
    const bool alpha = raw.colourType & PNG_COLOR_MASK_ALPHA || raw.hasKey || !raw.paletteAlpha.empty();
    const std::int32_t format = alpha ? FORMAT_RGBA8888 : raw.colourType == PNG_COLOR_TYPE_GRAY ? FORMAT_I8
                                                                                                : FORMAT_RGB888;
    Bytes pixels;
    for (const Bytes& row : raw.rows) {
        for (std::size_t x = 0; x < raw.width; ++x) {
            unsigned r = 0, g = 0, b = 0, a = 255;
            switch (raw.colourType) {
            case PNG_COLOR_TYPE_GRAY: {
                const unsigned v = RawSample(row, x, d);
                r = g = b = To8(v, d);
                // Compared at the file's depth: with a 16-bit key of 0x1200, a sample of 0x1234
                // also becomes 0x12 in To8 but must stay opaque.
                if (raw.hasKey && v == raw.key.gray) a = 0;
                break;
            }
            case PNG_COLOR_TYPE_GRAY_ALPHA:
                r = g = b = To8(RawSample(row, 2 * x, d), d);
                // Samples are interleaved: pixel 3 has its grey at index 6 and its alpha at index
                // 7.
                a = To8(RawSample(row, 2 * x + 1, d), d);
                break;
            case PNG_COLOR_TYPE_RGB: {
                const unsigned sr = RawSample(row, 3 * x, d), sg = RawSample(row, 3 * x + 1, d);
                const unsigned sb = RawSample(row, 3 * x + 2, d);
                r = To8(sr, d), g = To8(sg, d), b = To8(sb, d);
                // All three samples must match; a pixel that shares only its red with the key
                // keeps alpha 255.
                if (raw.hasKey && sr == raw.key.red && sg == raw.key.green && sb == raw.key.blue) a = 0;
                break;
            }
            case PNG_COLOR_TYPE_RGB_ALPHA:
                r = To8(RawSample(row, 4 * x, d), d), g = To8(RawSample(row, 4 * x + 1, d), d);
                b = To8(RawSample(row, 4 * x + 2, d), d), a = To8(RawSample(row, 4 * x + 3, d), d);
                break;
            case PNG_COLOR_TYPE_PALETTE: {
                const unsigned i = RawSample(row, x, d);
                // An index beyond the palette makes at() throw, which fails the test instead of
                // reading outside the vector.
                r = raw.palette.at(i).red, g = raw.palette.at(i).green, b = raw.palette.at(i).blue;
                if (i < raw.paletteAlpha.size()) a = raw.paletteAlpha[i];
                break;
            }
            }
            // I8 is chosen only for grey without alpha, where r, g and b are equal, so one byte
            // holds the pixel.
            if (format == FORMAT_I8) {
                pixels.push_back(static_cast<std::uint8_t>(r));
            } else {
                pixels.insert(pixels.end(), {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                             static_cast<std::uint8_t>(b)});
                if (alpha) pixels.push_back(static_cast<std::uint8_t>(a));
            }
        }
    }
    return {format, pixels};
}

// Rows are fetched one at a time through PixelPtr, so the result does not depend on how far apart
// they lie in memory.
Bytes PixelBytes(const TPixmap& pixmap) {
    Bytes bytes;
    for (std::int32_t y = 0; y < pixmap.height; ++y)
        bytes.insert(bytes.end(), pixmap.PixelPtr(0, y), pixmap.PixelPtr(0, y) + pixmap.RowBytes());
    return bytes;
}

std::string Fnv1a(const Bytes& bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    // The xor comes before the multiply, and the product wraps modulo 2^64 as unsigned arithmetic
    // does. Empty input gives the starting value.
    for (std::uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ull;
    // Sixteen hex digits, padded with zeros, and the terminating null.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::vector<std::string> SuiteFiles() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(kSuite))
        if (entry.path().extension() == ".png") names.push_back(entry.path().filename().string());
    // Directory iteration has no specified order; without the sort the table could differ between
    // machines.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PngSuite, EveryFileDecodesAsLibpngSaysOrIsRefused) {
    if (!std::filesystem::is_directory(kSuite)) GTEST_SKIP() << "no PngSuite at " << kSuite;
    const std::vector<std::string> names = SuiteFiles();
    // An incomplete suite stops here, before a shortened table could be written.
    ASSERT_GE(names.size(), 170u);

    std::ostringstream table;
    table << "file,width,height,format,pixels\n";
    std::map<std::string, std::string> hashes;
    for (const std::string& name : names) {
        const std::string path = (kSuite / name).string();
        ::testing::internal::CaptureStderr();
        PixmapRef pixmap = testing::ReadPngFile(path);
        // Ends the capture before any branch or early return, as gtest allows one stderr capture
        // at a time. The text is shown if a valid file fails to load.
        const std::string errors = ::testing::internal::GetCapturedStderr();
        // Refused files leave the loop before ReadRaw and add no hash, so they take no part in the
        // twin check.
        if (name[0] == 'x') {
            EXPECT_FALSE(pixmap) << name;
            table << name << ",-,-,-,refused\n";
            continue;
        }
        // Must be an ASSERT, since the pixmap is dereferenced below.
        ASSERT_TRUE(pixmap) << name << ": " << errors;
        RawImage raw;
        ASSERT_TRUE(ReadRaw(path, raw)) << name;
        const auto [format, pixels] = Expected(raw);
        EXPECT_EQ(pixmap->width, static_cast<std::int32_t>(raw.width)) << name;
        EXPECT_EQ(pixmap->height, static_cast<std::int32_t>(raw.height)) << name;
        EXPECT_EQ(pixmap->format, format) << name;
        const Bytes got = PixelBytes(*pixmap);
        // Compared with == inside EXPECT_TRUE so that a mismatch does not print whole images.
        EXPECT_TRUE(got == pixels) << name << ": pixels differ from the independent decode";
        // Taken from the reader's pixels, not the expected ones, so the table records what the
        // reader gave.
        hashes[name] = Fnv1a(got);
        table << name << ',' << pixmap->width << ',' << pixmap->height << ',' << pixmap->format << ','
              << hashes[name] << '\n';
    }

    // Interlaced files (basi..., s01i...) equal their non-interlaced twins.
    int twins = 0;
    for (const auto& [name, hash] : hashes) {
        // The fourth character marks interlacing: basi0g01.png is paired with basn0g01.png, and
        // s01i3p01.png with s01n3p01.png.
        if (name.size() < 4 || name[3] != 'i') continue;
        std::string twin = name;
        twin[3] = 'n';
        // Besides passing over files without a twin, this keeps hashes[twin] from inserting into
        // the map while it is being walked.
        if (!hashes.count(twin)) continue;
        EXPECT_EQ(hash, hashes[twin]) << name;
        ++twins;
    }
    // Without a minimum, a suite with other names would pass having compared nothing.
    EXPECT_GE(twins, 25);

    // Failed EXPECTs above do not prevent the rewrite, though they still fail the test; a failed
    // ASSERT returns before it. GTEST_SKIP returns too, so the new table is not compared with
    // itself.
    if (std::getenv("PNGBLEED_UPDATE_TABLES")) {
        std::ofstream(kTable) << table.str();
        GTEST_SKIP() << "rewrote " << kTable;
    }
    std::ifstream stored(kTable);
    ASSERT_TRUE(stored) << "missing " << kTable << "; run with PNGBLEED_UPDATE_TABLES=1";
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string expected((std::istreambuf_iterator<char>(stored)), std::istreambuf_iterator<char>());
    EXPECT_EQ(table.str(), expected) << "outcomes differ from " << kTable;
}

// The samples a raster of the file's own depth holds: those stored, and an
// alpha sample after them where the file has a tRNS key (grey below 8 bits
// then widened to 8).
std::vector<unsigned> OwnDepthSamples(const RawImage& raw) {
    // Not meant for palette files: their type would fall through to 4 channels. The caller leaves
    // them out.
    const int d = raw.bitDepth;
    const int channels = raw.colourType == PNG_COLOR_TYPE_GRAY ? 1
                         : raw.colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                         : raw.colourType == PNG_COLOR_TYPE_RGB ? 3
                                                                : 4;
    // The opaque value for an added alpha sample. It is 255 below 8 bits as well, because keyed
    // samples are widened to 8.
    const unsigned full = d == 16 ? 65535 : 255;
    std::vector<unsigned> samples;
    for (const Bytes& row : raw.rows) {
        for (std::size_t x = 0; x < raw.width; ++x) {
            // Starts false without a key, and then stays false; with one, a single channel that
            // differs clears it.
            bool isKey = raw.hasKey;
            for (int c = 0; c < channels; ++c) {
                const unsigned v = RawSample(row, x * channels + c, d);
                const std::uint16_t key = channels == 1 ? raw.key.gray : c == 0 ? raw.key.red : c == 1 ? raw.key.green
                                                                                                         : raw.key.blue;
                isKey = isKey && v == key;
                // The key was compared with v before widening. With a 4-bit key of 7, a sample of
                // 7 is stored as 119 and followed by alpha 0; in a file without a key it stays 7.
                samples.push_back(raw.hasKey && d < 8 ? To8(v, d) : v);
            }
            if (raw.hasKey) samples.push_back(isKey ? 0 : full);
        }
    }
    return samples;
}

// Asked to keep the sample depth, the reader gives every 16-bit or grey file
// as a raster of the file's own samples and every other as the pixmap it
// always gives; a raster written back holds the same pixels at the same depth.
TEST(PngSuite, SixteenBitAndGreyFilesKeepTheirSamples) {
    if (!std::filesystem::is_directory(kSuite)) GTEST_SKIP() << "no PngSuite at " << kSuite;
    int rasters = 0;
    for (const std::string& name : SuiteFiles()) {
        if (name[0] == 'x') continue;
        SCOPED_TRACE(name);
        const std::string path = (kSuite / name).string();
        RawImage raw;
        ASSERT_TRUE(ReadRaw(path, raw));
        LoadResult pixels;
        DecodePngPixels(path, LoadOptions{.keepSampleDepth = true}, pixels);
        // The colour bit is clear for grey with or without alpha, so these count at any depth,
        // while RGB counts only at 16 bits.
        const bool ownDepth = raw.colourType != PNG_COLOR_TYPE_PALETTE &&
                              (raw.bitDepth == 16 || (raw.colourType & PNG_COLOR_MASK_COLOR) == 0);
        // Stops on a mismatch, because the code below dereferences whichever result is expected.
        ASSERT_EQ(pixels.samples != nullptr, ownDepth);
        if (!ownDepth) {
            ASSERT_TRUE(pixels.pixmap);
            EXPECT_EQ(PixelBytes(*pixels.pixmap), PixelBytes(*testing::ReadPngFile(path)));
            continue;
        }
        ++rasters;
        const SampleRaster& raster = *pixels.samples;
        const std::vector<unsigned> expected = OwnDepthSamples(raw);
        EXPECT_EQ(raster.Channels() * raster.Width() * raster.Height(), expected.size());
        // Keyed grey below 8 bits is the one case where the raster's depth differs from the
        // file's, since an alpha of 255 would not fit.
        EXPECT_EQ(raster.BitDepth(), raw.hasKey && raw.bitDepth < 8 ? 8 : raw.bitDepth);
        // Gathered as plain numbers, one per sample, so that 8-bit and 16-bit rows compare with
        // the same expected list.
        std::vector<unsigned> got;
        for (std::uint32_t y = 0; y < raster.Height(); ++y)
            for (std::size_t i = 0; i < raster.RowBytes() / raster.SampleBytes(); ++i)
                got.push_back(raster.BitDepth() == 16 ? reinterpret_cast<const std::uint16_t*>(raster.Row(y))[i]
                                                      : raster.Row(y)[i]);
        EXPECT_TRUE(got == expected) << "samples differ from the independent decode";

        auto saved = std::make_shared<TMemoryStream>();
        ASSERT_TRUE(SavePng(raster, StreamRef(saved), PngSaveOptions{}).saved);
        const testing::RawPng written = testing::DecodeRawPng(saved->Bytes());
        // Checked against the raster, not the source file, whose depth may be lower when it has a
        // key.
        EXPECT_EQ(written.bitDepth, raster.BitDepth());
        EXPECT_TRUE(testing::SamplesOf(written).image ==
                    testing::SamplesOf(testing::DecodeRawPng(testing::ReadFileBytes(path))).image);
    }
    // Guards against the loop passing because few or no files took the raster path.
    EXPECT_GE(rasters, 60);
}

}  // namespace
}  // namespace pngbleed
