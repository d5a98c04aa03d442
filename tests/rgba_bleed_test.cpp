/*
 * Checks the bleeding of RGBA rows, grey-with-alpha rasters and the pixel grid against one
 * reference implementation, ReferenceBleed. Random images are converted to the layout under test,
 * bled in place, converted back to a SampleImage and compared with the reference for several ring
 * counts and alpha thresholds. The generators have fixed seeds, so a failure repeats on the next
 * run. A last case with numbers worked out by hand pins down the 16-bit arithmetic without the
 * reference.
 */
#include "bleed/rgba_bleed.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "bleed/raster_bleed.h"
#include "bleed/ring_bleed.h"
#include "tests/support/rgba_reference.h"

namespace pngbleed {
namespace {

using testing::RandomSampleImage;
using testing::ReferenceBleed;
using testing::SampleImage;
using testing::Samples;

// Bleeds a padded copy of the image and checks three things: the pixels match the reference, the
// returned flag is true exactly when some sample changed, and the bytes between rows are
// untouched. Sample must be the type that the bleed function takes, as Data() is handed straight
// to it.
template <class Sample, class Bleed>
void ExpectPlainRule(const SampleImage& image, const BleedSettings& settings, std::size_t padBytes, Bleed bleed) {
    testing::PaddedRows<Sample> rows(image, padBytes);
    const bool changed = bleed(rows.Data(), image.width, image.height, rows.Stride(), settings);
    const SampleImage bled = rows.Image();
    // A failed ASSERT returns from this helper only; the calling test goes on with its next
    // combination.
    ASSERT_EQ(bled, ReferenceBleed(image, settings.rings, settings.alphaThreshold));
    EXPECT_EQ(changed, bled != image);
    EXPECT_TRUE(rows.PaddingIntact());
}

TEST(RgbaBleed, FollowsThePlainRuleAtEveryDepthRingCountAndThreshold) {
    std::mt19937 random(23);
    for (unsigned round = 0; round < 30; ++round) {
        // Sizes run from 1 to 17, so single rows, single columns and single pixels can come up.
        const int w = 1 + static_cast<int>(random() % 17), h = 1 + static_cast<int>(random() % 17);
        const int visibleOneIn = 2 + static_cast<int>(random() % 20);
        // Gives 0, 2 or 4 bytes. The value stays even because 16-bit samples in the following rows
        // must remain aligned; the 8-bit call adds one and so gets 1, 3 or 5.
        const std::size_t pad = random() % 3 * 2;
        const SampleImage image8 = RandomSampleImage(round, w, h, 255, visibleOneIn, 31);
        const SampleImage image16 = RandomSampleImage(round, w, h, 65535, visibleOneIn, 8191);
        for (int rings : {1, 2, 5, kAllRings}) {
            SCOPED_TRACE(::testing::Message() << w << "x" << h << " rings " << rings);
            // 300 lies above any 8-bit alpha, which covers a threshold that no pixel can exceed.
            for (std::uint32_t threshold : {0u, 1u, 20u, 254u, 255u, 300u})
                ExpectPlainRule<std::uint8_t>(image8, {rings, threshold}, pad + 1, BleedRgba8);
            for (std::uint32_t threshold : {0u, 255u, 4000u, 65535u})
                ExpectPlainRule<std::uint16_t>(image16, {rings, threshold}, pad, BleedRgba16);
        }
    }
}

// A raster of grey with alpha, held at its file's depth, follows the same
// rule as RGBA whose red, green and blue are its grey.
TEST(RgbaBleed, GreyWithAlphaFollowsTheSameRule) {
    std::mt19937 random(11);
    for (unsigned round = 0; round < 20; ++round) {
        const int w = 1 + static_cast<int>(random() % 15), h = 1 + static_cast<int>(random() % 15);
        for (const int depth : {8, 16}) {
            const std::uint32_t top = depth == 16 ? 65535 : 255;
            SampleImage image = RandomSampleImage(round, w, h, top, 4, top / 8);
            // With three equal colours, the RGBA reference computes the grey result three times
            // over, so it serves for two channels as well.
            for (Samples& p : image.pixels) p.green = p.blue = p.red;
            for (int rings : {1, 3, kAllRings})
                for (std::uint32_t threshold : {0u, 31u, 255u}) {
                    SCOPED_TRACE(::testing::Message() << w << "x" << h << " depth " << depth << " rings " << rings
                                                      << " threshold " << threshold);
                    // Made anew for each combination, because BleedRaster changes it in place.
                    const SampleRasterRef raster = SampleRaster::Create(static_cast<std::uint32_t>(w),
                                                                        static_cast<std::uint32_t>(h), 2, depth);
                    ASSERT_TRUE(raster);
                    // The index i runs over the whole image from the first row, which relies on
                    // the raster's rows following one another without gaps. Pixel i has its grey
                    // at 2 * i and its alpha right after it.
                    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
                        const Samples& p = image.pixels[i];
                        if (depth == 16) {
                            raster->Samples16()[2 * i] = static_cast<std::uint16_t>(p.red);
                            raster->Samples16()[2 * i + 1] = static_cast<std::uint16_t>(p.alpha);
                        } else {
                            raster->Row(0)[2 * i] = static_cast<std::uint8_t>(p.red);
                            raster->Row(0)[2 * i + 1] = static_cast<std::uint8_t>(p.alpha);
                        }
                    }
                    const bool changed = BleedRaster(*raster, {rings, threshold});
                    SampleImage bled{w, h, {}};
                    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
                        const std::uint32_t grey = depth == 16 ? raster->Samples16()[2 * i] : raster->Row(0)[2 * i];
                        const std::uint32_t alpha =
                            depth == 16 ? raster->Samples16()[2 * i + 1] : raster->Row(0)[2 * i + 1];
                        // The alpha is read back too, so a bleed that altered it would fail the
                        // comparison.
                        bled.pixels.push_back({grey, grey, grey, alpha});
                    }
                    ASSERT_EQ(bled, ReferenceBleed(image, rings, threshold));
                    EXPECT_EQ(changed, bled != image);
                }
        }
    }
}

