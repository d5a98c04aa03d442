/*
 * Checks that saving picks a small PNG layout without changing a pixel. Pixmaps and sample rasters
 * are painted from functions of position, so that their number of colours, greys and alpha values
 * is known. They are written to a memory stream, and the raw file is inspected for colour type,
 * depth and palette before its pixels are compared with the source. The first test calls
 * ReducedPngRows and WritePng itself; the others go through SavePng, and two of them compare whole
 * file sizes between Smallest and Default.
 */
#include "image/codecs/png/png_reduction.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "image/codecs/png/png_reader.h"
#include "image/codecs/png/png_writer.h"
#include "image/memory_stream.h"
#include "tests/support/png_files.h"

namespace pngbleed {
namespace {

using Bytes = std::vector<std::uint8_t>;

// 40 x 30 pixels of a format, each from a function of its position (ARGB).
PixmapRef Painted(std::int32_t format, const std::function<ArgbPixel(int x, int y)>& paint) {
    // The 1200 pixels leave room for more colours than the 256 a palette can hold, which the cases
    // without a palette rely on.
    PixmapRef pixmap = Create(40, 30, format, 4);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) pixmap->WritePixel(x, y, paint(x, y));
    return pixmap;
}

// The multiplication copies v into red, green and blue: Grey(85) is 0xFF555555. Both arguments
// must stay within 255, or they spill into the neighbouring channel.
ArgbPixel Grey(unsigned v, unsigned alpha = 255) { return alpha << 24 | v * 0x010101u; }

Bytes SaveToMemory(const TPixmap& pixmap, PngCompression compression) {
    PngSaveOptions options;
    options.compression = compression;
    auto stream = std::make_shared<TMemoryStream>();
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so works only in
    // functions that return void.
    EXPECT_TRUE(SavePng(pixmap, StreamRef(stream), options).saved);
    return stream->Bytes();
}

PngColourChunks WithProfile(const char* space) {
    PngColourChunks colour;
    // An ICC profile has a 128-byte header followed by a four-byte tag count, here 0. The header
    // names the colour space in the four bytes from offset 16, which is why "RGB " carries a
    // trailing space. The argument must have at least four characters.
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
        // Entries expected in PLTE and tRNS. tRNS may be shorter than the palette, as entries
        // without an alpha are opaque: with three colours of which one is transparent, one alpha
        // value is enough if that colour comes first.
        std::size_t paletteSize, paletteAlpha;
    };
    // The counts decide the layout: 3 or 4 colours fit 2 bits, 17 are one too many for 4 bits and
    // take 8. The opaque colours case has 40 x 30 different values, too many for a palette. Greys
    // go to a palette rather than a grey type when an RGB profile is attached, since a grey file
    // would not match the profile.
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
        // Writes the reduced rows directly, so the layout under test is the one in the file.
        // SavePng may prefer another: the 256 colours on 40 x 30 pixels stay a palette here, but
        // become RGBA when saved through it in a later test.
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
        // ReadPixel gives ARGB for any format, so the decoded pixmap may have another format than
        // the source. The colour beneath a fully transparent pixel counts too: 0x00102030 must not
        // come back as 0.
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) ASSERT_EQ(back->ReadPixel(x, y), c.pixmap->ReadPixel(x, y)) << x << ", " << y;
    }
}

