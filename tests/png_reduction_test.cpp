#include "image/codecs/png_reduction.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "image/codecs/png_reader.h"
#include "image/codecs/png_writer.h"
#include "image/memory_stream.h"
#include "tests/support/png_files.h"

namespace pngbleed {
namespace {

using Bytes = std::vector<std::uint8_t>;

// 40 x 30 pixels of a format, each from a function of its position (ARGB).
PixmapRef Painted(std::int32_t format, const std::function<ArgbPixel(int x, int y)>& paint) {
    PixmapRef pixmap = Create(40, 30, format, 4);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) pixmap->WritePixel(x, y, paint(x, y));
    return pixmap;
}

ArgbPixel Grey(unsigned v, unsigned alpha = 255) { return alpha << 24 | v * 0x010101u; }

PngColourChunks WithProfile(const char* space) {
    PngColourChunks colour;
    Bytes profile(132, 0);
    std::copy(space, space + 4, profile.begin() + 16);
    colour.iccProfile = PngColourChunks::IccProfile{"p", profile};
    return colour;
}

TEST(PngReduction, WritesTheSmallestLayoutThatHoldsThePixels) {
    const PngColourChunks rgbProfile = WithProfile("RGB "), greyProfile = WithProfile("GRAY");
    struct Case {
        const char* name;
        PixmapRef pixmap;
        const PngColourChunks* colour;
        PngColourType colourType;
        int bitDepth;
        std::size_t paletteSize, paletteAlpha;
    };
    const Case cases[] = {
        {"black and white", Painted(FORMAT_RGBA8888, [](int x, int y) { return Grey((x + y) % 2 * 255); }), nullptr,
         kPngGrey, 1, 0, 0},
        {"four greys", Painted(FORMAT_RGB888, [](int x, int) { return Grey(x % 4 * 85); }), nullptr, kPngGrey, 2, 0, 0},
        {"sixteen greys", Painted(FORMAT_I8, [](int x, int) { return Grey(x % 16 * 17); }), nullptr, kPngGrey, 4, 0,
         0},
        {"any grey", Painted(FORMAT_RGBA8888, [](int x, int y) { return Grey(x * 5 + y); }), nullptr, kPngGrey, 8, 0,
         0},
        {"a grey profile stays grey", Painted(FORMAT_RGBA8888, [](int x, int y) { return Grey(x * 5 + y); }),
         &greyProfile, kPngGrey, 8, 0, 0},
        {"three colours, one transparent",
         Painted(FORMAT_RGBA8888, [](int x, int) { return x % 3 == 0 ? 0x00102030u : x % 3 == 1 ? 0xFFFF0000u : 0xFF00FF00u; }),
         nullptr, kPngPalette, 2, 3, 1},
        {"greys in an RGB profile stay in colour", Painted(FORMAT_RGBA8888, [](int x, int) { return Grey(x % 4 * 85); }),
         &rgbProfile, kPngPalette, 2, 4, 0},
        {"256 colours", Painted(FORMAT_BGRA8888, [](int x, int y) { return 0x80000000u | ((x + 40 * y) % 256) << 8; }),
         nullptr, kPngPalette, 8, 256, 256},
        {"17 colours", Painted(FORMAT_RGBA8888, [](int x, int) { return 0xFF000000u | (x % 17) << 16; }), nullptr,
         kPngPalette, 8, 17, 0},
        {"translucent greys", Painted(FORMAT_RGBA8888, [](int x, int y) { return Grey(x * 5 + y, y * 8); }), nullptr,
         kPngGreyAlpha, 8, 0, 0},
        {"opaque colours", Painted(FORMAT_BGR888, [](int x, int y) { return 0xFF000000u | x << 16 | y << 3; }), nullptr,
         kPngRgb, 8, 0, 0},
        {"translucent colours", Painted(FORMAT_RGBA8888, [](int x, int y) { return ArgbPixel(y * 8) << 24 | x << 16 | 7; }),
         nullptr, kPngRgba, 8, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<PngRows> rows = ReducedPngRows(*c.pixmap, c.colour);
        EXPECT_EQ(rows->Layout().colourType, c.colourType);
        EXPECT_EQ(rows->Layout().bitDepth, c.bitDepth);
        PngSaveOptions options;
        options.compression = PngCompression::Smallest;
        options.colour = c.colour;
        auto stream = std::make_shared<TMemoryStream>();
        ASSERT_TRUE(WritePng(*rows, StreamRef(stream), options).saved);
        const testing::RawPng raw = testing::DecodeRawPng(stream->Bytes());
        ASSERT_TRUE(raw.ok);
        EXPECT_EQ(raw.colourType, c.colourType);
        EXPECT_EQ(raw.bitDepth, c.bitDepth);
        EXPECT_EQ(raw.palette.size(), c.paletteSize);
        EXPECT_EQ(raw.paletteAlpha.size(), c.paletteAlpha);

        // Exactly the pixels given.
        stream->Seek(0);
        const PixmapRef back = DecodePngStream(StreamRef(stream));
        ASSERT_TRUE(back);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) ASSERT_EQ(back->ReadPixel(x, y), c.pixmap->ReadPixel(x, y)) << x << ", " << y;
    }
}

// A palette's own chunks cost more than they save on a small image with
// many colours: the smallest file is then the RGBA one.
TEST(PngReduction, APaletteIsWrittenOnlyWhereItMakesTheFileSmaller) {
    const auto save = [](const TPixmap& pixmap, PngCompression compression) {
        PngSaveOptions options;
        options.compression = compression;
        auto stream = std::make_shared<TMemoryStream>();
        EXPECT_TRUE(SavePng(pixmap, StreamRef(stream), options).saved);
        return stream->Bytes();
    };
    const PixmapRef small = Painted(FORMAT_RGBA8888, [](int x, int y) { return 0x80000000u | ((x + 40 * y) % 256) << 8; });
    EXPECT_EQ(testing::DecodeRawPng(save(*small, PngCompression::Smallest)).colourType, kPngRgba);
    PixmapRef large = Create(512, 512, FORMAT_RGBA8888, 4);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) large->WritePixel(x, y, 0xFF000000u | ((x * 7 + y * 3) / 5 % 200) * 0x10307u);
    const Bytes smallest = save(*large, PngCompression::Smallest);
    EXPECT_EQ(testing::DecodeRawPng(smallest).colourType, kPngPalette);
    EXPECT_LT(smallest.size(), save(*large, PngCompression::Default).size());
}

}  // namespace
}  // namespace pngbleed
