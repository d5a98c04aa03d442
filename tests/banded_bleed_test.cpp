#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "bleed/bleed_choice.h"
#include "bleed/raster_bleed.h"
#include "bleed/row_bands.h"
#include "tests/support/rgba_reference.h"

namespace pngbleed {
namespace {

using testing::ReferenceBleed;
using testing::SampleImage;
using testing::Samples;

// About half the pixels visible, the rest fully or nearly transparent, so
// that the rows where bands meet hold hidden pixels with visible neighbours
// on both sides.
PixmapRef RandomPixmap(std::mt19937& random, std::int32_t w, std::int32_t h, std::int32_t format) {
    PixmapRef pixmap = Create(w, h, format, 4);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            const std::uint32_t kind = random() % 4;
            const std::uint32_t alpha = kind < 2 ? 1 + random() % 255 : kind == 2 ? 0 : random() % 40;
            WritePixel(*pixmap, x, y, alpha << 24 | (random() & 0xFFFFFF));
        }
    return pixmap;
}

SampleImage SamplesOf(const TPixmap& pixmap) {
    SampleImage image{pixmap.width, pixmap.height, {}};
    image.pixels.reserve(static_cast<std::size_t>(pixmap.width) * static_cast<std::size_t>(pixmap.height));
    for (std::int32_t y = 0; y < pixmap.height; ++y)
        for (std::int32_t x = 0; x < pixmap.width; ++x) {
            const ArgbPixel p = ReadPixel(pixmap, x, y);
            image.pixels.push_back({p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF, p >> 24});
        }
    return image;
}

bool SameRows(const TPixmap& a, const TPixmap& b) {
    if (a.width != b.width || a.height != b.height || a.format != b.format) return false;
    for (std::int32_t y = 0; y < a.height; ++y)
        if (std::memcmp(a.PixelPtr(0, y), b.PixelPtr(0, y), static_cast<std::size_t>(a.RowBytes())) != 0) return false;
    return true;
}

// The bleed cut into bands of rows on several threads: RGBA pixmaps bled
// where they lie, other formats through the grid, with and without an alpha
// threshold, on images whose bands are many rows or a single row each.
TEST(BandedBleed, EveryJobCountGivesThePlainRulesPixels) {
    std::mt19937 random(22);
    struct Size {
        std::int32_t w, h;
    };
    for (const Size size : {Size{1024, 1024}, Size{700, 1500}, Size{300000, 3}}) {
        ASSERT_GT(RowBands::Cut(size.w, size.h, 2).count, 1u) << "the image is too small to be cut";
        for (const std::int32_t format : {FORMAT_RGBA8888, FORMAT_BGRA8888}) {
            const PixmapRef source = RandomPixmap(random, size.w, size.h, format);
            const SampleImage before = SamplesOf(*source);
            for (const std::uint32_t threshold : {0u, 25u}) {
                const SampleImage expected = ReferenceBleed(before, 1, threshold);
                for (const int jobs : {1, 2, 3, 8}) {
                    SCOPED_TRACE(::testing::Message() << size.w << "x" << size.h << " format " << format
                                                      << " threshold " << threshold << " jobs " << jobs);
                    const BledImage bled = BleedOrPassThrough(Copy(*source), {1, threshold}, jobs);
                    ASSERT_TRUE(bled.image);
                    EXPECT_TRUE(bled.changed);
                    EXPECT_EQ(bled.image->format, format);
                    ASSERT_TRUE(SamplesOf(*bled.image) == expected);
                }
            }
        }
    }
}

// A raster at its file's depth, grey with alpha or RGBA, 8 or 16 bits: the
// same samples for every job count.
TEST(BandedBleed, ARasterGetsTheSameSamplesOnEveryJobCount) {
    std::mt19937 random(3);
    for (const int channels : {2, 4})
        for (const int depth : {8, 16}) {
            const SampleRasterRef source = SampleRaster::Create(900, 700, channels, depth);
            ASSERT_TRUE(source);
            const std::size_t samples = source->Bytes() / source->SampleBytes();
            const std::uint32_t top = depth == 16 ? 65535 : 255;
            for (std::size_t i = 0; i < samples; ++i) {
                // Alpha is the last sample of a pixel: about half of them 0.
                const bool alpha = i % static_cast<std::size_t>(channels) == static_cast<std::size_t>(channels - 1);
                const std::uint32_t value = alpha && random() % 2 ? 0 : random() % (top + 1);
                if (depth == 16)
                    source->Samples16()[i] = static_cast<std::uint16_t>(value);
                else
                    source->Row(0)[i] = static_cast<std::uint8_t>(value);
            }
            std::vector<std::uint8_t> first;
            for (const int jobs : {1, 2, 3}) {
                SCOPED_TRACE(::testing::Message() << channels << " channels, " << depth << " bits, " << jobs << " jobs");
                const SampleRasterRef raster = SampleRaster::Create(900, 700, channels, depth);
                std::memcpy(raster->Row(0), source->Row(0), source->Bytes());
                EXPECT_TRUE(BleedRaster(*raster, {1, 0}, jobs));
                const std::vector<std::uint8_t> bytes(raster->Row(0), raster->Row(0) + raster->Bytes());
                if (first.empty())
                    first = bytes;
                else
                    EXPECT_TRUE(bytes == first);
            }
        }
}

// Bled where it lies only when nobody else holds it; an image bled already
// comes back itself, unchanged, on either road.
TEST(BandedBleed, APixmapHeldElsewhereIsLeftAsItWasAndABledOneComesBackItself) {
    std::mt19937 random(7);
    for (const std::int32_t format : {FORMAT_RGBA8888, FORMAT_BGRA8888}) {
        const PixmapRef held = RandomPixmap(random, 1024, 768, format);
        const PixmapRef original = Copy(*held);
        BledImage bled = BleedOrPassThrough(PixmapRef(held), {}, 2);
        ASSERT_TRUE(bled.changed);
        EXPECT_NE(bled.image, held);
        EXPECT_TRUE(SameRows(*held, *original));

        const TPixmap* bledImage = bled.image.get();
        const BledImage again = BleedOrPassThrough(std::move(bled.image), {}, 2);
        EXPECT_FALSE(again.changed);
        EXPECT_EQ(again.image.get(), bledImage);
    }
}

}  // namespace
}  // namespace pngbleed
