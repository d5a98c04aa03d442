/*
 * Checks BleedRings on ARGB grids: against the reference rule on random sprites, against
 * BleedTransparentEdges for a single ring, and on small images whose result can be worked out by
 * hand. BleedImage runs the pass on a grid and returns the outcome as an image, so the cases can
 * compare whole images.
 */
#include "bleed/ring_bleed.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/support/grid_images.h"

namespace pngbleed {
namespace {

using Image = testing::GridImage;
using testing::ReferenceRings;

Image BleedImage(const Image& image, int rings) {
    return testing::RunGridPass(image, [rings](PixelGrid& grid, std::int32_t w, std::int32_t h) {
        BleedRings(grid, w, h, rings);
    });
}

Image RandomSprite(std::mt19937& random, int w, int h, int visibleOneIn) {
    Image image(h, std::vector<ArgbPixel>(w));
    for (auto& row : image)
        for (auto& cell : row)
            cell = random() % visibleOneIn == 0 ? (random() | 0x01000000u) : (random() & 0x00FFFFFFu);
    return image;
}

TEST(BleedRings, MatchesThePlainRuleForEveryRingCount) {
    std::mt19937 random(99);
    for (int round = 0; round < 40; ++round) {
        const int w = 1 + static_cast<int>(random() % 20), h = 1 + static_cast<int>(random() % 20);
        const Image image = RandomSprite(random, w, h, 2 + static_cast<int>(random() % 30));
        for (int rings : {1, 2, 3, 7, kAllRings})
            ASSERT_EQ(BleedImage(image, rings), ReferenceRings(image, rings)) << w << "x" << h << " rings " << rings;
    }
}

TEST(BleedRings, OneRingIsTheDefaultBleed) {
    std::mt19937 random(7);
    const Image image = RandomSprite(random, 31, 17, 3);
    PixelGrid grid(31, 17);
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 31; ++x) grid.At(x, y) = image[y][x];
    BleedTransparentEdges(grid, 31, 17);
    const Image rings = BleedImage(image, 1);
    // Compared cell by cell, as one result is a grid and the other an image.
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 31; ++x) ASSERT_EQ(grid.At(x, y), rings[y][x]);
}

TEST(BleedRings, AllFillsEveryReachablePixelAndNothingElse) {
    const ArgbPixel red = 0xFFC80000u;
    // One visible pixel in a corner colours the whole image with its colour.
    Image image(9, std::vector<ArgbPixel>(13, 0x00123456u));
    image[0][0] = red;
    for (const auto& row : BleedImage(image, kAllRings))
        for (ArgbPixel cell : row) EXPECT_TRUE(cell == red || cell == 0x00C80000u);
    // Two rings reach Manhattan distance 2 and no further.
    const Image two = BleedImage(image, 2);
    // Indexed as row, then column: [1][1] is 1 + 1 = 2 steps from the corner and takes its colour,
    // while [0][3] is 3 steps away and loses its old 0x123456 to become 0.
    EXPECT_EQ(two[1][1], 0x00C80000u);
    EXPECT_EQ(two[0][2], 0x00C80000u);
    EXPECT_EQ(two[0][3], 0u);
    EXPECT_EQ(two[2][1], 0u);
    // Without any visible pixel, everything becomes transparent black.
    const Image blank(4, std::vector<ArgbPixel>(4, 0x00FFFFFFu));
    EXPECT_EQ(BleedImage(blank, kAllRings), Image(4, std::vector<ArgbPixel>(4, 0u)));
}

}  // namespace
}  // namespace pngbleed
