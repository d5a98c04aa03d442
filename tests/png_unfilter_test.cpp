#include "image/codecs/png/png_unfilter.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "image/codecs/png/png_row_filter.h"

namespace pngbleed {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The row filter of the writer, which writes what libpng writes, is the
// reference: each path must give back the rows it filtered.
constexpr PngFilterSet kFilterFlags[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG,
                                         PNG_FILTER_PAETH};
constexpr unsigned kPixelSizes[] = {1, 2, 3, 4, 6, 8};

// Lengths around the vector widths (16 and 32 bytes, and the 12-byte steps
// of 3- and 6-byte pixels), one byte, one pixel, and a long row.
std::vector<std::size_t> RowLengths(unsigned bpp) {
    return {1, bpp, 2 * bpp + 1, 15, 16, 17, 27, 28, 31, 32, 33, 4099};
}

// Random rows, or rows of few values, where Paeth's ties are common.
Bytes RandomRow(std::mt19937& random, std::size_t length, bool fewValues) {
    Bytes row(length);
    for (auto& byte : row) byte = static_cast<std::uint8_t>(fewValues ? random() % 3 * 127 : random());
    return row;
}

// The filter type byte and the filtered bytes of row under one filter.
Bytes Filtered(const Bytes& row, const Bytes& above, unsigned bpp, PngFilterSet flag) {
    Bytes out(row.size() + 1);
    FilterPngRow(row.data(), above.data(), row.size(), bpp, flag, out.data());
    return out;
}

// libpng's side: an image written by libpng with one filter, and its IDAT
// data inflated, the rows as a decoder meets them.
struct LibpngImage {
    int colourType;
    int bitDepth;
    unsigned bpp;
};

void AppendToBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* file = static_cast<Bytes*>(png_get_io_ptr(png));
    file->insert(file->end(), data, data + length);
}

// The PNG file libpng writes of rows (height rows of rowBytes), or nothing.
Bytes WriteWithLibpng(const LibpngImage& kind, std::uint32_t width, const Bytes& pixels, std::size_t rowBytes,
                      int filterFlag) {
    Bytes file;
    const std::size_t height = pixels.size() / rowBytes;
    std::vector<png_const_bytep> rows(height);
    for (std::size_t y = 0; y < height; ++y) rows[y] = pixels.data() + y * rowBytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        file.clear();
        return file;
    }
    png_set_write_fn(png, &file, AppendToBytes, nullptr);
    png_set_IHDR(png, info, width, static_cast<png_uint_32>(height), kind.bitDepth, kind.colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, filterFlag);
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return file;
}

// The IDAT data of a PNG file inflated: a filter type byte and rowBytes bytes a row.
Bytes InflatedImageData(const Bytes& file, std::size_t size) {
    Bytes idat;
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const std::uint32_t length = std::uint32_t{file[at]} << 24 | std::uint32_t{file[at + 1]} << 16 |
                                     std::uint32_t{file[at + 2]} << 8 | file[at + 3];
        if (std::memcmp(&file[at + 4], "IDAT", 4) == 0)
            idat.insert(idat.end(), file.begin() + at + 8, file.begin() + at + 8 + length);
        at += 12 + std::size_t{length};
    }
    Bytes data(size);
    uLongf inflated = data.size();
    if (uncompress(data.data(), &inflated, idat.data(), idat.size()) != Z_OK || inflated != size) return {};
    return data;
}

const char* PathName(UnfilterPath path) {
    switch (path) {
        case UnfilterPath::Scalar: return "Scalar";
        case UnfilterPath::Sse2: return "Sse2";
        case UnfilterPath::Avx2: return "Avx2";
    }
    return "?";
}

class UnfilterPathTest : public testing::TestWithParam<UnfilterPath> {
  protected:
    void SetUp() override {
        if (!CpuHasUnfilterPath(GetParam())) GTEST_SKIP() << "this CPU or build has no " << PathName(GetParam()) << " path";
    }

    // Unfilters every combination of filter, pixel size, length, first row
    // or not, and kind of content through place(filtered row, length) ->
    // where the output goes, and checks it against the original row.
    template <typename Place>
    void CheckEveryRow(Place place) {
        std::mt19937 random(30);
        for (const unsigned bpp : kPixelSizes)
            for (const std::size_t length : RowLengths(bpp))
                for (const PngFilterSet flag : kFilterFlags)
                    for (const bool firstRow : {true, false})
                        for (const bool fewValues : {false, true}) {
                            const Bytes above = firstRow ? Bytes(length, 0) : RandomRow(random, length, fewValues);
                            const Bytes row = RandomRow(random, length, fewValues);
                            const Bytes filtered = Filtered(row, above, bpp, flag);
                            // The filtered bytes sit at the end of a buffer with room before them.
                            Bytes buffer(2 * length + 1);
                            std::uint8_t* source = buffer.data() + length + 1;
                            std::memcpy(source, filtered.data() + 1, length);
                            std::uint8_t* out = place(source, length);
                            ASSERT_TRUE(UnfilterRowWith(GetParam(), filtered[0], source, out,
                                                        firstRow ? nullptr : above.data(), length, bpp));
                            ASSERT_EQ(Bytes(out, out + length), row)
                                << "filter " << int{filtered[0]} << ", " << bpp << " bytes a pixel, " << length
                                << " bytes, " << (firstRow ? "first row" : "row below another")
                                << (fewValues ? ", few values" : "");
                        }
    }
};

