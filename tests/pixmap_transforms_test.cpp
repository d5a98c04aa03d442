/*
 * Checks the whole-image operations: mirroring, colour keying and bilinear scaling. Small images
 * are written as grids of ARGB values, turned into pixmaps, passed through an operation and read
 * back as grids for comparison. Where a format has no ARGB reading, raw pixel bytes are compared
 * instead. Alongside the pixel values, the tests check that results get storage of their own with
 * rows aligned to 4, and many snapshot the input to show that it stays unchanged.
 */
#include "image/pixmap_transforms.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace pngbleed {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Grid = std::vector<std::vector<ArgbPixel>>;

// Alpha ends up in the top byte and blue in the lowest; each argument must fit in 8 bits or it
// would run into its neighbour.
constexpr ArgbPixel Argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}

// A pixmap of the given format from rows of pixels, top row first.
PixmapRef FromGrid(const Grid& rows, std::int32_t format = FORMAT_RGBA8888) {
    // The width comes from the first row, so the grid needs at least one row and no later row may
    // be shorter. Pixels pass through WritePixel, which means a format without alpha loses it
    // here.
    const PixmapRef p =
        Create(static_cast<std::int32_t>(rows[0].size()), static_cast<std::int32_t>(rows.size()), format, 4);
    for (std::int32_t y = 0; y < p->height; ++y)
        for (std::int32_t x = 0; x < p->width; ++x) WritePixel(*p, x, y, rows[y][x]);
    return p;
}

Grid ToGrid(const TPixmap& p) {
    // Reads through ReadPixel and not the capacity, so it also accepts pixmaps over borrowed
    // memory.
    Grid rows(p.height, std::vector<ArgbPixel>(p.width));
    for (std::int32_t y = 0; y < p.height; ++y)
        for (std::int32_t x = 0; x < p.width; ++x) rows[y][x] = ReadPixel(p, x, y);
    return rows;
}

PixmapRef RandomPixmap(std::int32_t width, std::int32_t height, std::int32_t format, std::mt19937& random) {
    const PixmapRef p = Create(width, height, format, 4);
    // Fills raw bytes, padding included, rather than calling WritePixel, so formats that
    // WritePixel ignores get varied contents too.
    for (std::int32_t i = 0; i < p->capacity; ++i) p->pixels[i] = static_cast<std::uint8_t>(random());
    return p;
}

Bytes PixelAt(const TPixmap& p, std::int32_t x, std::int32_t y) {
    // Gives the stored bytes themselves. ReadPixel returns 0 for several formats, and comparing
    // those zeros would prove nothing.
    const std::uint8_t* at = p.PixelPtr(x, y);
    return Bytes(at, at + FormatByteSize[p.format]);
}

// Requires an owned pixmap, because borrowed memory reports a capacity of -1.
Bytes Storage(const TPixmap& p) { return Bytes(p.pixels, p.pixels + p.capacity); }

void ExpectNewAlignedPixmap(const TPixmap& result, const TPixmap& input) {
    // Different storage together with a non-negative capacity rules out a window on the input. The
    // last check rounds row bytes up to 4: five RGB pixels give (15 + 3) / 4 * 4 = 16.
    EXPECT_NE(result.pixels, input.pixels);
    EXPECT_GE(result.capacity, 0);
    EXPECT_EQ(result.pitch, (result.width * FormatByteSize[result.format] + 3) / 4 * 4);
}

TEST(MirrorTransforms, ReverseColumnsOrRowsInEveryFormat) {
    std::mt19937 random(23);
    for (std::int32_t format = FORMAT_I8; format < kFormatCount; ++format) {
        // An odd and an even width cover a row with and without a middle pixel, and the sizes with
        // a single row or column are ones where one of the mirrors must change nothing.
        for (auto [w, h] : {std::pair{5, 3}, std::pair{1, 4}, std::pair{4, 1}, std::pair{1, 1}}) {
            const PixmapRef p = RandomPixmap(w, h, format, random);
            const Bytes before = Storage(*p);
            const PixmapRef across = MirrorHorizontal(*p);
            const PixmapRef down = MirrorVertical(*p);
            ExpectNewAlignedPixmap(*across, *p);
            ExpectNewAlignedPixmap(*down, *p);
            ASSERT_EQ(across->format, format);
            ASSERT_EQ(down->format, format);
            ASSERT_EQ(across->width, w);
            ASSERT_EQ(down->height, h);
            for (std::int32_t y = 0; y < h; ++y) {
                for (std::int32_t x = 0; x < w; ++x) {
                    // Column 0 of the result comes from column w - 1, so at width 5 column 2 maps
                    // to itself. Comparing bytes also shows that the channels inside a pixel are
                    // not reversed along with the columns.
                    EXPECT_EQ(PixelAt(*across, x, y), PixelAt(*p, w - 1 - x, y)) << "format " << format;
                    EXPECT_EQ(PixelAt(*down, x, y), PixelAt(*p, x, h - 1 - y)) << "format " << format;
                }
            }
            EXPECT_EQ(Storage(*p), before);
        }
    }
}