// The grid the tool's pixmaps go through, with a threshold: the same rule.
TEST(RgbaBleed, TheGridFollowsTheSameRuleWithAThreshold) {
    std::mt19937 random(5);
    for (int round = 0; round < 20; ++round) {
        const int w = 1 + static_cast<int>(random() % 15), h = 1 + static_cast<int>(random() % 15);
        const SampleImage image = RandomSampleImage(static_cast<unsigned>(round), w, h, 255, 4, 31);
        for (int rings : {1, 3, kAllRings})
            for (std::uint32_t threshold : {0u, 31u, 255u}) {
                // BleedGrid works in place, so the next combination needs a fresh grid filled from
                // the untouched image.
                PixelGrid grid(w, h);
                for (int i = 0; i < w * h; ++i) {
                    const Samples& p = image.pixels[i];
                    // Packed as ARGB with alpha in the top byte: alpha 0x80, red 0x10, green 0x20
                    // and blue 0x30 give 0x80102030. In an image 5 wide, i = 12 is the cell at x
                    // 2, y 2.
                    grid.At(i % w, i / w) = p.alpha << 24 | p.red << 16 | p.green << 8 | p.blue;
                }
                BleedGrid(grid, w, h, {rings, threshold});
                const SampleImage expected = ReferenceBleed(image, rings, threshold);
                for (int i = 0; i < w * h; ++i) {
                    const Samples& p = expected.pixels[i];
                    ASSERT_EQ(grid.At(i % w, i / w), p.alpha << 24 | p.red << 16 | p.green << 8 | p.blue)
                        << w << "x" << h << " rings " << rings << " threshold " << threshold << " at " << i;
                }
            }
    }
}

// At 16 bits a pixel whose alpha is below 256 is visible, and sums and
// averages use all 16 bits.
TEST(RgbaBleed, SixteenBitSamplesKeepTheirWholeRange) {
    // A hidden pixel between a faint visible one (alpha 255 of 65535) and a
    // bright one.
    std::vector<std::uint16_t> row = {65535, 1000, 3, 65535,  0, 0, 0, 0,  0, 2, 0, 255};
    // The stride is in bytes: 3 pixels of 4 samples of 2 bytes make 24.
    EXPECT_TRUE(BleedRgba16(row.data(), 3, 1, 24, {}));
    // The middle pixel gets the truncated average of its two neighbours: (65535 + 0) / 2 = 32767,
    // (1000 + 2) / 2 = 501 and (3 + 0) / 2 = 1, and its alpha stays 0. Had the right pixel counted
    // as hidden, the middle would have copied the left one's colour.
    EXPECT_EQ(row, (std::vector<std::uint16_t>{65535, 1000, 3, 65535,  32767, 501, 1, 0,  0, 2, 0, 255}));
}

}  // namespace
}  // namespace pngbleed
