/*
 * Tests the pass that gives each fully transparent pixel the average colour of its visible left,
 * right, upper and lower neighbours while its alpha stays 0. The first tests run the bare grid
 * pass on small images, through Bleed, and compare whole results with Reference; hand-worked
 * values pin down rounding and borders. The BleedPixmap tests go through real pixel buffers and
 * cover row pitch, formats without alpha, images with no pixels, and when a handed-over source is
 * released.
 */
#include "bleed/colour_bleed.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "tests/support/cpu_time.h"
#include "tests/support/grid_images.h"

namespace pngbleed {
namespace {

// Alpha sits in the top byte, so Argb(128, 0, 0, 100) is 0x80000064. Nothing is masked: a
// component above 255 would spill into the one above it. The unsigned parameters keep a shift of
// 255 by 24 out of a sign bit.
constexpr ArgbPixel Argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}

std::vector<std::vector<ArgbPixel>> Bleed(const testing::GridImage& rows) {
    return testing::RunGridPass(rows, BleedTransparentEdges);
}

std::vector<std::vector<ArgbPixel>> Reference(const testing::GridImage& rows) { return testing::ReferenceRings(rows, 1); }

TEST(BleedTransparentEdges, AveragesVisibleNeighboursRoundingDown) {
    // The hidden colour is not black, so a pass that counted transparent neighbours would show:
    // 255 and 0 with two of these would give 273 / 4 = 68 instead of 127.
    const ArgbPixel clear = Argb(0, 9, 9, 9);
    struct Case {
        const char* what;
        std::vector<std::vector<ArgbPixel>> in;
        // Expected value at row 1, column 1, so each input needs at least two rows and two
        // columns.
        ArgbPixel centre;
    };
    const Case cases[] = {
        {"four red neighbours",
         {{clear, Argb(255, 200, 0, 0), clear},
          {Argb(255, 200, 0, 0), clear, Argb(255, 200, 0, 0)},
          {clear, Argb(255, 200, 0, 0), clear}},
         Argb(0, 200, 0, 0)},
        {"255 and 0 round down to 127",
         {{clear, Argb(255, 255, 0, 0), clear}, {clear, clear, clear}, {clear, Argb(255, 0, 0, 0), clear}},
         Argb(0, 127, 0, 0)},
        {"10, 10, 11 give 10",
         {{clear, Argb(9, 10, 1, 2), clear}, {Argb(255, 10, 1, 2), clear, Argb(255, 11, 4, 2)}, {clear, clear, clear}},
         Argb(0, 10, 2, 2)},
        {"alpha 1 counts with its full colour, no weighting",
         {{clear, Argb(1, 100, 50, 25), clear}, {clear, clear, clear}, {clear, clear, clear}},
         Argb(0, 100, 50, 25)},
        {"no visible neighbour gives transparent black",
         {{Argb(255, 1, 1, 1), clear, Argb(255, 1, 1, 1)}, {clear, clear, clear}, {Argb(255, 1, 1, 1), clear, clear}},
         0},
    };
    for (const auto& c : cases) {
        const auto out = Bleed(c.in);
        EXPECT_EQ(out[1][1], c.centre) << c.what;
        EXPECT_EQ(out, Reference(c.in)) << c.what;
    }
}

TEST(BleedTransparentEdges, BordersThinImagesAndNeighbourIndependence) {
    const ArgbPixel red = Argb(255, 200, 0, 0), blue = Argb(128, 0, 0, 100), clear = Argb(0, 50, 60, 70);
    // One pixel wide and one pixel high: only neighbours along the line exist.
    EXPECT_EQ(Bleed({{clear}}), (std::vector<std::vector<ArgbPixel>>{{0}}));
    // Each inner pixel sees one visible neighbour. Blue has alpha 128 yet passes on its full 100,
    // not half of it.
    EXPECT_EQ(Bleed({{red, clear, clear, blue}}),
              (std::vector<std::vector<ArgbPixel>>{{red, Argb(0, 200, 0, 0), Argb(0, 0, 0, 100), blue}}));
    EXPECT_EQ(Bleed({{red}, {clear}, {blue}}),
              (std::vector<std::vector<ArgbPixel>>{{red}, {Argb(0, 100, 0, 50)}, {blue}}));
    // Corners see two neighbours; a transparent pair does not see each other's new colour.
    EXPECT_EQ(Bleed({{clear, red}, {blue, clear}}),
              (std::vector<std::vector<ArgbPixel>>{{Argb(0, 100, 0, 50), red}, {blue, Argb(0, 100, 0, 50)}}));
}

TEST(BleedTransparentEdges, MatchesPlainReferenceOnRandomImages) {
    std::mt19937 random(1234);
    for (int round = 0; round < 50; ++round) {
        // Sides run from 1 to 17, so single rows and columns turn up and no image is empty.
        const int w = 1 + static_cast<int>(random() % 17), h = 1 + static_cast<int>(random() % 17);
        std::vector<std::vector<ArgbPixel>> rows(h, std::vector<ArgbPixel>(w));
        // About one pixel in three has its alpha cleared but keeps a random colour, which the pass
        // must ignore.
        for (auto& row : rows)
            for (auto& cell : row) cell = random() % 3 == 0 ? static_cast<ArgbPixel>(random() & 0x00FFFFFFu) : random();
        ASSERT_EQ(Bleed(rows), Reference(rows)) << w << "x" << h;
    }
}

TEST(BleedPixmap, KeepsSizeFormatAndVisiblePixelsAndLeavesSourceAlone) {
    // 3 x 2 RGBA with a pitch of 16 (beyond the 12 pixel bytes).
    std::vector<std::uint8_t> bytes = {
        255, 0, 0, 255, 7, 7, 7, 0, 0, 0, 255, 255, 0xEE, 0xEE, 0xEE, 0xEE,
        9, 9, 9, 0, 0, 255, 0, 10, 9, 9, 9, 0, 0xEE, 0xEE, 0xEE, 0xEE,
    };
    const auto original = bytes;
    // The 0xEE bytes are row padding. Stepping 12 bytes instead of 16 would read them as the first
    // pixel of the second row.
    PixmapRef source = CreateStatic(bytes.data(), 3, 2, 16, FORMAT_RGBA8888);
    PixmapRef out = BleedPixmap(*source);
    EXPECT_EQ(bytes, original);
    ASSERT_EQ(out->width, 3);
    ASSERT_EQ(out->height, 2);
    EXPECT_EQ(out->format, FORMAT_RGBA8888);
    // The result is packed at 3 * 4 bytes per row and does not inherit the source's pitch of 16.
    EXPECT_EQ(out->pitch, 12);
    // The top middle pixel sees red, blue and green, so each channel is 255 / 3 = 85. The lower
    // corners see two colours each, and 255 / 2 rounds down to 127.
    const std::vector<ArgbPixel> expected = {
        Argb(255, 255, 0, 0), Argb(0, 85, 85, 85), Argb(255, 0, 0, 255),
        Argb(0, 127, 127, 0), Argb(10, 0, 255, 0), Argb(0, 0, 127, 127),
    };
    for (int i = 0; i < 6; ++i) EXPECT_EQ(ReadPixel(*out, i % 3, i / 3), expected[i]) << i;
}

TEST(BleedPixmap, FormatsWithoutAlphaComeOutUnchanged) {
    for (std::int32_t format : {FORMAT_I8, FORMAT_RGB888, FORMAT_BGR888}) {
        PixmapRef source = Create(5, 3, format, 1);
        // The fill covers whole rows by pitch, and the cast wraps: byte 7 gets 259 - 256 = 3.
        for (std::int32_t i = 0; i < source->pitch * 3; ++i) source->pixels[i] = static_cast<std::uint8_t>(i * 37);
        PixmapRef out = BleedPixmap(*source);
        ASSERT_EQ(out->format, format);
        for (std::int32_t y = 0; y < 3; ++y)
            for (std::int32_t x = 0; x < 5; ++x) EXPECT_EQ(ReadPixel(*out, x, y), ReadPixel(*source, x, y));
    }
}

TEST(BleedPixmap, ImagesWithoutPixelsCostNothingWhateverTheyDeclare) {
    // A loop over 1.7 billion empty rows would break the time limit below. The wide case has rows
    // of 2,000,000,000 bytes, just under the signed 32-bit maximum of 2,147,483,647.
    for (const auto& [w, h] : {std::pair{0, 1'700'000'000}, std::pair{500'000'000, 0}, std::pair{0, 0}}) {
        PixmapRef empty = CreateChecked(w, h, FORMAT_BGRA8888, 4);
        ASSERT_TRUE(empty);
        const auto start = testing::ThreadCpuTime();
        PixmapRef out = BleedPixmap(*empty);
        EXPECT_LT(testing::ThreadCpuTime() - start, std::chrono::milliseconds(100));
        EXPECT_EQ(out->width, w);
        EXPECT_EQ(out->height, h);
        EXPECT_EQ(out->format, FORMAT_BGRA8888);
    }
}

// Handed over, the loaded pixmap is gone before the pass runs, and the
// result is the one the borrowing form gives.
TEST(BleedPixmap, AHandedOverImageIsReleasedOnceItIsInTheGrid) {
    PixmapRef source = Create(4, 3, FORMAT_RGBA8888, 4);
    // Only (1, 1) is visible, so its four direct neighbours should take its colour at alpha 0.
    for (std::int32_t y = 0; y < 3; ++y)
        for (std::int32_t x = 0; x < 4; ++x) WritePixel(*source, x, y, x == 1 && y == 1 ? Argb(255, 90, 60, 30) : 0);
    // Must come before the move below, which leaves source empty.
    const PixmapRef borrowed = BleedPixmap(*source);

    // A weak pointer does not keep the pixmap alive. Another PixmapRef copy of source held here
    // would stop it from expiring and fail the test.
    std::weak_ptr<TPixmap> watched = source;
    bool releasedBeforePass = false;
    // The flag starts false and is set only inside the callback, so the test also fails if the
    // pass is never called.
    PixmapRef handedOver = BleedPixmapWith(std::move(source), [&](PixelGrid& grid, std::int32_t w, std::int32_t h) {
        releasedBeforePass = watched.expired();
        BleedTransparentEdges(grid, w, h);
    });
    EXPECT_TRUE(releasedBeforePass);
    for (std::int32_t y = 0; y < 3; ++y)
        for (std::int32_t x = 0; x < 4; ++x) EXPECT_EQ(ReadPixel(*handedOver, x, y), ReadPixel(*borrowed, x, y));
}

}  // namespace
}  // namespace pngbleed
