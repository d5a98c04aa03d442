/*
 * Feeds Targa files built in memory to TPixmapLoaderTGA and compares the pixmaps with expected
 * sizes, formats and pixels. The tests go from refused headers through pixel encodings, row order
 * and run-length packets to files that are cut short or damaged. Expected pixels are listed top
 * row first, while a file without descriptor bit 5 stores its bottom row first, so expected rows
 * often stand in reverse of the file. A null pixmap means that the file was refused.
 */
#include "image/codecs/tga_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "image/memory_stream.h"
#include "tests/support/tga_builder.h"

namespace pngbleed {
namespace {

using testing::TgaBuilder;
using Rows = std::vector<std::vector<ArgbPixel>>;

// Takes a new reader and stream for each file, so nothing carries over between cases. Gives null
// when the header is refused.
PixmapRef Load(const std::vector<std::uint8_t>& bytes) {
    TPixmapLoaderTGA reader;
    TMemoryStream stream(bytes);
    return reader.LoadPixmap(stream);
}

// The pixmap's pixels, top row first.
Rows PixelsOf(const TPixmap& pixmap) {
    Rows rows(pixmap.height, std::vector<ArgbPixel>(pixmap.width));
    for (std::int32_t y = 0; y < pixmap.height; ++y)
        for (std::int32_t x = 0; x < pixmap.width; ++x) rows[y][x] = pixmap.ReadPixel(x, y);
    return rows;
}

// All are opaque because 24-bit pixels load with alpha 0xFF, so the same constants serve at 24 and
// 32 bits. No two colour bytes are equal, so a swapped channel or a shifted read shows.
constexpr ArgbPixel A = 0xFF102030, B = 0xFF405060, C = 0xFF708090, D = 0xFFA0B0C0, E = 0xFFD0E0F0;

TEST(TgaReader, HeaderTestsRefuseAfterReadingTheWholeHeader) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // Read as a Targa header, the second byte of this and the next two samples falls on the colour
    // map type: 'P', 0xD8 and 'M', none of them 0.
    const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D,
                                           'I',  'H', 'D', 'R', 0,    0,    0,    1,    0, 0, 0, 1};
    const std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F', 0, 1,
                                            1,    0,    0,    1,    0, 1,    0,   0,   0xFF, 0xDB};
    const std::vector<std::uint8_t> bmp = {'B', 'M', 0x46, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 0x28, 0, 0, 0,
                                           2,   0,   0,    0, 2, 0, 0, 0, 1, 0, 24,   0};
    const std::vector<Case> cases = {
        {"png", png},
        {"jpeg", jpeg},
        {"bmp", bmp},
        {"empty", {}},
        {"short header", {0, 0, 2, 0, 0}},
        {"colour map present", TgaBuilder(2, 24, 1, 1).ColourMapType(1).Pixels({A}).Build()},
        {"colour-mapped", TgaBuilder(1, 24, 1, 1).Pixels({A}).Build()},
        {"grey", TgaBuilder(3, 24, 1, 1).Pixels({A}).Build()},
        {"colour-mapped run-length", TgaBuilder(9, 24, 1, 1).Pixels({A}).Build()},
        {"grey run-length", TgaBuilder(11, 24, 1, 1).Pixels({A}).Build()},
        {"8 bits", TgaBuilder(2, 8, 1, 1).Pixels({A}).Build()},
        {"31 bits", TgaBuilder(2, 31, 1, 1).Pixels({A}).Build()},
        {"width 0", TgaBuilder(2, 24, 0, 1).Build()},
        {"height 0", TgaBuilder(2, 24, 1, 0).Build()},
        {"above the size limit", TgaBuilder(10, 32, 65535, 65535).Build()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPixmapLoaderTGA reader;
        TMemoryStream stream(c.bytes);
        EXPECT_EQ(reader.LoadPixmap(stream), nullptr);
        // A refused file still has its header consumed, or as much as there is: 18 bytes for the
        // built files, 5 for the short header, 0 for the empty one.
        EXPECT_EQ(stream.Pos(), std::min<std::int32_t>(18, stream.Size()));
    }
}