// 40 x 30 pixels of a raster, each sample from a function of its position
// and channel.
SampleRasterRef PaintedRaster(int channels, int depth, const std::function<unsigned(int x, int y, int c)>& paint) {
    SampleRasterRef raster = SampleRaster::Create(40, 30, channels, depth);
    for (std::uint32_t y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            for (int c = 0; c < channels; ++c) {
                // Samples lie interleaved, one array element each, also below 8 bits: a 2-bit
                // raster uses a whole byte per sample and is not packed. Only 16-bit rows are
                // addressed as two-byte elements.
                const std::size_t i = static_cast<std::size_t>(x * channels + c);
                const unsigned v = paint(x, static_cast<int>(y), c);
                if (depth == 16)
                    reinterpret_cast<std::uint16_t*>(raster->Row(y))[i] = static_cast<std::uint16_t>(v);
                else
                    raster->Row(y)[i] = static_cast<std::uint8_t>(v);
            }
    return raster;
}

// Pixels as R, G, B, A samples of 16 bits: 8-bit ones widened (× 257), grey
// below 8 bits widened to 8 first as a decoder does.
testing::SampleImage At16(const testing::DepthSamples& samples) {
    testing::SampleImage image = samples.image;
    // Multiplying by 257 repeats the byte, 0x12 becoming 0x1212, so 0 and 255 land exactly on 0
    // and 65535. Samples of 16 bits pass unchanged.
    if (samples.depth == 8)
        for (testing::Samples& p : image.pixels) p = {p.red * 257, p.green * 257, p.blue * 257, p.alpha * 257};
    return image;
}

testing::SampleImage RasterAt16(const SampleRaster& raster) {
    testing::SampleImage image{static_cast<std::int32_t>(raster.Width()), static_cast<std::int32_t>(raster.Height()), {}};
    const int channels = raster.Channels(), depth = raster.BitDepth();
    for (std::uint32_t y = 0; y < raster.Height(); ++y)
        for (std::uint32_t x = 0; x < raster.Width(); ++x) {
            unsigned s[4];
            for (int c = 0; c < channels; ++c) {
                const std::size_t i = x * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c);
                const unsigned v = depth == 16 ? reinterpret_cast<const std::uint16_t*>(raster.Row(y))[i] : raster.Row(y)[i];
                // Goes to 8 bits first and then to 16. The factor is 255, 85 or 17 for 1, 2 or 4
                // bits and divides evenly: a 2-bit sample of 1 becomes 85 and then 21845.
                s[c] = depth == 16 ? v : (depth == 8 ? v : v * (255u / ((1u << depth) - 1))) * 257;
            }
            // One or two channels are grey, which is copied to green and blue. An even channel
            // count means that the last channel is alpha; otherwise the pixel is opaque at 65535.
            const bool colour = channels >= 3;
            image.pixels.push_back({s[0], colour ? s[1] : s[0], colour ? s[2] : s[0],
                                    channels % 2 == 0 ? s[channels - 1] : 65535u});
        }
    return image;
}

