/*
 * Builds bitmap files in memory, loads them through TPixmapLoaderBMP and compares pixels, pixmap
 * format and the stream position reached. A BmpFile describes one file by its fields; Build turns
 * it into bytes, Load runs the reader over them, and PixelsOf turns the pixmap into rows of ARGB
 * values. Rows go into a BmpFile in file order, normally bottom first, but expected pixels are
 * listed top first. The later tests cut or damage the built bytes before loading, to fix what the
 * reader does with input that ends early or contradicts itself.
 */
#include "image/codecs/bmp_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <vector>

#include "image/memory_stream.h"

namespace pngbleed {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Rows = std::vector<std::vector<ArgbPixel>>;

// Least significant byte first, as a bitmap file stores its numbers. Higher bits are dropped, so
// 0x1234 becomes 0x34, 0x12.
void Put16(Bytes& out, std::uint32_t v) { out.insert(out.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); }
void Put32(Bytes& out, std::uint32_t v) {
    out.insert(out.end(), {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)});
}

// Row padding, never a pixel value in these tests.
constexpr std::uint8_t kPad = 0xEE;

// A bitmap file written field by field. Rows are given in file order without
// their padding, which Build adds.
struct BmpFile {
    // The defaults describe one uncompressed 24-bit pixel, and a test names only what differs.
    // Designated initializers must follow the order of declaration, so moving a field breaks the
    // tests that name it.
    std::int32_t width = 1;
    // A negative value says that the first row in the file is the top one.
    std::int32_t height = 1;
    std::uint16_t bits = 24;
    std::uint32_t compression = 0;
    // Signed so that tests can write a negative count; it is stored as its 32-bit pattern.
    std::int32_t coloursUsed = 0;
    // Counts its own four bytes. 12 switches Build to the short layout with 16-bit sides and
    // palette entries of 3 bytes.
    std::uint32_t headerSize = 40;
    std::optional<std::uint32_t> dataOffset = {};  // default: where the rows are put
    std::vector<std::uint32_t> headerMasks = {};   // written from byte 40 of a larger header
    Bytes afterHeader = {};                        // e.g. the masks after a 40-byte header
    std::vector<std::uint32_t> palette = {};       // 0x00RRGGBB, stored blue, green, red, 0 (3 bytes for OS/2 1.x)
    Bytes gap = {};                                // between palette and rows
    // A row may be shorter or longer than the width asks for, since Build pads what it is given
    // and checks nothing.
    std::vector<Bytes> rows = {};

