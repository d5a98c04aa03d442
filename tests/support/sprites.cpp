/*
 * Makes small sprite PNGs and checks the bled form of the fixed one: a hidden grey pixel between
 * opaque red and opaque blue.
 */
#include "tests/support/sprites.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/support/png_files.h"

namespace pngbleed::testing {

std::vector<std::uint8_t> SpritePng() {
    return EncodePng(3, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {{255, 0, 0, 255, 9, 9, 9, 0, 0, 0, 255, 255}});
}

void ExpectBledSprite(const std::string& path) {
    PixmapRef pixmap = ReadPngFile(path);
    // ASSERT returns from the function on failure, so a null pixmap is not dereferenced below.
    ASSERT_TRUE(pixmap) << path;
    ASSERT_EQ(pixmap->format, FORMAT_RGBA8888);
    ASSERT_EQ(pixmap->width, 3);
    EXPECT_EQ(ReadPixel(*pixmap, 0, 0), 0xFFFF0000u);
    // Red and blue average to 255 / 2 = 127, or 0x7F, and alpha stays 0.
    EXPECT_EQ(ReadPixel(*pixmap, 1, 0), 0x007F007Fu) << path;
    EXPECT_EQ(ReadPixel(*pixmap, 2, 0), 0xFF0000FFu);
}

std::vector<std::uint8_t> RandomSpritePng(unsigned seed, int width, int height) {
    std::mt19937 random(seed);
    std::vector<std::vector<std::uint8_t>> rows(static_cast<std::size_t>(height));
    const double cx = width / 2.0, cy = height / 2.0, radius = std::min(width, height) * 0.35;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double d = std::hypot(x - cx, y - cy);
            // A disc with a two-pixel soft edge: at radius 35, distance 34 gives 255 * 1 / 2 =
            // 127.
            int alpha = d < radius - 2 ? 255 : d < radius ? static_cast<int>(255 * (radius - d) / 2) : 0;
            // Punches transparent holes in about one pixel in 50, inside the disc too.
            if (random() % 50 == 0) alpha = 0;
            for (int c = 0; c < 3; ++c) rows[y].push_back(static_cast<std::uint8_t>(random()));
            rows[y].push_back(static_cast<std::uint8_t>(alpha));
        }
    }
    return EncodePng(width, height, PNG_COLOR_TYPE_RGB_ALPHA, 8, rows);
}

}  // namespace pngbleed::testing