// A raster at its file's depth goes to 8 bits only where 8 bits hold every
// sample, and otherwise sheds only what it does not need.
TEST(PngReduction, ARasterLosesNoBit) {
    const PngColourChunks rgbProfile = WithProfile("RGB ");
    // Builds a 16-bit sample with two equal bytes, the one kind that 8 bits can hold without loss.
    const auto wide = [](unsigned v8) { return v8 * 257; };
    struct Case {
        const char* name;
        SampleRasterRef raster;
        const PngColourChunks* colour;
        PngColourType colourType;
        int bitDepth;
    };
    // Values such as x * 1000 + y have unequal bytes in most places and keep the file at 16 bits.
    // Palette entries have 8 bits per channel, so the 16-bit greys under an RGB profile become RGB
    // and not a palette. Alpha is dropped only where it is 65535 throughout, and the 4-bit values
    // 0 and 15 fit one bit because they are the ends of the range.
    const Case cases[] = {
        {"16-bit greys widened from 8 bits", PaintedRaster(1, 16, [&](int x, int y, int) { return wide(x * 5 + y); }),
         nullptr, kPngGrey, 8},
        {"16-bit black and white", PaintedRaster(1, 16, [](int x, int y, int) { return (x + y) % 2 * 65535u; }),
         nullptr, kPngGrey, 1},
        {"16-bit greys", PaintedRaster(1, 16, [](int x, int y, int) { return x * 1000u + y; }), nullptr, kPngGrey, 16},
        {"16-bit opaque greys with alpha",
         PaintedRaster(2, 16, [](int x, int y, int c) { return c ? 65535u : x * 1000u + y; }), nullptr, kPngGrey, 16},
        {"16-bit translucent greys",
         PaintedRaster(2, 16, [](int x, int y, int c) { return c ? y * 2000u : x * 1000u + y; }), nullptr,
         kPngGreyAlpha, 16},
        {"16-bit RGB of greys", PaintedRaster(3, 16, [](int x, int y, int) { return x * 1000u + y; }), nullptr,
         kPngGrey, 16},
        {"16-bit RGB of greys in an RGB profile",
         PaintedRaster(3, 16, [](int x, int y, int) { return x * 1000u + y; }), &rgbProfile, kPngRgb, 16},
        {"16-bit opaque colours",
         PaintedRaster(4, 16, [](int x, int y, int c) { return c == 3 ? 65535u : x * 1000u + y * 7u * c; }), nullptr,
         kPngRgb, 16},
        {"16-bit translucent grey RGBA",
         PaintedRaster(4, 16, [](int x, int y, int c) { return c == 3 ? y * 2000u : x * 1000u + y; }), nullptr,
         kPngGreyAlpha, 16},
        {"16-bit translucent colours",
         PaintedRaster(4, 16, [](int x, int y, int c) { return c == 3 ? y * 2000u : x * 1000u + y * 7u * c; }),
         nullptr, kPngRgba, 16},
        {"16-bit widened colours, three of them, one transparent",
         PaintedRaster(4, 16, [&](int x, int, int c) { return x % 3 == 0 ? 0u : wide(c == 3 ? 255 : x % 3 * 40 + c); }),
         nullptr, kPngPalette, 2},
        {"16-bit widened translucent colours",
         PaintedRaster(4, 16, [&](int x, int y, int c) { return wide(c == 3 ? y * 8 : x * 6 + c); }), nullptr, kPngRgba,
         8},
        {"4-bit grey of two values", PaintedRaster(1, 4, [](int x, int, int) { return x % 2 * 15u; }), nullptr,
         kPngGrey, 1},
        {"2-bit grey", PaintedRaster(1, 2, [](int x, int, int) { return x % 4u; }), nullptr, kPngGrey, 2},
        {"8-bit opaque grey with alpha",
         PaintedRaster(2, 8, [](int x, int y, int c) { return c ? 255u : x * 5u + y; }), nullptr, kPngGrey, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.raster);
        PngSaveOptions options;
        options.compression = PngCompression::Smallest;
        options.colour = c.colour;
        auto stream = std::make_shared<TMemoryStream>();
        ASSERT_TRUE(SavePng(*c.raster, StreamRef(stream), options).saved);
        const testing::RawPng raw = testing::DecodeRawPng(stream->Bytes());
        ASSERT_TRUE(raw.ok);
        EXPECT_EQ(raw.colourType, c.colourType);
        EXPECT_EQ(raw.bitDepth, c.bitDepth);
        // Both sides are brought to 16-bit RGBA first, so a raster and a file of different depth
        // and channel count can be compared. A sample rounded on the way to 8 bits would show up
        // here.
        EXPECT_TRUE(At16(testing::SamplesOf(raw)) == RasterAt16(*c.raster)) << "pixels differ";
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
    // With 256 translucent colours, PLTE takes 768 bytes and tRNS 256, together 1048 with the 12
    // bytes each chunk adds. That is a lot beside 1200 pixels whose regular pattern compresses
    // well.
    const PixmapRef small = Painted(FORMAT_RGBA8888, [](int x, int y) { return 0x80000000u | ((x + 40 * y) % 256) << 8; });
    EXPECT_EQ(testing::DecodeRawPng(save(*small, PngCompression::Smallest)).colourType, kPngRgba);
    PixmapRef large = Create(512, 512, FORMAT_RGBA8888, 4);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) large->WritePixel(x, y, 0xFF000000u | ((x * 7 + y * 3) / 5 % 200) * 0x10307u);
    const Bytes smallest = save(*large, PngCompression::Smallest);
    EXPECT_EQ(testing::DecodeRawPng(smallest).colourType, kPngPalette);
    EXPECT_LT(smallest.size(), save(*large, PngCompression::Default).size());
}