// The source rows are 10 bytes apart, so stepping by the row bytes instead of
// the pitch would show.
TEST(MirrorTransforms, FollowTheSourcePitch) {
    Bytes memory(30);
    for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<std::uint8_t>(i);
    // Every byte holds its own offset, so an expected value says where it was read. Row 1 starts
    // at byte 10 and its last pixel at 16; stepping by the 9 row bytes would shift each later row.
    const PixmapRef p = CreateStatic(memory.data(), 3, 3, 10, FORMAT_RGB888);
    EXPECT_EQ(ToGrid(*MirrorHorizontal(*p)), (Grid{{Argb(255, 6, 7, 8), Argb(255, 3, 4, 5), Argb(255, 0, 1, 2)},
                                                   {Argb(255, 16, 17, 18), Argb(255, 13, 14, 15), Argb(255, 10, 11, 12)},
                                                   {Argb(255, 26, 27, 28), Argb(255, 23, 24, 25), Argb(255, 20, 21, 22)}}));
    EXPECT_EQ(ToGrid(*MirrorVertical(*p)), (Grid{{Argb(255, 20, 21, 22), Argb(255, 23, 24, 25), Argb(255, 26, 27, 28)},
                                                 {Argb(255, 10, 11, 12), Argb(255, 13, 14, 15), Argb(255, 16, 17, 18)},
                                                 {Argb(255, 0, 1, 2), Argb(255, 3, 4, 5), Argb(255, 6, 7, 8)}}));
}

TEST(ApplyColourKey, KeyPixelsTakeTheAverageOfTheirOtherNeighbours) {
    // Red and blue differ so that a swapped channel order cannot pass.
    const ArgbPixel k = Argb(255, 250, 0, 128);
    // The key's colour with a different alpha, which must still match.
    const ArgbPixel kHalf = Argb(0x80, 250, 0, 128);
    struct Case {
        const char* what;
        Grid in;
        std::int32_t format;
        Grid expected;
    };
    // Key pixels get alpha 0 and the truncated mean of the neighbours that are not keys. In the
    // first case the sums are 29, 28 and 47 over eight neighbours, giving 3, 3 and 5. In the
    // second each channel sums to 100 over three, giving 33, and the neighbour with alpha 0 counts
    // fully. In the BGR case 418 / 3 is 139 and 388 / 3 is 129; its pixel (128, 0, 250) is the key
    // with red and blue swapped and must not match.
    const Case cases[] = {
        {"eight neighbours, sums rounded down",
         {{Argb(255, 10, 20, 30), Argb(255, 11, 0, 0), Argb(255, 0, 0, 0)},
          {Argb(255, 1, 1, 1), k, Argb(255, 5, 5, 5)},
          {Argb(255, 0, 0, 9), Argb(255, 0, 0, 0), Argb(255, 2, 2, 2)}},
         FORMAT_RGBA8888,
         {{Argb(255, 10, 20, 30), Argb(255, 11, 0, 0), Argb(255, 0, 0, 0)},
          {Argb(255, 1, 1, 1), Argb(0, 3, 3, 5), Argb(255, 5, 5, 5)},
          {Argb(255, 0, 0, 9), Argb(255, 0, 0, 0), Argb(255, 2, 2, 2)}}},
        {"translucent pixels become opaque, key alpha is ignored",
         {{Argb(10, 100, 0, 0), kHalf}, {Argb(0, 0, 100, 0), Argb(77, 0, 0, 101)}},
         FORMAT_RGBA8888,
         {{Argb(255, 100, 0, 0), Argb(0, 33, 33, 33)}, {Argb(255, 0, 100, 0), Argb(255, 0, 0, 101)}}},
        {"neighbours come from the input, not from keyed results",
         {{k, k, Argb(255, 90, 60, 30)}},
         FORMAT_RGBA8888,
         {{Argb(0, 0, 0, 0), Argb(0, 90, 60, 30), Argb(255, 90, 60, 30)}}},
        {"no usable neighbour", {{k, k}, {k, k}}, FORMAT_RGBA8888, {{0, 0}, {0, 0}}},
        {"a single key pixel", {{kHalf}}, FORMAT_RGBA8888, {{0}}},
        {"key compared on red, green and blue of a BGR input",
         {{k, Argb(255, 40, 0, 10)}, {Argb(255, 128, 0, 250), Argb(255, 250, 1, 128)}},
         FORMAT_BGR888,
         {{Argb(0, 139, 0, 129), Argb(255, 40, 0, 10)}, {Argb(255, 128, 0, 250), Argb(255, 250, 1, 128)}}},
    };
    for (const Case& c : cases) {
        const PixmapRef p = FromGrid(c.in, c.format);
        const Bytes before = Storage(*p);
        const PixmapRef keyed = ApplyColourKey(*p, 250, 0, 128);
        // The result is RGBA8888 whatever the input format, since keyed pixels need an alpha
        // channel.
        EXPECT_EQ(keyed->format, FORMAT_RGBA8888) << c.what;
        ExpectNewAlignedPixmap(*keyed, *p);
        EXPECT_EQ(ToGrid(*keyed), c.expected) << c.what;
        EXPECT_EQ(Storage(*p), before) << c.what;
    }
}