// 65535 is the largest side that two header bytes hold; taken as a signed 16-bit value it would be
// -1. These files have no pixel data at all and must load even so.
TEST(TgaReader, SidesUpTo65535AreAccepted) {
    for (const auto& [w, h] : std::vector<std::pair<std::uint16_t, std::uint16_t>>{{65535, 1}, {1, 65535}, {1, 1}}) {
        PixmapRef pixmap = Load(TgaBuilder(10, 24, w, h).Build());
        ASSERT_NE(pixmap, nullptr) << w << "x" << h;
        EXPECT_EQ(pixmap->width, w);
        EXPECT_EQ(pixmap->height, h);
    }
}

TEST(TgaReader, PixelEncodings) {
    struct Case {
        std::uint8_t bits;
        std::uint8_t descriptor;
        std::uint32_t filePixel;
        std::int32_t format;
        ArgbPixel expected;
    };
    // A 5-bit channel is shifted left by 3: 31 gives 0xF8, and the 16 in each channel of 0x4210
    // gives 0x80. At 16 bits a set top bit means transparent, so 0xFFFF loads with alpha 0 and
    // 0x7FFF with alpha 0xFF. The 0x8000 case shows that this holds with no alpha bits declared.
    const std::vector<Case> cases = {
        {24, 0, 0x302010, FORMAT_RGB888, 0xFF302010},
        {32, 8, 0x80302010, FORMAT_RGBA8888, 0x80302010},
        // The fourth byte stays alpha whatever the descriptor says.
        {32, 0, 0x80302010, FORMAT_RGBA8888, 0x80302010},
        {32, 8, 0x00302010, FORMAT_RGBA8888, 0x00302010},
        // 5-bit channels in the top of the byte, no bit replication.
        {16, 1, 0x7FFF, FORMAT_RGBA8888, 0xFFF8F8F8},
        {16, 1, 0xFFFF, FORMAT_RGBA8888, 0x00F8F8F8},
        {16, 0, 0x8000, FORMAT_RGBA8888, 0x00000000},
        {16, 1, 0x7C00, FORMAT_RGBA8888, 0xFFF80000},
        {16, 1, 0x03E0, FORMAT_RGBA8888, 0xFF00F800},
        {16, 1, 0x001F, FORMAT_RGBA8888, 0xFF0000F8},
        {16, 1, 0x4210, FORMAT_RGBA8888, 0xFF808080},
        // 15 bits: the top bit is not transparency.
        {15, 0, 0xFFFF, FORMAT_RGB888, 0xFFF8F8F8},
        {15, 0, 0x8000 | 0x001F, FORMAT_RGB888, 0xFF0000F8},
    };
    for (const Case& c : cases) {
        // Type 2 is uncompressed, type 10 run-length. The packed file holds its three pixels as a
        // run of 2 and a raw packet of 1, so both packet kinds meet each encoding.
        for (std::uint8_t type : {2, 10}) {
            SCOPED_TRACE(::testing::Message() << int(c.bits) << " bits, pixel " << std::hex << c.filePixel
                                              << ", type " << std::dec << int(type));
            TgaBuilder file(type, c.bits, 3, 1);
            file.Descriptor(c.descriptor);
            if (type == 2)
                file.Pixels({c.filePixel, c.filePixel, c.filePixel});
            else
                file.RunPacket(2, c.filePixel).RawPacket({c.filePixel});
            PixmapRef pixmap = Load(file.Build());
            ASSERT_NE(pixmap, nullptr);
            EXPECT_EQ(pixmap->format, c.format);
            EXPECT_EQ(PixelsOf(*pixmap), (Rows{{c.expected, c.expected, c.expected}}));
        }
    }
}

