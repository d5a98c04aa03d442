#include "bleed/rgba_bleed.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "bleed/ring_bleed.h"
#include "tests/support/rgba_reference.h"

namespace pngbleed {
namespace {

using testing::ReferenceBleed;
using testing::SampleImage;
using testing::Samples;

// Mostly hidden pixels: fully transparent, nearly transparent, or visible
// one time in visibleOneIn; samples up to top.
SampleImage RandomImage(std::mt19937& random, int w, int h, std::uint32_t top, int visibleOneIn) {
    SampleImage image{w, h, std::vector<Samples>(static_cast<std::size_t>(w) * h)};
    for (Samples& pixel : image.pixels) {
        const auto sample = [&random, top] { return static_cast<std::uint32_t>(random() % (top + 1)); };
        pixel = {sample(), sample(), sample(), 0};
        const auto kind = random() % static_cast<unsigned>(visibleOneIn);
        if (kind == 0) pixel.alpha = static_cast<std::uint32_t>(1 + random() % top);
        else if (kind == 1) pixel.alpha = static_cast<std::uint32_t>(1 + random() % (top / 8));
    }
    return image;
}

// A buffer of rows with padding after each, the padding filled with a mark
// that must survive.
template <class Sample>
struct PaddedRows {
    static constexpr Sample kMark = static_cast<Sample>(0xA5A5);
    std::size_t strideSamples;
    std::vector<Sample> samples;

    PaddedRows(const SampleImage& image, std::size_t padSamples)
        : strideSamples(static_cast<std::size_t>(image.width) * 4 + padSamples),
          samples(strideSamples * static_cast<std::size_t>(image.height), kMark) {
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const Samples& p = image.pixels[static_cast<std::size_t>(y) * image.width + x];
                Sample* s = &samples[y * strideSamples + x * 4];
                s[0] = static_cast<Sample>(p.red), s[1] = static_cast<Sample>(p.green);
                s[2] = static_cast<Sample>(p.blue), s[3] = static_cast<Sample>(p.alpha);
            }
    }
    SampleImage Image(int w, int h) const {
        SampleImage image{w, h, {}};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Sample* s = &samples[y * strideSamples + x * 4];
                image.pixels.push_back({s[0], s[1], s[2], s[3]});
            }
        return image;
    }
    bool PaddingIntact(int w, int h) const {
        for (int y = 0; y < h; ++y)
            for (std::size_t i = static_cast<std::size_t>(w) * 4; i < strideSamples; ++i)
                if (samples[y * strideSamples + i] != kMark) return false;
        return true;
    }
    std::size_t StrideBytes() const { return strideSamples * sizeof(Sample); }
};

template <class Sample, class Bleed>
void ExpectPlainRule(const SampleImage& image, const BleedSettings& settings, std::size_t pad, Bleed bleed) {
    PaddedRows<Sample> rows(image, pad);
    const bool changed = bleed(rows.samples.data(), image.width, image.height, rows.StrideBytes(), settings);
    const SampleImage bled = rows.Image(image.width, image.height);
    ASSERT_EQ(bled, ReferenceBleed(image, settings.rings, settings.alphaThreshold));
    EXPECT_EQ(changed, bled != image);
    EXPECT_TRUE(rows.PaddingIntact(image.width, image.height));
}

TEST(RgbaBleed, FollowsThePlainRuleAtEveryDepthRingCountAndThreshold) {
    std::mt19937 random(23);
    for (int round = 0; round < 30; ++round) {
        const int w = 1 + static_cast<int>(random() % 17), h = 1 + static_cast<int>(random() % 17);
        const int visibleOneIn = 2 + static_cast<int>(random() % 20);
        const std::size_t pad = random() % 3;
        const SampleImage image8 = RandomImage(random, w, h, 255, visibleOneIn);
        const SampleImage image16 = RandomImage(random, w, h, 65535, visibleOneIn);
        for (int rings : {1, 2, 5, kAllRings}) {
            SCOPED_TRACE(::testing::Message() << w << "x" << h << " rings " << rings);
            for (std::uint32_t threshold : {0u, 1u, 20u, 254u, 255u, 300u})
                ExpectPlainRule<std::uint8_t>(image8, {rings, threshold}, pad, BleedRgba8);
            for (std::uint32_t threshold : {0u, 255u, 4000u, 65535u})
                ExpectPlainRule<std::uint16_t>(image16, {rings, threshold}, pad, BleedRgba16);
        }
    }
}

// The grid the tool's pixmaps go through, with a threshold: the same rule.
TEST(RgbaBleed, TheGridFollowsTheSameRuleWithAThreshold) {
    std::mt19937 random(5);
    for (int round = 0; round < 20; ++round) {
        const int w = 1 + static_cast<int>(random() % 15), h = 1 + static_cast<int>(random() % 15);
        const SampleImage image = RandomImage(random, w, h, 255, 4);
        for (int rings : {1, 3, kAllRings})
            for (std::uint32_t threshold : {0u, 31u, 255u}) {
                PixelGrid grid(w, h);
                for (int i = 0; i < w * h; ++i) {
                    const Samples& p = image.pixels[i];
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
    EXPECT_TRUE(BleedRgba16(row.data(), 3, 1, 24, {}));
    EXPECT_EQ(row, (std::vector<std::uint16_t>{65535, 1000, 3, 65535,  32767, 501, 1, 0,  0, 2, 0, 255}));
}

}  // namespace
}  // namespace pngbleed