TEST(ApplyColourKey, GreyInputAndKeysOutsideTheByteRange) {
    // Both end pixels have a single neighbour inside the image, the 8 in the middle; positions
    // beyond the edge must not enter the mean.
    const PixmapRef grey = FromGrid({{Argb(255, 7, 7, 7), Argb(255, 8, 8, 8), Argb(255, 7, 7, 7)}}, FORMAT_I8);
    EXPECT_EQ(ToGrid(*ApplyColourKey(*grey, 7, 7, 7)),
              (Grid{{Argb(0, 8, 8, 8), Argb(255, 8, 8, 8), Argb(0, 8, 8, 8)}}));
    // 263 would match 7 if the key were cut to a byte.
    EXPECT_EQ(ToGrid(*ApplyColourKey(*grey, 263, 7, 7)),
              (Grid{{Argb(255, 7, 7, 7), Argb(255, 8, 8, 8), Argb(255, 7, 7, 7)}}));
}

TEST(ScaleBilinear, KnownResults) {
    struct Case {
        const char* what;
        Grid in;
        std::int32_t width, height;
        Grid expected;
    };
    // The expected values match sampling at (i + 0.5) * in / out - 0.5, clamped to the image. From
    // 2 to 4 pixels the positions are -0.25, 0.25, 0.75 and 1.25, so the ends repeat the edge
    // pixels and the middle ones take a quarter and three quarters. From 3 to 2 they are 0.25 and
    // 1.75, giving 2.5 and 17.5, cut to 2 and 17. Alpha blends like any other channel and does not
    // weight the colours: in the first case red is 25 although its left pixel has alpha 0.
    const Case cases[] = {
        {"2 x 1 to 4 x 1",
         {{Argb(0, 0, 50, 7), Argb(200, 100, 50, 7)}},
         4,
         1,
         {{Argb(0, 0, 50, 7), Argb(50, 25, 50, 7), Argb(150, 75, 50, 7), Argb(200, 100, 50, 7)}}},
        {"1 x 2 to 1 x 4",
         {{Argb(255, 0, 0, 0)}, {Argb(255, 100, 0, 0)}},
         1,
         4,
         {{Argb(255, 0, 0, 0)}, {Argb(255, 25, 0, 0)}, {Argb(255, 75, 0, 0)}, {Argb(255, 100, 0, 0)}}},
        {"2 x 2 to 4 x 4",
         {{Argb(255, 0, 0, 0), Argb(255, 100, 0, 0)}, {Argb(255, 100, 0, 0), Argb(255, 200, 0, 0)}},
         4,
         4,
         {{Argb(255, 0, 0, 0), Argb(255, 25, 0, 0), Argb(255, 75, 0, 0), Argb(255, 100, 0, 0)},
          {Argb(255, 25, 0, 0), Argb(255, 50, 0, 0), Argb(255, 100, 0, 0), Argb(255, 125, 0, 0)},
          {Argb(255, 75, 0, 0), Argb(255, 100, 0, 0), Argb(255, 150, 0, 0), Argb(255, 175, 0, 0)},
          {Argb(255, 100, 0, 0), Argb(255, 125, 0, 0), Argb(255, 175, 0, 0), Argb(255, 200, 0, 0)}}},
        {"blends are truncated, not rounded",
         {{Argb(255, 0, 0, 0), Argb(255, 10, 0, 0), Argb(255, 20, 0, 0)}},
         2,
         1,
         {{Argb(255, 2, 0, 0), Argb(255, 17, 0, 0)}}},
        {"4 x 1 to 2 x 1",
         {{Argb(255, 0, 0, 0), Argb(255, 10, 0, 0), Argb(255, 20, 0, 0), Argb(255, 30, 0, 0)}},
         2,
         1,
         {{Argb(255, 5, 0, 0), Argb(255, 25, 0, 0)}}},
        {"to a single pixel", {{Argb(255, 0, 0, 0), Argb(255, 10, 0, 0)}}, 1, 1, {{Argb(255, 5, 0, 0)}}},
    };
    for (const Case& c : cases) {
        const PixmapRef p = FromGrid(c.in);
        const Bytes before = Storage(*p);
        const PixmapRef scaled = ScaleBilinear(*p, c.width, c.height);
        EXPECT_EQ(scaled->format, FORMAT_RGBA8888);
        ExpectNewAlignedPixmap(*scaled, *p);
        EXPECT_EQ(ToGrid(*scaled), c.expected) << c.what;
        // Scaling reads its input without changing it, padding included.
        EXPECT_EQ(Storage(*p), before) << c.what;
    }
}