TEST_P(UnfilterPathTest, GivesBackTheRowsTheWriterFiltered) {
    Bytes separate;
    CheckEveryRow([&](std::uint8_t*, std::size_t length) {
        separate.assign(length, 0xEE);
        return separate.data();
    });
}

// The decoder moves rows down in place: output over the filtered bytes, one
// byte below them, and one row length below them.
TEST_P(UnfilterPathTest, UnfiltersInPlaceAndDownwards) {
    using Distance = std::size_t (*)(std::size_t rowBytes);
    const std::pair<const char*, Distance> placements[] = {
        {"in place", [](std::size_t) { return std::size_t{0}; }},
        {"one byte below", [](std::size_t) { return std::size_t{1}; }},
        {"one row below", [](std::size_t rowBytes) { return rowBytes; }},
    };
    for (const auto& placement : placements) {
        SCOPED_TRACE(placement.first);
        const Distance distance = placement.second;
        CheckEveryRow([&](std::uint8_t* source, std::size_t length) { return source - distance(length); });
    }
}

// libpng as the reference: whole images libpng wrote with each filter, of
// every pixel size, unfiltered row after row in place, as the decoder does.
TEST_P(UnfilterPathTest, DecodesWhatLibpngFiltered) {
    const LibpngImage kinds[] = {{PNG_COLOR_TYPE_GRAY, 8, 1}, {PNG_COLOR_TYPE_GRAY_ALPHA, 8, 2},
                                 {PNG_COLOR_TYPE_RGB, 8, 3},  {PNG_COLOR_TYPE_RGB_ALPHA, 8, 4},
                                 {PNG_COLOR_TYPE_RGB, 16, 6}, {PNG_COLOR_TYPE_RGB_ALPHA, 16, 8}};
    constexpr std::uint32_t kWidth = 37, kHeight = 6;
    std::mt19937 random(7);
    for (const LibpngImage& kind : kinds)
        for (const PngFilterSet flag : kFilterFlags) {
            const std::size_t rowBytes = kWidth * kind.bpp;
            Bytes pixels;
            for (std::uint32_t y = 0; y < kHeight; ++y) {
                const Bytes row = RandomRow(random, rowBytes, y % 2 == 1);
                pixels.insert(pixels.end(), row.begin(), row.end());
            }
            const Bytes file = WriteWithLibpng(kind, kWidth, pixels, rowBytes, static_cast<int>(flag));
            Bytes data = InflatedImageData(file, (rowBytes + 1) * kHeight);
            ASSERT_FALSE(data.empty());
            // Each row moves down by one byte more, over its filter type byte.
            const std::uint8_t* previous = nullptr;
            for (std::uint32_t y = 0; y < kHeight; ++y) {
                std::uint8_t* out = data.data() + y * rowBytes;
                const std::uint8_t* filtered = out + y + 1;
                const std::uint8_t type = filtered[-1];
                ASSERT_TRUE(UnfilterRowWith(GetParam(), type, filtered, out, previous, rowBytes, kind.bpp));
                previous = out;
            }
            data.resize(rowBytes * kHeight);
            EXPECT_EQ(data, pixels) << kind.bpp << " bytes a pixel, filter flag " << flag;
        }
}

TEST_P(UnfilterPathTest, RefusesFilterTypesAboveFour) {
    const Bytes filtered(64, 1), previous(64, 2);
    Bytes out(64);
    for (const std::uint8_t type : {5, 6, 255})
        for (const std::uint8_t* above : {previous.data(), static_cast<const std::uint8_t*>(nullptr)})
            EXPECT_FALSE(UnfilterRowWith(GetParam(), type, filtered.data(), out.data(), above, 64, 4))
                << "filter type " << int{type};
}

INSTANTIATE_TEST_SUITE_P(EveryPath, UnfilterPathTest,
                         testing::Values(UnfilterPath::Scalar, UnfilterPath::Sse2, UnfilterPath::Avx2),
                         [](const testing::TestParamInfo<UnfilterPath>& info) { return PathName(info.param); });

TEST(UnfilterChoice, TheCpuChoosesItsFastestPathUnlessATestForcesOne) {
    const UnfilterPath fastest = CpuHasUnfilterPath(UnfilterPath::Avx2)   ? UnfilterPath::Avx2
                                 : CpuHasUnfilterPath(UnfilterPath::Sse2) ? UnfilterPath::Sse2
                                                                          : UnfilterPath::Scalar;
    EXPECT_TRUE(CpuHasUnfilterPath(UnfilterPath::Scalar));
    EXPECT_EQ(ChosenUnfilterPath(), fastest);
    for (const UnfilterPath path : {UnfilterPath::Scalar, UnfilterPath::Sse2, UnfilterPath::Avx2}) {
        if (!CpuHasUnfilterPath(path)) continue;
        ForceUnfilterPath(path);
        EXPECT_EQ(ChosenUnfilterPath(), path) << PathName(path);
        // UnfilterRow runs on it: Sub of 1s gives 1, 2, 3, ...
        const Bytes filtered(40, 1);
        Bytes out(40);
        ASSERT_TRUE(UnfilterRow(1, filtered.data(), out.data(), nullptr, 40, 1));
        EXPECT_EQ(out[39], 40);
    }
    ForceUnfilterPath(std::nullopt);
    EXPECT_EQ(ChosenUnfilterPath(), fastest);
}

}  // namespace
}  // namespace pngbleed