// A palette and its tRNS can cost more than they save on a tiny image, and
// libdeflate's densest level is not always denser than Default's: Smallest
// keeps whichever whole file is smaller.
TEST(PngReduction, SmallestNeverWritesMoreThanDefault) {
    const auto sized = [](std::int32_t width, std::int32_t height, const std::function<ArgbPixel(int, int)>& paint) {
        PixmapRef pixmap = Create(width, height, FORMAT_RGBA8888, 4);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) pixmap->WritePixel(x, y, paint(x, y));
        return pixmap;
    };
    // A yellow disc on transparency with a half-transparent stroke: three
    // colours, a 2-bit palette whose chunks outweigh what it saves.
    const auto coin = [](int x, int y) -> ArgbPixel {
        // The stroke is tested before the disc because its pixels lie within the disc too: at x =
        // 6 the distance squared is exactly 36. In the other order it would be opaque and one
        // colour would be missing.
        if (y == 12 && x >= 6 && x <= 9) return 0x64FADC00u;
        return (x - 12) * (x - 12) + (y - 12) * (y - 12) <= 36 ? 0xFFFADC00u : 0u;
    };
    const struct {
        const char* name;
        PixmapRef pixmap;
    } cases[] = {
        {"24 x 24 disc and stroke", sized(24, 24, coin)},
        {"1 x 1 opaque", sized(1, 1, [](int, int) { return 0xFF102030u; })},
        {"16 x 16 one colour", sized(16, 16, [](int, int) { return 0xFF3366CCu; })},
        {"16 x 16 transparent", sized(16, 16, [](int, int) { return 0u; })},
        {"8 x 8 two-colour checker", sized(8, 8, [](int x, int y) { return (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u; })},
        {"32 x 32 four flat bands", sized(32, 32, [](int, int y) { return 0xFF000000u | (y / 8) * 0x402010u; })},
        {"40 x 30 grey ramp", Painted(FORMAT_RGBA8888, [](int x, int) { return Grey(x * 6); })},
        {"64 x 64 icon, 5 colours", sized(64, 64, [](int x, int y) -> ArgbPixel {
             // The sum of the two distances gives diamonds around the centre. Outside them, cells
             // of 4 x 4 pixels alternate between transparent and dark, which makes five values
             // with the three of the diamonds.
             const int d = std::abs(x - 32) + std::abs(y - 32);
             return d < 10 ? 0xFFE04040u : d < 20 ? 0xFF40E040u : d < 28 ? 0x804040E0u : (x / 4 + y / 4) % 2 ? 0u : 0xFF202020u;
         })},
    };
    std::size_t defaultSmaller = 0;
    for (const auto& c : cases) {
        const Bytes byDefault = SaveToMemory(*c.pixmap, PngCompression::Default);
        const Bytes smallest = SaveToMemory(*c.pixmap, PngCompression::Smallest);
        EXPECT_LE(smallest.size(), byDefault.size()) << c.name;
        // Compared as decoded RGBA, because the two files may differ in colour type and depth
        // while showing the same image.
        EXPECT_EQ(testing::DecodePngAsRgba(smallest), testing::DecodePngAsRgba(byDefault)) << c.name;
        // Equal bytes mean that the Smallest mode ended up with the very file that Default writes.
        if (smallest == byDefault) ++defaultSmaller;
    }
    // The table holds both outcomes, so it tells the rule apart from either mode alone.
    EXPECT_GT(defaultSmaller, 0u);
    EXPECT_LT(defaultSmaller, std::size(cases));
}

}  // namespace
}  // namespace pngbleed