TEST(ScaleBilinear, ToTheSameSizeGivesAnEqualImageInEveryFormat) {
    std::mt19937 random(29);
    for (std::int32_t format = FORMAT_I8; format < kFormatCount; ++format) {
        const PixmapRef p = RandomPixmap(7, 5, format, random);
        // At equal sizes the sample position is i itself, so no blending is due and the bytes must
        // survive exactly, also in formats that ReadPixel gives as 0.
        const PixmapRef scaled = ScaleBilinear(*p, 7, 5);
        ASSERT_EQ(scaled->format, format);
        ExpectNewAlignedPixmap(*scaled, *p);
        for (std::int32_t y = 0; y < 5; ++y)
            for (std::int32_t x = 0; x < 7; ++x)
                ASSERT_EQ(PixelAt(*scaled, x, y), PixelAt(*p, x, y)) << "format " << format << " at " << x << "," << y;
    }
}

TEST(ScaleBilinear, KeepsTheInputFormatAndFollowsThePitch) {
    const PixmapRef bgr = FromGrid({{Argb(255, 0, 10, 200), Argb(255, 100, 30, 0)}}, FORMAT_BGR888);
    // Green rises from 10 to 30 while blue falls from 200 to 0, so the quarter points are 15 and
    // 150, then 25 and 50. The differing channels would expose a BGR input handled in RGB order.
    const PixmapRef scaled = ScaleBilinear(*bgr, 4, 1);
    EXPECT_EQ(scaled->format, FORMAT_BGR888);
    EXPECT_EQ(ToGrid(*scaled),
              (Grid{{Argb(255, 0, 10, 200), Argb(255, 25, 15, 150), Argb(255, 75, 25, 50), Argb(255, 100, 30, 0)}}));

    // RGBA rows 12 bytes apart, one pixel wide: the row step must be the pitch.
    Bytes memory = {0, 0, 0, 255, 9, 9, 9, 9, 9, 9, 9, 9, 100, 0, 0, 255, 9, 9, 9, 9, 9, 9, 9, 9};
    // Row 1 starts at byte 12. Stepping by the 4 pixel bytes would land on the filler nines and
    // blend them into the result.
    const PixmapRef padded = CreateStatic(memory.data(), 1, 2, 12, FORMAT_RGBA8888);
    EXPECT_EQ(ToGrid(*ScaleBilinear(*padded, 1, 4)),
              (Grid{{Argb(255, 0, 0, 0)}, {Argb(255, 25, 0, 0)}, {Argb(255, 75, 0, 0)}, {Argb(255, 100, 0, 0)}}));
}

// An empty image has nothing to sample; scaling it up must not read outside
// its storage and gives transparent black.
TEST(ScaleBilinear, EmptyInputAndEmptyResult) {
    // Three ways to be empty. The 3 x 0 case is the subtle one: its pitch is 12 but its capacity
    // is 0, so a nonzero pitch or width does not mean there is a pixel to read.
    for (auto [w, h] : {std::pair{0, 0}, std::pair{0, 3}, std::pair{3, 0}}) {
        const PixmapRef empty = Create(w, h, FORMAT_RGBA8888, 4);
        const PixmapRef scaled = ScaleBilinear(*empty, 2, 2);
        EXPECT_EQ(ToGrid(*scaled), (Grid{{0, 0}, {0, 0}})) << w << "x" << h;
    }
    const PixmapRef p = FromGrid({{Argb(255, 1, 2, 3)}});
    // A zero width is a valid request, not an error: the result exists, holds no pixels and keeps
    // the requested height of 3.
    const PixmapRef none = ScaleBilinear(*p, 0, 3);
    EXPECT_EQ(none->width, 0);
    EXPECT_EQ(none->height, 3);
}

}  // namespace
}  // namespace pngbleed