    // The header and the parts after it are gathered first, because the file header in front needs
    // their sizes. The order in the file is file header, header size, rest of the header,
    // afterHeader, palette, gap, rows.
    Bytes Build() const {
        Bytes info;
        // Four fields of 2 bytes plus the size field make the 12 bytes. There is no place here for
        // compression, colours used or masks, so those fields are ignored.
        if (headerSize == 12) {
            Put16(info, width);
            Put16(info, height);
            Put16(info, 1);
            Put16(info, bits);
        } else {
            for (std::uint32_t v : {std::uint32_t(width), std::uint32_t(height)}) Put32(info, v);
            Put16(info, 1);
            Put16(info, bits);
            // With these six values the header is 36 bytes long without its size field, so the
            // masks that follow start at byte 40.
            for (std::uint32_t v : {compression, 0u, 2835u, 2835u, std::uint32_t(coloursUsed), 0u}) Put32(info, v);
            for (std::uint32_t m : headerMasks) Put32(info, m);
            // The size field is written separately, hence the 4. A small size cuts fields off: 16
            // leaves 12 bytes, which end after the bit count. A large one is filled with zeros.
            // Sizes of 4 or less would leave nothing, so they get the fields of a 40-byte header.
            info.resize(headerSize > 4 ? headerSize - 4 : 36, 0);
        }
        Bytes body = afterHeader;
        for (std::uint32_t entry : palette) {
            body.insert(body.end(), {std::uint8_t(entry), std::uint8_t(entry >> 8), std::uint8_t(entry >> 16)});
            if (headerSize != 12) body.push_back(0);
        }
        body.insert(body.end(), gap.begin(), gap.end());
        // Must be taken before the rows are appended. 14 bytes of file header and 4 of header size
        // come first, so a plain 40-byte header gives 14 + 4 + 36 = 54, and two palette entries
        // move the rows to 62.
        const std::uint32_t rowsAt = static_cast<std::uint32_t>(14 + 4 + info.size() + body.size());
        for (const Bytes& row : rows) {
            body.insert(body.end(), row.begin(), row.end());
            // Fills the row up to a multiple of 4: 6 bytes get 2 more and 3 get 1. The outer
            // remainder turns 4 into 0 for a row that already fits.
            body.insert(body.end(), (4 - row.size() % 4) % 4, kPad);
        }
        Bytes out = {'B', 'M'};
        // The body holds the rows by now, so this is the size of the whole file: 18 + 36 + 16 = 70
        // for the 2x2 image at 24 bits.
        Put32(out, static_cast<std::uint32_t>(18 + info.size() + body.size()));
        Put32(out, 0);
        // An offset set by a test is written as it is, even where it contradicts the real place of
        // the rows, which does not move.
        Put32(out, dataOffset.value_or(rowsAt));
        Put32(out, headerSize);
        out.insert(out.end(), info.begin(), info.end());
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
};


// The position is kept next to the pixmap because it shows how much was read, also when the file
// was refused and there is no pixmap.
struct Loaded {
    PixmapRef pixmap;
    std::int32_t consumed;
};

// The stream starts at 0 and is not rewound, so its position after loading is the number of bytes
// taken.
Loaded Load(const Bytes& bytes) {
    TPixmapLoaderBMP reader;
    TMemoryStream stream(bytes);
    PixmapRef pixmap = reader.LoadPixmap(stream);
    return {pixmap, stream.Pos()};
}

// Goes through ReadPixel, so pixmaps of different formats can be compared with the same ARGB
// values. A height of 0 gives no rows.
Rows PixelsOf(const TPixmap& pixmap) {
    Rows rows(pixmap.height, std::vector<ArgbPixel>(pixmap.width));
    for (std::int32_t y = 0; y < pixmap.height; ++y)
        for (std::int32_t x = 0; x < pixmap.width; ++x) rows[y][x] = pixmap.ReadPixel(x, y);
    return rows;
}

// Red, green and blue have three different bytes each, so a mix-up of channels changes the value.
// They are written as 0x00RRGGBB, the form in which BmpFile takes its palette.
constexpr std::uint32_t kRed = 0xC01020, kGreen = 0x20C030, kBlue = 0x1030C0, kGrey = 0x808080;
// Palette entries carry no alpha, and the pixels read through them are expected with alpha 255.
constexpr ArgbPixel Opaque(std::uint32_t rgb) { return 0xFF000000u | rgb; }
constexpr ArgbPixel kBlack = 0xFF000000;

TEST(BmpReader, OtherContentIsRefusedAfterTwoBytes) {
    const std::vector<Bytes> inputs = {
        {},
        {'B'},
        {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A},
        {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F'},
        {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0, 0x10, 0x20, 0x30},  // TGA
        {'B', 'A', 0x28, 0, 0, 0},
    };
    // Input shorter than the two signature bytes is used up and refused as well: the empty one
    // leaves the position at 0, the single 'B' at 1. "BA" shows that the second byte counts.
    for (const Bytes& input : inputs) {
        const Loaded loaded = Load(input);
        EXPECT_EQ(loaded.pixmap, nullptr);
        EXPECT_EQ(loaded.consumed, std::min<std::int32_t>(2, static_cast<std::int32_t>(input.size())));
    }
}

// Checks the stream position along with the pixels, so that a palette or row of the wrong length
// is noticed even if the pixels happen to match.
TEST(BmpReader, DecodesEachBitCount) {
    struct Case {
        const char* name;
        BmpFile file;
        // Images with a palette are expected in the same format as 24-bit ones; only 32 bits give
        // a format with alpha.
        std::int32_t format;
        Rows expected;  // top row first
        std::int32_t consumed;
    };
    // The positions add up as headers, palette and padded rows. In the first case a row of 6 bytes
    // is padded to 8, so two rows end at 54 + 16. Nine pixels of one bit take 2 bytes, padded to
    // 4, after two palette entries: 62 + 4. Indexes beyond the palette, such as 2 and 255 with two
    // colours, come out black.
    const std::vector<Case> cases = {
        {"24-bit 2x2: rows padded to 8 bytes, bottom row first",
         {.width = 2, .height = 2, .rows = {{0x30, 0x20, 0x10, 0x60, 0x50, 0x40}, {3, 2, 1, 6, 5, 4}}},
         FORMAT_BGR888, {{0xFF010203, 0xFF040506}, {0xFF102030, 0xFF405060}}, 54 + 16},
        {"1-bit 9 wide: pixel 8 is the top bit of byte 1",
         {.width = 9, .bits = 1, .palette = {kRed, kBlue}, .rows = {{0b10100000, 0b10000000}}},
         FORMAT_BGR888,
         {{Opaque(kBlue), Opaque(kRed), Opaque(kBlue), Opaque(kRed), Opaque(kRed), Opaque(kRed), Opaque(kRed),
           Opaque(kRed), Opaque(kBlue)}},
         62 + 4},
        {"1-bit reads two entries whatever colours used says",
         {.width = 2, .bits = 1, .coloursUsed = 1, .palette = {kRed, kBlue}, .rows = {{0b01000000}}},
         FORMAT_BGR888, {{Opaque(kRed), Opaque(kBlue)}}, 62 + 4},
        {"4-bit 3 wide: high nibble first",
         {.width = 3, .bits = 4, .coloursUsed = 3, .palette = {kRed, kGreen, kBlue}, .rows = {{0x21, 0x0F}}},
         FORMAT_BGR888, {{Opaque(kBlue), Opaque(kGreen), Opaque(kRed)}}, 54 + 12 + 4},
        {"4-bit with no colours used reads 16 entries",
         {.width = 2, .bits = 4, .palette = {kRed, kGreen, kBlue, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kGrey},
          .rows = {{0xF2}}},
         FORMAT_BGR888, {{Opaque(kGrey), Opaque(kBlue)}}, 54 + 64 + 4},
        {"8-bit with two colours: rows at 62, higher indexes black",
         {.width = 3, .height = 2, .bits = 8, .coloursUsed = 2, .palette = {kRed, kGreen}, .rows = {{0, 1, 2}, {255, 1, 0}}},
         FORMAT_BGR888, {{kBlack, Opaque(kGreen), Opaque(kRed)}, {Opaque(kRed), Opaque(kGreen), kBlack}}, 62 + 8},
        {"8-bit with no colours used reads 256 entries",
         {.width = 1, .bits = 8, .palette = std::vector<std::uint32_t>(256, kBlue), .rows = {{200}}},
         FORMAT_BGR888, {{Opaque(kBlue)}}, 54 + 1024 + 4},
        {"8-bit with negative colours used reads no palette",
         {.width = 2, .bits = 8, .coloursUsed = -1, .rows = {{0, 1}}}, FORMAT_BGR888, {{kBlack, kBlack}}, 54 + 4},
        {"4-bit with negative colours used reads no palette",
         {.width = 2, .bits = 4, .coloursUsed = -5, .rows = {{0x01}}}, FORMAT_BGR888, {{kBlack, kBlack}}, 54 + 4},
        {"32-bit keeps the fourth byte as alpha",
         {.width = 2, .bits = 32, .rows = {{0x30, 0x20, 0x10, 0x80, 0x60, 0x50, 0x40, 0x00}}},
         FORMAT_BGRA8888, {{0x80102030, 0x00405060}}, 54 + 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded loaded = Load(c.file.Build());
        ASSERT_NE(loaded.pixmap, nullptr);
        EXPECT_EQ(loaded.pixmap->format, c.format);
        EXPECT_EQ(PixelsOf(*loaded.pixmap), c.expected);
        // The padding of the last row has been read too, so the position is the end of the file.
        EXPECT_EQ(loaded.consumed, c.consumed);
    }
}

// A null pixmap is the only sign of refusal that is checked here, not how far the reader got.
TEST(BmpReader, UnsupportedKindsGiveNoPixmap) {
    struct Case {
        const char* name;
        BmpFile file;
    };
    // Three masks of 4 bytes, lowest byte first: 0xF800, 0x07E0 and 0x001F. They split a pixel
    // inside its bytes.
    const Bytes masks565 = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
    const Bytes masks32 = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0};
    const Bytes masks565At32 = {0, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
    // Red and green both have the mask 0x00FF0000, so each mask is a whole byte but two channels
    // would share it.
    const Bytes masksSameByte = {0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0, 0};
    // The kinds are refused by what the header says, not by their data. The 24-bit rows labelled
    // as JPEG or PNG are ordinary pixels that would decode with compression 0.
    const std::vector<Case> cases = {
        {"0 bits", {.bits = 0, .rows = {{1, 2, 3}}}},
        {"2 bits", {.bits = 2, .coloursUsed = 4, .palette = {kRed, kGreen, kBlue, kGrey}, .rows = {{0x40}}}},
        {"16 bits", {.bits = 16, .rows = {{0xFF, 0x7F}}}},
        {"16-bit bit fields", {.bits = 16, .compression = 3, .afterHeader = masks565, .rows = {{0xFF, 0xFF}}}},
        {"64 bits", {.bits = 64, .rows = {Bytes(8, 0x40)}}},
        {"8-bit run-length", {.bits = 8, .compression = 1, .coloursUsed = 1, .palette = {kRed}, .rows = {{1, 0, 0, 1}}}},
        {"4-bit run-length", {.bits = 4, .compression = 2, .coloursUsed = 1, .palette = {kRed}, .rows = {{1, 0, 0, 1}}}},
        {"24-bit run-length", {.bits = 24, .compression = 4, .headerSize = 64, .rows = {{1, 1, 2, 3}}}},
        {"embedded JPEG", {.bits = 0, .compression = 4, .headerSize = 124, .rows = {{0xFF, 0xD8, 0xFF, 0xE0}}}},
        {"embedded PNG", {.bits = 0, .compression = 5, .headerSize = 124, .rows = {{0x89, 'P', 'N', 'G'}}}},
        {"24 bits labelled as JPEG", {.bits = 24, .compression = 4, .rows = {{1, 2, 3}}}},
        {"24 bits labelled as PNG", {.bits = 24, .compression = 5, .rows = {{1, 2, 3}}}},
        {"32-bit bit fields that are not whole bytes", {.bits = 32, .compression = 3, .afterHeader = masks565At32, .rows = {{1, 2, 3, 4}}}},
        {"two masks on one byte", {.bits = 32, .compression = 3, .afterHeader = masksSameByte, .rows = {{1, 2, 3, 4}}}},
        {"alpha mask on the red byte",
         {.bits = 32, .compression = 6, .headerSize = 56, .headerMasks = {0xFF0000, 0xFF00, 0xFF, 0xFF0000}, .rows = {{1, 2, 3, 4}}}},
        {"8-bit bit fields", {.bits = 8, .compression = 3, .coloursUsed = 1, .afterHeader = masks32, .palette = {kRed}, .rows = {{0}}}},
        {"24-bit bit fields", {.bits = 24, .compression = 3, .afterHeader = masks32, .rows = {{1, 2, 3}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Load(c.file.Build()).pixmap, nullptr);
    }
}

// These masks name the byte order that an uncompressed 32-bit image has anyway, so the pixels must
// equal those of the 32-bit case above.
TEST(BmpReader, StandardBitFieldsDecodeAsUncompressed) {
    const Bytes row = {0x30, 0x20, 0x10, 0x80, 0x60, 0x50, 0x40, 0x00};
    const Bytes masksAfterHeader = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0};
    // The masks stand after a 40-byte header, inside a 124-byte one with an alpha mask, and inside
    // a 56-byte one whose alpha mask is 0. With no alpha mask or an empty one, the byte that no
    // colour uses is still read as alpha.
    const std::vector<BmpFile> files = {
        {.width = 2, .bits = 32, .compression = 3, .afterHeader = masksAfterHeader, .rows = {row}},
        {.width = 2, .bits = 32, .compression = 3, .headerSize = 124,
         .headerMasks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, .rows = {row}},
        {.width = 2, .bits = 32, .compression = 3, .headerSize = 56, .headerMasks = {0xFF0000, 0xFF00, 0xFF, 0}, .rows = {row}},
    };
    for (const BmpFile& file : files) {
        // The header size differs in each of the three, which is enough to tell them apart in a
        // failure.
        SCOPED_TRACE(file.headerSize);
        const Loaded loaded = Load(file.Build());
        ASSERT_NE(loaded.pixmap, nullptr);
        EXPECT_EQ(PixelsOf(*loaded.pixmap), (Rows{{0x80102030, 0x00405060}}));
    }
}

// Masks of whole bytes in any order, with compression 3 (bit fields) or 6
// (alpha bit fields), are decoded by their masks. Pixels are given as the
// bytes stored for ARGB 0x80102030 and 0x00405060.
TEST(BmpReader, BitFieldsOfWholeBytesInAnyOrderAreDecodedByTheirMasks) {
    struct Case {
        const char* name;
        BmpFile file;
    };
    // Gives the masks as file bytes in the order red, green, blue and, if present, alpha.
    // Compression 6 has the fourth one, so 16 bytes follow a 40-byte header instead of 12.
    auto masks = [](std::vector<std::uint32_t> values) {
        Bytes out;
        for (std::uint32_t v : values) Put32(out, v);
        return out;
    };
    // The lowest byte of a mask is the first byte stored. A red mask of 0xFF therefore picks 0x10
    // here, while in the next array 0x10 is the fourth byte and needs 0xFF000000.
    const Bytes rgbaBytes = {0x10, 0x20, 0x30, 0x80, 0x40, 0x50, 0x60, 0x00};  // R G B A
    const Bytes abgrBytes = {0x80, 0x30, 0x20, 0x10, 0x00, 0x60, 0x50, 0x40};  // A B G R
    const Bytes argbBytes = {0x80, 0x10, 0x20, 0x30, 0x00, 0x40, 0x50, 0x60};  // A R G B
    // The first case names only three masks, all in the upper bytes, so the first stored byte,
    // 0x80, is left over and becomes the alpha.
    const std::vector<Case> cases = {
        {"RGBA in the high bytes, no alpha mask",
         {.width = 2, .bits = 32, .compression = 3, .afterHeader = masks({0xFF000000, 0xFF0000, 0xFF00}),
          .rows = {abgrBytes}}},
        {"RGBA in the high bytes, alpha mask in the header",
         {.width = 2, .bits = 32, .compression = 3, .headerSize = 124,
          .headerMasks = {0xFF000000, 0xFF0000, 0xFF00, 0xFF}, .rows = {abgrBytes}}},
        {"R in the low byte, A in the high byte",
         {.width = 2, .bits = 32, .compression = 3, .headerSize = 108,
          .headerMasks = {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, .rows = {rgbaBytes}}},
        {"alpha bit fields after a 40-byte header",
         {.width = 2, .bits = 32, .compression = 6, .afterHeader = masks({0xFF000000, 0xFF0000, 0xFF00, 0xFF}),
          .rows = {abgrBytes}}},
        {"alpha bit fields, R in the low byte",
         {.width = 2, .bits = 32, .compression = 6, .afterHeader = masks({0xFF, 0xFF00, 0xFF0000, 0xFF000000}),
          .rows = {rgbaBytes}}},
        {"alpha bit fields, A R G B",
         {.width = 2, .bits = 32, .compression = 6, .headerSize = 56,
          .headerMasks = {0xFF00, 0xFF0000, 0xFF000000, 0xFF}, .rows = {argbBytes}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded loaded = Load(c.file.Build());
        ASSERT_NE(loaded.pixmap, nullptr);
        EXPECT_EQ(loaded.pixmap->format, FORMAT_BGRA8888);
        // The second pixel keeps its alpha of 0, because the first one has an alpha that is not 0.
        EXPECT_EQ(PixelsOf(*loaded.pixmap), (Rows{{0x80102030, 0x00405060}}));
    }

    // An alpha byte that is 0 everywhere means opaque, whichever byte it is.
    const BmpFile clear = {.width = 2, .bits = 32, .compression = 6,
                           .afterHeader = masks({0xFF000000, 0xFF0000, 0xFF00, 0xFF}),
                           .rows = {{0x00, 0x30, 0x20, 0x10, 0x00, 0x60, 0x50, 0x40}}};
    const Loaded opaque = Load(clear.Build());
    ASSERT_NE(opaque.pixmap, nullptr);
    // The colours are the same as above and only the alpha is replaced, by 255.
    EXPECT_EQ(PixelsOf(*opaque.pixmap), (Rows{{0xFF102030, 0xFF405060}}));
}

TEST(BmpReader, HeaderSizeAndDataOffsetPlaceThePaletteAndRows) {
    struct Case {
        const char* name;
        BmpFile file;
        Rows expected;
    };
    // Three different colours with the indexes 0, 1, 2 make a shift visible: a palette or row read
    // from the wrong place no longer gives red, green, blue.
    const std::vector<std::uint32_t> palette = {kRed, kGreen, kBlue};
    const Bytes indexes = {0, 1, 2};
    const Rows rgb = {{Opaque(kRed), Opaque(kGreen), Opaque(kBlue)}};
    // The palette starts at 14 plus the header size, known or not: at 122 for 108 bytes. The short
    // OS/2 palette runs from 26 to the data offset 35, and 9 bytes make 3 entries. Each gap byte
    // is 2, so rows read from the gap would be all blue. Offset 60 lies inside the palette, which
    // ends at 66, so the rows are read from 66. The offset beyond 2 GiB leaves no data to read,
    // hence a black pixel.
    const std::vector<Case> cases = {
        {"version 4 header", {.width = 3, .bits = 8, .coloursUsed = 3, .headerSize = 108, .palette = palette, .rows = {indexes}}, rgb},
        {"version 5 header", {.width = 3, .bits = 8, .coloursUsed = 3, .headerSize = 124, .palette = palette, .rows = {indexes}}, rgb},
        {"header larger than any known", {.width = 3, .bits = 8, .coloursUsed = 3, .headerSize = 140, .palette = palette, .rows = {indexes}}, rgb},
        {"odd header size", {.width = 3, .bits = 8, .coloursUsed = 3, .headerSize = 66, .palette = palette, .rows = {indexes}}, rgb},
        {"OS/2 2.x header of 16 bytes: colours used past its end read as 0",
         {.width = 2, .bits = 1, .headerSize = 16, .palette = {kRed, kBlue}, .rows = {{0x40}}},
         {{Opaque(kRed), Opaque(kBlue)}}},
        {"OS/2 1.x header: 16-bit sides, 3-byte entries",
         {.width = 3, .bits = 8, .headerSize = 12, .palette = std::vector<std::uint32_t>(256, kGrey), .rows = {indexes}},
         {{Opaque(kGrey), Opaque(kGrey), Opaque(kGrey)}}},
        {"OS/2 1.x with a short palette, known from the data offset",
         {.width = 3, .bits = 8, .headerSize = 12, .palette = palette, .rows = {indexes}}, rgb},
        {"gap between palette and rows",
         {.width = 3, .bits = 8, .coloursUsed = 3, .palette = palette, .gap = Bytes(10, 2), .rows = {indexes}}, rgb},
        {"gap after a 24-bit image's palette",
         {.width = 1, .bits = 24, .coloursUsed = 2, .palette = {kRed, kGreen}, .rows = {{0x30, 0x20, 0x10}}},
         {{0xFF102030}}},
        // An offset pointing back into the headers or palette is not followed.
        {"offset inside the palette", {.width = 3, .bits = 8, .coloursUsed = 3, .dataOffset = 60, .palette = palette, .rows = {indexes}}, rgb},
        {"offset 0", {.width = 3, .bits = 8, .coloursUsed = 3, .dataOffset = 0, .palette = palette, .rows = {indexes}}, rgb},
        {"offset beyond 2 GiB", {.width = 1, .bits = 24, .dataOffset = 0xFFFFFFF0, .rows = {{1, 2, 3}}}, {{kBlack}}},
        {"8-bit with more colours than the table: the surplus is skipped",
         {.width = 2, .bits = 8, .coloursUsed = 258, .dataOffset = 0, .palette = [] {
              // With the data offset 0 the reader has to pass the two surplus entries itself to
              // reach the rows at 54 + 258 * 4 = 1086. If it stopped after 256 entries, it would
              // take palette bytes for indexes, and the first pixel would not be red.
              std::vector<std::uint32_t> p(258, kGreen);
              p[0] = kRed;
              return p;
          }(), .rows = {{0, 255}}},
         {{Opaque(kRed), Opaque(kGreen)}}},
        {"4-bit with more colours than the table",
         {.width = 2, .bits = 4, .coloursUsed = 20, .dataOffset = 0, .palette = std::vector<std::uint32_t>(20, kBlue),
          .rows = {{0x0F}}},
         {{Opaque(kBlue), Opaque(kBlue)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded loaded = Load(c.file.Build());
        ASSERT_NE(loaded.pixmap, nullptr);
        EXPECT_EQ(PixelsOf(*loaded.pixmap), c.expected);
    }
}

TEST(BmpReader, NegativeHeightMeansTopRowFirst) {
    // The same rows with a height of 3 would come out blue, green, red.
    const BmpFile file = {.width = 1, .height = -3, .bits = 8, .coloursUsed = 3, .palette = {kRed, kGreen, kBlue},
                          .rows = {{0}, {1}, {2}}};
    const Loaded loaded = Load(file.Build());
    ASSERT_NE(loaded.pixmap, nullptr);
    EXPECT_EQ(PixelsOf(*loaded.pixmap), (Rows{{Opaque(kRed)}, {Opaque(kGreen)}, {Opaque(kBlue)}}));
}

TEST(BmpReader, SizesThatCannotBeRepresentedGiveNoPixmap) {
    // A width has no meaning when negative, and INT32_MIN cannot be negated in 32 bits. 40000 x
    // 40000 is 1.6 billion pixels, which still fits in 31 bits, but at 3 bytes each they need 4.8
    // billion bytes, which do not.
    const std::vector<std::pair<std::int32_t, std::int32_t>> sides = {
        {-1, 1}, {-127, 64}, {1, INT32_MIN}, {3000000, 2000000}, {INT32_MAX, 1}, {1, INT32_MAX}, {40000, -40000},
    };
    for (const auto& [w, h] : sides) {
        // A small bit count does not help: palette images are expanded to 3 bytes per pixel, so
        // the pixmap can be too large although the file's rows are short.
        for (std::uint16_t bits : {1, 8, 24, 32}) {
            SCOPED_TRACE(::testing::Message() << w << "x" << h << " at " << bits << " bits");
            // There are only four bytes of row data, so the refusal has to come from the sides in
            // the header.
            EXPECT_EQ(Load(BmpFile{.width = w, .height = h, .bits = bits, .rows = {{1, 2, 3, 4}}}.Build()).pixmap, nullptr);
        }
    }
}

// A side of 0 is not an error: the result is a pixmap, not null, and it keeps the other side as
// declared.
TEST(BmpReader, EmptySidesGiveAnEmptyPixmapAndReadNoRows) {
    for (const auto& [w, h] : std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 5}, {5, 0}, {0, 0}, {0, -3}}) {
        SCOPED_TRACE(::testing::Message() << w << "x" << h);
        // The gap keeps the rows away from the palette, so the reader would have to move on by 8
        // bytes to reach them, and the position would show it.
        const BmpFile file = {.width = w, .height = h, .bits = 8, .coloursUsed = 2, .palette = {kRed, kGreen},
                              .gap = Bytes(8, 0), .rows = {{1, 2, 3, 4}}};
        const Loaded loaded = Load(file.Build());
        ASSERT_NE(loaded.pixmap, nullptr);
        EXPECT_EQ(loaded.pixmap->width, w);
        EXPECT_EQ(loaded.pixmap->height, h < 0 ? -h : h);
        // Headers and two palette entries of 4 bytes, with neither the gap nor a row touched.
        EXPECT_EQ(loaded.consumed, 54 + 8);
    }
}

// The rule looks at the whole image, so it cannot be settled before the last row has been read.
TEST(BmpReader, ThirtyTwoBitImageWithNoAlphaAnywhereLoadsOpaque) {
    struct Case {
        const char* name;
        std::vector<Bytes> rows;
        Rows expected;
    };
    // In the second case the only alpha that is not 0 sits in the second row of the file. Deciding
    // row by row would wrongly turn the first row, the lower one, opaque; here it keeps its 0.
    const std::vector<Case> cases = {
        {"all fourth bytes 0", {{0x30, 0x20, 0x10, 0}, {0x60, 0x50, 0x40, 0}}, {{0xFF405060}, {0xFF102030}}},
        {"one fourth byte set", {{0x30, 0x20, 0x10, 0}, {0x60, 0x50, 0x40, 1}}, {{0x01405060}, {0x00102030}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded loaded = Load(BmpFile{.width = 1, .height = 2, .bits = 32, .rows = c.rows}.Build());
        ASSERT_NE(loaded.pixmap, nullptr);
        EXPECT_EQ(PixelsOf(*loaded.pixmap), c.expected);
    }
}

TEST(BmpReader, DataThatEndsEarlyRepeatsTheRowBuffer) {
    // The two rows of nines are cut off below. They would show up in the result only if something
    // read past the end of the data.
    const BmpFile file = {.width = 2, .height = 4, .rows = {{0x30, 0x20, 0x10, 0x60, 0x50, 0x40},
                                                             {3, 2, 1, 6, 5, 4},
                                                             {9, 9, 9, 9, 9, 9},
                                                             {9, 9, 9, 9, 9, 9}}};
    Bytes bytes = file.Build();
    // Headers, one padded row, then 3, 2, 1 and 6 of the second row.
    bytes.resize(54 + 8 + 4);  // the second row stops after its first pixel and one byte
    const Loaded loaded = Load(bytes);
    ASSERT_NE(loaded.pixmap, nullptr);
    // The cut pixel has its new blue byte and the first row's green and red.
    const Rows expected = {{0xFF010203, 0xFF405006}, {0xFF010203, 0xFF405006}, {0xFF010203, 0xFF405006},
                           {0xFF102030, 0xFF405060}};
    EXPECT_EQ(PixelsOf(*loaded.pixmap), expected);

    // With no row data at all the row buffer is still zeros, which gives black, and the alpha is
    // 255 because 24-bit pixels have none.
    const Loaded headerOnly = Load(Bytes(bytes.begin(), bytes.begin() + 54));
    ASSERT_NE(headerOnly.pixmap, nullptr);
    EXPECT_EQ(PixelsOf(*headerOnly.pixmap), Rows(4, {kBlack, kBlack}));
}

TEST(BmpReader, EveryCutOfAFileGivesNoPixmapOrAFullSizeOne) {
    const BmpFile file = {.width = 5, .height = 3, .bits = 4, .coloursUsed = 3, .palette = {kRed, kGreen, kBlue},
                          .rows = {{0x01, 0x20, 0x10}, {0x22, 0x11, 0x00}, {0x12, 0x01, 0x20}}};
    const Bytes bytes = file.Build();
    // Runs from the empty file to the complete one, both included.
    for (std::size_t length = 0; length <= bytes.size(); ++length) {
        const Loaded loaded = Load(Bytes(bytes.begin(), bytes.begin() + length));
        // The bit count is at bytes 28 and 29. A file of 29 bytes has its low byte, 4, and the
        // missing high byte reads as 0, so the image is accepted from there on. Shorter ones have
        // no signature or a bit count of 0.
        if (length < 29) {  // the bit count is missing and reads as 0
            EXPECT_EQ(loaded.pixmap, nullptr) << length;
        } else {
            // Missing palette entries and rows do not lead to a refusal, and the sides are
            // complete by this length.
            ASSERT_NE(loaded.pixmap, nullptr) << length;
            EXPECT_EQ(loaded.pixmap->width, 5);
            EXPECT_EQ(loaded.pixmap->height, 3);
        }
    }
}

// Damaged files give no pixmap or one of the size their header declares; run
// under the sanitizers, this also shows no stray memory access. The high bytes
// of the sides are left alone: flipping them asks for images of up to 2 GiB,
// which load legitimately but slowly (sizes are covered above).
TEST(BmpReader, EveryBitFlipLoadsAtTheDeclaredSizeOrIsRefused) {
    // One file for each way through the header: a palette with a 40-byte header, rows from the top
    // with 108 bytes, bit fields, and the 12-byte layout.
    const std::vector<BmpFile> files = {
        {.width = 5, .height = 3, .bits = 4, .coloursUsed = 3, .palette = {kRed, kGreen, kBlue},
         .rows = {{0x01, 0x20, 0x10}, {0x22, 0x11, 0x00}, {0x12, 0x01, 0x20}}},
        {.width = 3, .height = -2, .bits = 8, .coloursUsed = 2, .headerSize = 108, .palette = {kRed, kGreen},
         .rows = {{0, 1, 0}, {1, 1, 0}}},
        {.width = 2, .height = 2, .bits = 32, .compression = 3, .afterHeader = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0},
         .rows = {Bytes(8, 0x11), Bytes(8, 0x22)}},
        {.width = 9, .height = 2, .bits = 1, .headerSize = 12, .palette = {kRed, kBlue}, .rows = {{0xA5, 0x80}, {0x5A, 0}}},
    };
    for (const BmpFile& file : files) {
        const Bytes bytes = file.Build();
        for (std::size_t bit = 0; bit < bytes.size() * 8; ++bit) {
            const std::size_t at = bit / 8;
            const bool core = file.headerSize == 12;
            // In the 12-byte layout the sides take bytes 18 to 21 with their high bytes at 19 and
            // 21. Otherwise they are 4 bytes each from 18 and 22, and the upper three of both are
            // left out.
            if (core ? at == 19 || at == 21 : (at >= 19 && at <= 21) || (at >= 23 && at <= 25)) continue;
            Bytes damaged = bytes;
            damaged[at] ^= static_cast<std::uint8_t>(1u << bit % 8);
            const Loaded loaded = Load(damaged);
            // Refusal is an accepted outcome for any flip; the sides are compared only when
            // something was loaded.
            if (!loaded.pixmap) continue;
            // Puts four little-endian bytes together from the damaged copy, so a flip in a side
            // changes the expected size as well.
            const auto i32 = [&](std::size_t i) {
                return static_cast<std::int32_t>(damaged[i] | damaged[i + 1] << 8 | damaged[i + 2] << 16 |
                                                 static_cast<std::uint32_t>(damaged[i + 3]) << 24);
            };
            // A flip can change the header size away from 12, and then the same bytes stand for
            // 32-bit sides. With 13, the sides 9 and 2 would read as one width, 9 + 2 * 65536 =
            // 131081.
            const std::int64_t w = core && damaged[14] == 12 ? damaged[18] | damaged[19] << 8 : i32(18);
            const std::int64_t h = core && damaged[14] == 12 ? damaged[20] | damaged[21] << 8 : i32(22);
            EXPECT_EQ(loaded.pixmap->width, w) << bit;
            // The sign only gives the order of the rows, so the second file's height of -2 must
            // load as 2.
            EXPECT_EQ(loaded.pixmap->height, h < 0 ? -h : h) << bit;
        }
    }
}

}  // namespace
}  // namespace pngbleed