// Bit 5 clear puts the file's first row at the bottom, and bit 4 mirrors the columns: with 0x10, A
// B C then D E A loads as A E D above C B A. The 0x08 case sets alpha bits only, which must not
// move a pixel.
TEST(TgaReader, OriginBitsDecideRowAndColumnOrder) {
    struct Case {
        std::uint8_t descriptor;
        Rows expected;
    };
    // File order is A B C, then D E A.
    const std::vector<Case> cases = {
        {0x00, {{D, E, A}, {A, B, C}}},
        {0x20, {{A, B, C}, {D, E, A}}},
        {0x10, {{A, E, D}, {C, B, A}}},
        {0x30, {{C, B, A}, {A, E, D}}},
        {0x08, {{D, E, A}, {A, B, C}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "descriptor " << std::hex << int(c.descriptor));
        PixmapRef plain = Load(TgaBuilder(2, 24, 3, 2).Descriptor(c.descriptor).Pixels({A, B, C, D, E, A}).Build());
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(PixelsOf(*plain), c.expected);
        // The first row is split between two packets here, so mirroring is also tried across a
        // packet boundary.
        PixmapRef packed =
            Load(TgaBuilder(10, 32, 3, 2).Descriptor(c.descriptor).RawPacket({A, B}).RunPacket(1, C).RawPacket({D, E, A}).Build());
        ASSERT_NE(packed, nullptr);
        EXPECT_EQ(PixelsOf(*packed), c.expected);
    }
}

TEST(TgaReader, RunLengthPackets) {
    struct Case {
        const char* name;
        std::uint8_t bits;
        std::uint16_t width, height;
        std::vector<std::uint8_t> bytes;  // pixel data after the header
        Rows expected;                    // top row first; the file's first row is the bottom one
    };
    // 24-bit file bytes of A and B.
    const std::vector<std::uint8_t> a = {0x30, 0x20, 0x10}, b = {0x60, 0x50, 0x40};
    const auto cat = [](std::initializer_list<std::vector<std::uint8_t>> parts) {
        std::vector<std::uint8_t> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // The low seven bits of a packet header are the count less one, so 0x83 is a run of 4. In the
    // 3 x 2 case it fills the bottom row and one pixel of the row above, which B B completes: A B
    // B over A A A. On the 1 x 1 image the other 127 repeats are dropped.
    const std::vector<Case> cases = {
        {"0x83 repeats one pixel 4 times", 24, 4, 1, cat({{0x83}, a}), {{A, A, A, A}}},
        {"0x02 is followed by 3 pixels", 24, 3, 1, cat({{0x02}, a, b, a}), {{A, B, A}}},
        {"a run crosses into the next row", 24, 3, 2, cat({{0x83}, a, {0x01}, b, b}), {{A, B, B}, {A, A, A}}},
        {"a raw packet crosses into the next row", 24, 2, 2, cat({{0x02}, a, b, a, {0x00}, b}), {{A, B}, {A, B}}},
        {"a run of 128 on a 1-pixel image stops at its end", 24, 1, 1, cat({{0xFF}, a}), {{A}}},
        {"a run of 128 fills 64 rows of 2", 24, 2, 64, cat({{0xFF}, b}), Rows(64, {B, B})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PixmapRef pixmap = Load(TgaBuilder(10, c.bits, c.width, c.height).Bytes(c.bytes).Build());
        ASSERT_NE(pixmap, nullptr);
        EXPECT_EQ(PixelsOf(*pixmap), c.expected);
    }
}

TEST(TgaReader, PacketsCarryAcrossRowsAtEveryDepth) {
    for (std::uint8_t bits : {15, 16, 24, 32}) {
        SCOPED_TRACE(int(bits));
        // Below 24 bits the builder stores only the low 16 bits, so full red and full blue in
        // 5-bit channels are used there.
        const std::uint32_t p = bits < 24 ? 0x7C00 : 0xFF102030, q = bits < 24 ? 0x001F : 0xFF405060;
        // With rows of 3, the run of 4 ends one pixel into the second row and the raw packet of 4
        // ends two pixels into the third; the last run fills the ninth pixel.
        const std::vector<std::uint8_t> packed = TgaBuilder(10, bits, 3, 3)
                                                     .RunPacket(4, p)
                                                     .RawPacket({q, p, q, p})
                                                     .RunPacket(1, q)
                                                     .Build();
        const std::vector<std::uint8_t> plain =
            TgaBuilder(2, bits, 3, 3).Pixels({p, p, p, p, q, p, q, p, q}).Build();
        PixmapRef fromPackets = Load(packed), fromPlain = Load(plain);
        ASSERT_NE(fromPackets, nullptr);
        ASSERT_NE(fromPlain, nullptr);
        EXPECT_EQ(PixelsOf(*fromPackets), PixelsOf(*fromPlain));
    }
}

// The 5 ID bytes stand between header and pixels; if they were not skipped, the first pixel would
// be made of the letters h, e and l.
TEST(TgaReader, ImageIdIsSkipped) {
    PixmapRef pixmap = Load(TgaBuilder(2, 24, 2, 1).ImageId("hello").Pixels({A, B}).Build());
    ASSERT_NE(pixmap, nullptr);
    EXPECT_EQ(PixelsOf(*pixmap), (Rows{{A, B}}));
}

TEST(TgaReader, DataThatEndsEarlyGivesAFullSizeImage) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        std::size_t cut;  // bytes of pixel data kept
        Rows expected;
    };
    // In the first case 9 bytes hold A, B and C: the second file row becomes C and the B left from
    // the row before, and the third repeats it. The halved 0x7FFF reads as 0x00FF, so blue 31
    // gives 0xF8, green 7 gives 0x38 and red is 0. The last case keeps one byte of the second
    // run's pixel, blue 0xFF, and has green 0x20 and red 0x10 from A.
    const std::vector<Case> cases = {
        // The cut row keeps the previous row's bytes after the cut; later rows repeat it.
        {"24-bit rows", TgaBuilder(2, 24, 2, 3).Pixels({A, B, C, D, E, E}).Build(), 9,
         {{C, B}, {C, B}, {A, B}}},
        {"24-bit, nothing after the header", TgaBuilder(2, 24, 2, 1).Pixels({A, B}).Build(), 0,
         {{0xFF000000, 0xFF000000}}},
        // Missing 16-bit values read as 0: opaque black.
        {"16-bit rows", TgaBuilder(2, 16, 2, 2).Pixels({0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF}).Build(), 4,
         {{0xFF000000, 0xFF000000}, {0xFFF8F8F8, 0xFFF8F8F8}}},
        // A 16-bit value cut in half keeps its low byte.
        {"16-bit value cut in half", TgaBuilder(2, 16, 1, 1).Pixels({0x7FFF}).Build(), 1, {{0xFF0038F8}}},
        // Missing packet headers read as one-pixel raw packets; 32-bit reads
        // leave the previous row's pixels in place.
        {"32-bit packets", TgaBuilder(10, 32, 2, 3).Descriptor(8).RawPacket({A, B}).RunPacket(2, C).Build(), 9,
         {{A, B}, {A, B}, {A, B}}},
        // The run pixel's missing bytes are the previous run pixel's.
        {"24-bit run pixel cut short", TgaBuilder(10, 24, 2, 2).RunPacket(2, A).RunPacket(2, 0xFF0000FF).Build(),
         6, {{0xFF1020FF, 0xFF1020FF}, {A, A}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pixel data starts right at byte 18 because these files have no image ID.
        std::vector<std::uint8_t> bytes(c.file.begin(), c.file.begin() + 18 + c.cut);
        PixmapRef pixmap = Load(bytes);
        ASSERT_NE(pixmap, nullptr);
        EXPECT_EQ(PixelsOf(*pixmap), c.expected);
    }
}

// The packets cover exactly 5 x 4 = 20 pixels (7 + 7 + 6). Cuts start at 18, where the header is
// just complete, and move on through the image ID, packet headers and pixels; only the size is
// compared.
TEST(TgaReader, EveryCutOfARunLengthFileLoadsAtFullSize) {
    const std::vector<std::uint8_t> file = TgaBuilder(10, 32, 5, 4)
                                               .ImageId("id")
                                               .RunPacket(7, A)
                                               .RawPacket({B, C, D, E, A, B, C})
                                               .RunPacket(6, 0x00FFFFFF)
                                               .Build();
    for (std::size_t length = 18; length <= file.size(); ++length) {
        PixmapRef pixmap = Load(std::vector<std::uint8_t>(file.begin(), file.begin() + length));
        ASSERT_NE(pixmap, nullptr) << length;
        EXPECT_EQ(pixmap->width, 5);
        EXPECT_EQ(pixmap->height, 4);
    }
}

TEST(TgaReader, ThirtyTwoBitImageWithNoAlphaAnywhereLoadsOpaque) {
    struct Case {
        const char* name;
        std::uint8_t type, descriptor;
        std::vector<std::uint32_t> pixels;  // file order, one pixel a row
        Rows expected;
    };
    // A 32-bit image loads opaque when the descriptor declares no alpha bits and each fourth byte
    // is 0. Declared alpha bits, or a single fourth byte other than 0, keep the stored values. The
    // decision needs the whole image: in the last case the first pixel stays transparent because
    // of the second.
    const std::vector<Case> cases = {
        {"no alpha bits, all fourth bytes 0", 2, 0x00, {0x00102030, 0x00405060}, {{0xFF405060}, {0xFF102030}}},
        {"same, top row first", 2, 0x20, {0x00102030, 0x00405060}, {{0xFF102030}, {0xFF405060}}},
        {"same, run-length", 10, 0x00, {0x00102030, 0x00405060}, {{0xFF405060}, {0xFF102030}}},
        {"alpha bits declared", 2, 0x08, {0x00102030, 0x00405060}, {{0x00405060}, {0x00102030}}},
        {"one fourth byte set", 2, 0x00, {0x00102030, 0x01405060}, {{0x01405060}, {0x00102030}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TgaBuilder file(c.type, 32, 1, 2);
        file.Descriptor(c.descriptor);
        if (c.type == 2)
            file.Pixels(c.pixels);
        else
            file.RawPacket(c.pixels);
        PixmapRef pixmap = Load(file.Build());
        ASSERT_NE(pixmap, nullptr);
        EXPECT_EQ(PixelsOf(*pixmap), c.expected);
    }
}

// Damaged files either fail a header test or load at the size their header
// declares; run under the sanitizers, this also shows no stray memory access.
TEST(TgaReader, EveryBitFlipLoadsAtTheDeclaredSizeOrIsRefused) {
    for (std::uint8_t bits : {16, 24, 32}) {
        // The 5 + 3 + 4 pixels fill the 4 x 3 image, and the ID adds a byte to damage between
        // header and packets. At 16 bits only the low half of a value is stored, 0x2030 for the
        // first run.
        const std::vector<std::uint8_t> file = TgaBuilder(10, bits, 4, 3)
                                                   .ImageId("x")
                                                   .RunPacket(5, 0xFF102030)
                                                   .RawPacket({0xFF405060, 0x80708090, 0x00A0B0C0})
                                                   .RunPacket(4, 0x7FFFFFFF)
                                                   .Build();
        for (std::size_t bit = 0; bit < file.size() * 8; ++bit) {
            std::vector<std::uint8_t> damaged = file;
            // Bit 100, for example, is bit 4 of byte 12, the low byte of the width, and turns 4
            // into 20.
            damaged[bit / 8] ^= static_cast<std::uint8_t>(1u << bit % 8);
            PixmapRef pixmap = Load(damaged);
            if (!pixmap) continue;
            // The expected size comes from the damaged bytes, not from the 4 x 3 that was built,
            // since a flip in bytes 12 to 15 declares another size.
            EXPECT_EQ(pixmap->width, damaged[12] | damaged[13] << 8) << bit;
            EXPECT_EQ(pixmap->height, damaged[14] | damaged[15] << 8) << bit;
        }
    }
}

}  // namespace
}  // namespace pngbleed
