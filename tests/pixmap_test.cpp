/*
 * Exercises the pixmap layer byte by byte: creation and its size limits, single-pixel access,
 * clearing, borrowed memory, windows, copying, conversion, pasting and the row helpers. Expected
 * results are mostly hand-written bytes or ARGB values, while the later row tests use ReadPixel
 * and WritePixel as the reference, so those two have to be right before a row failure means
 * anything. Several tests first fill the storage with a marker or random bytes and then compare it
 * whole, which exposes stray writes into padding or neighbouring pixels. Generators are seeded
 * with constants, so a failing case repeats on the next run.
 */
#include "image/pixmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include "image/pixel_rows.h"
#include "image/sample_raster.h"

namespace pngbleed {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Packs the channels as 0xAARRGGBB, so Argb(0x12, 0x34, 0x56, 0x78) is 0x12345678. Arguments must
// stay within 0 to 255, because nothing is masked and a larger value would spill into the channel
// above. The parameters are unsigned so that shifting an alpha of 128 or more by 24 stays well
// defined.
constexpr ArgbPixel Argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}

// Covers the row padding too, since it runs over the capacity rather than the pixels. A pixmap
// with capacity -1, as CreateStatic and Window give, is left unfilled because the loop does not
// start.
void FillRandom(TPixmap& pixmap, std::mt19937& random) {
    // The distribution yields int because the standard does not allow uniform_int_distribution
    // over a character-sized type.
    std::uniform_int_distribution<int> byte(0, 255);
    for (std::int32_t i = 0; i < pixmap.capacity; ++i) pixmap.pixels[i] = static_cast<std::uint8_t>(byte(random));
}

// Snapshot with padding included. It needs a pixmap with a capacity of zero or more: with -1 the
// end pointer would lie before the start.
Bytes Storage(const TPixmap& pixmap) { return Bytes(pixmap.pixels, pixmap.pixels + pixmap.capacity); }

// The pixel bytes of every row, without the padding.
Bytes PixelBytes(const TPixmap& pixmap) {
    Bytes out;
    // Counts pixel bytes, not the pitch, so pixmaps whose rows are padded differently can be
    // compared. The capacity is not used, which lets this work on borrowed memory as well.
    const std::int32_t rowBytes = pixmap.width * FormatByteSize[pixmap.format];
    for (std::int32_t y = 0; y < pixmap.height; ++y)
        out.insert(out.end(), pixmap.PixelPtr(0, y), pixmap.PixelPtr(0, y) + rowBytes);
    return out;
}

TEST(Pixmap, CreatePitchAndCapacity) {
    struct Case {
        std::int32_t width, height, format, align, pitch, capacity;
    };
    // The pitch is the row bytes rounded up to a multiple of the alignment, and the capacity is
    // pitch times height. Seven A8 pixels aligned to 3 give 7 rounded up to 9, and three rows make
    // 27; since 3 is no power of two, rounding with a bit mask would fail here. A height of 0
    // still yields a pitch (18 rounded up to 20) but no capacity.
    const Case cases[] = {
        {3, 2, FORMAT_RGB888, 4, 12, 24},
        {3, 1, FORMAT_RGB888, 8, 16, 16},
        {3, 1, FORMAT_RGB888, 1, 9, 9},
        {5, 1, FORMAT_RGBA8888, 4, 20, 20},
        {1, 1, FORMAT_I8, 4, 4, 4},
        {7, 3, FORMAT_A8, 3, 9, 27},
        {2, 2, FORMAT_BGRA8888, 16, 16, 32},
        {4, 2, FORMAT_LUMINANCE8, 4, 4, 8},
        {0, 5, FORMAT_RGB888, 4, 0, 0},
        {6, 0, FORMAT_RGB888, 4, 20, 0},
        {9, 2, FORMAT_NONE, 4, 0, 0},
    };
    for (const Case& c : cases) {
        const PixmapRef p = Create(c.width, c.height, c.format, c.align);
        // Fatal on failure, because the lines below dereference the pointer.
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Width(*p), c.width);
        EXPECT_EQ(Height(*p), c.height);
        EXPECT_EQ(Format(*p), c.format);
        EXPECT_EQ(Pitch(*p), c.pitch) << c.width << "x" << c.height << " format " << c.format << " align " << c.align;
        EXPECT_EQ(p->capacity, c.capacity);
        EXPECT_EQ(p->_source, nullptr);
        // Holds for the cases with capacity 0 too: an empty pixmap still has a non-null pixel
        // pointer.
        EXPECT_NE(p->pixels, nullptr);

        const PixmapRef checked = CreateChecked(c.width, c.height, c.format, c.align);
        ASSERT_NE(checked, nullptr);
        EXPECT_EQ(checked->pitch, c.pitch);
        EXPECT_EQ(checked->capacity, c.capacity);
    }
}

// Sizes whose storage would not match the description: no pixmap from the
// checked form, an exception from the plain one.
TEST(Pixmap, CheckedCreationRefusesSizesThatCannotBeRepresented) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    struct Case {
        const char* what;
        std::int32_t width, height, format, align;
    };
    // The wrapping cases catch arithmetic done in 32 bits. A width of 0x40000001 at 4 bytes a
    // pixel is 0x100000004 bytes, which would wrap to 4, and 65536 x 65537 would wrap to 65536;
    // both look like valid small sizes. 65536 x 32768 is 2^31, one more than the largest int32.
    // With three-byte pixels, 2^29 of them make a pitch of 1610612736, which still fits, and the
    // second row is what exceeds the limit.
    const Case cases[] = {
        {"negative width", -1, 4, FORMAT_RGB888, 4},
        {"negative height", 4, -1, FORMAT_RGB888, 4},
        {"most negative width", std::numeric_limits<std::int32_t>::min(), 1, FORMAT_I8, 1},
        {"format below the table", 4, 4, -1, 4},
        {"format above the table", 4, 4, 13, 4},
        {"zero alignment", 4, 4, FORMAT_I8, 0},
        {"negative alignment", 4, 4, FORMAT_I8, -4},
        {"row bytes beyond 32 bits", 1 << 30, 1, FORMAT_RGBA8888, 1},
        {"row bytes wrap to a small value", 0x40000001, 1, FORMAT_RGBA8888, 4},
        {"alignment rounds the pitch past 32 bits", kMax, 1, FORMAT_I8, 4},
        {"pitch times height beyond 32 bits", 65536, 32768, FORMAT_RGBA8888, 4},
        {"pitch times height wraps to a small value", 65536, 65537, FORMAT_I8, 1},
        {"one byte too many", 65536, 32768, FORMAT_I8, 1},
        {"three-byte pixels past 32 bits", 1 << 29, 2, FORMAT_RGB888, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CreateChecked(c.width, c.height, c.format, c.align), nullptr) << c.what;
        EXPECT_THROW(Create(c.width, c.height, c.format, c.align), std::length_error) << c.what;
    }
}

// Slack is storage after the last row, counted in the capacity, which
// stays within 32 bits; the raster takes it the same way, unbounded but
// for the address space.
TEST(Pixmap, SlackFollowsTheRowsWithinThe32BitLimit) {
    // Five RGB pixels take 15 bytes, padded to 16, so the slack begins at byte 48 and the capacity
    // is 55.
    const PixmapRef slack = CreateCheckedWithSlack(5, 3, FORMAT_RGB888, 4, 7);
    ASSERT_NE(slack, nullptr);
    EXPECT_EQ(slack->pitch, 16);
    EXPECT_EQ(slack->capacity, 3 * 16 + 7);
    std::memset(slack->pixels, 0xAB, 3 * 16 + 7);  // a short block shows under AddressSanitizer

    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    // The bytes left under the limit after 65536 x 32767 of pixels: 2147483647 - 2147418112 =
    // 65535. One more must be refused.
    const std::size_t room = static_cast<std::size_t>(kMax - 65536LL * 32767);
    EXPECT_EQ(CreateCheckedWithSlack(65536, 32767, FORMAT_I8, 1, room + 1), nullptr);
    // Adding 16 pixel bytes to the largest size_t would wrap to 15, so a limit check made after a
    // plain addition would let this through.
    EXPECT_EQ(CreateCheckedWithSlack(4, 4, FORMAT_I8, 1, std::numeric_limits<std::size_t>::max()), nullptr);

    const SampleRasterRef raster = SampleRaster::Create(3, 2, 2, 16, 5);
    ASSERT_NE(raster, nullptr);
    // Bytes() leaves out the slack: 3 x 2 positions of 4 bytes are 24, and the 5 extra bytes are
    // written separately below.
    EXPECT_EQ(raster->Bytes(), 3u * 2 * 4);
    // Writes 29 bytes from the first row on, which relies on the rows and the slack forming one
    // contiguous block.
    std::memset(raster->Row(0), 0xCD, raster->Bytes() + 5);
    EXPECT_EQ(SampleRaster::Create(3, 2, 1, 8, std::numeric_limits<std::size_t>::max()), nullptr);
}

TEST(Pixmap, ReadPixelFollowsTheFormat) {
    struct Case {
        std::int32_t format;
        Bytes bytes;
        ArgbPixel expected;
    };
    // A8 reads as white carrying the stored alpha, and I8 as opaque grey. Colour under alpha 0 is
    // kept as stored, not cleared. The formats from FORMAT_R8 down, and FORMAT_NONE, read as 0
    // even though a nonzero byte may be stored.
    const Case cases[] = {
        {FORMAT_A8, {0x80}, Argb(0x80, 0xFF, 0xFF, 0xFF)},
        {FORMAT_I8, {0x40}, Argb(0xFF, 0x40, 0x40, 0x40)},
        {FORMAT_RGB888, {10, 20, 30}, Argb(255, 10, 20, 30)},
        {FORMAT_BGR888, {10, 20, 30}, Argb(255, 30, 20, 10)},
        {FORMAT_RGBA8888, {10, 20, 30, 40}, Argb(40, 10, 20, 30)},
        {FORMAT_BGRA8888, {10, 20, 30, 40}, Argb(40, 30, 20, 10)},
        {FORMAT_RGBA8888, {0xFF, 0, 0x80, 0}, Argb(0, 0xFF, 0, 0x80)},
        {FORMAT_NONE, {}, 0},
        {FORMAT_R8, {0x80}, 0},
        {FORMAT_G8, {0x80}, 0},
        {FORMAT_B8, {0x80}, 0},
        {FORMAT_ALPHA8, {0x80}, 0},
        {FORMAT_INTENSITY8, {0x80}, 0},
        {FORMAT_LUMINANCE8, {0x80}, 0},
    };
    for (const Case& c : cases) {
        // The pixel sits at (1, 1) of a 2 × 2 pixmap to exercise the layout.
        const PixmapRef p = Create(2, 2, c.format, 4);
        std::fill(p->pixels, p->pixels + p->capacity, 0x5A);
        // Pixel (1, 1) starts one pitch plus one pixel into the storage. For RGB888 the 6 row
        // bytes are padded to 8, so it starts at byte 11, and a reader that ignored the padding
        // would pick up the wrong bytes.
        std::copy(c.bytes.begin(), c.bytes.end(), p->pixels + p->pitch + FormatByteSize[c.format]);
        EXPECT_EQ(ReadPixel(*p, 1, 1), c.expected) << "format " << c.format;
        EXPECT_EQ(PixelPtr(*p, 1, 1), p->pixels + p->pitch + FormatByteSize[c.format]);
    }
}

TEST(Pixmap, WritePixelStoresTheFormatsBytes) {
    const ArgbPixel value = Argb(0x12, 0x34, 0x56, 0x78);
    struct Case {
        std::int32_t format;
        Bytes stored;  // empty: nothing is written
        ArgbPixel readBack;
    };
    // I8 stores the mean of red, green and blue: (0x34 + 0x56 + 0x78) / 3 = 258 / 3 = 86 = 0x56.
    // Formats without alpha drop it and read back as 0xFF.
    const Case cases[] = {
        {FORMAT_RGB888, {0x34, 0x56, 0x78}, Argb(0xFF, 0x34, 0x56, 0x78)},
        {FORMAT_BGR888, {0x78, 0x56, 0x34}, Argb(0xFF, 0x34, 0x56, 0x78)},
        {FORMAT_I8, {0x56}, Argb(0xFF, 0x56, 0x56, 0x56)},
        {FORMAT_A8, {0x12}, Argb(0x12, 0xFF, 0xFF, 0xFF)},
        {FORMAT_RGBA8888, {0x34, 0x56, 0x78, 0x12}, value},
        {FORMAT_BGRA8888, {0x78, 0x56, 0x34, 0x12}, value},
        {FORMAT_R8, {}, 0},
        {FORMAT_G8, {}, 0},
        {FORMAT_B8, {}, 0},
        {FORMAT_ALPHA8, {}, 0},
        {FORMAT_INTENSITY8, {}, 0},
        {FORMAT_LUMINANCE8, {}, 0},
    };
    for (const Case& c : cases) {
        // Pixel (2, 1) is the last one of its row. In RGB888 it occupies bytes 18 to 20 with
        // padding right behind it, so writing a fourth byte would change the snapshot.
        const PixmapRef p = Create(3, 2, c.format, 4);
        std::fill(p->pixels, p->pixels + p->capacity, 0xA5);
        Bytes expected = Storage(*p);
        // With an empty byte list nothing is copied, and the expected storage stays at the marker
        // value throughout.
        std::copy(c.stored.begin(), c.stored.end(), expected.begin() + p->pitch + 2 * FormatByteSize[c.format]);
        // The return value is 0 also for formats in which nothing gets stored, so callers cannot
        // use it to detect an ignored write.
        EXPECT_EQ(WritePixel(*p, 2, 1, value), 0);
        EXPECT_EQ(Storage(*p), expected) << "format " << c.format;
        EXPECT_EQ(ReadPixel(*p, 2, 1), c.readBack) << "format " << c.format;
    }
}

TEST(Pixmap, OpaqueFormatsReadBackOpaque) {
    for (std::int32_t format : {FORMAT_I8, FORMAT_RGB888, FORMAT_BGR888}) {
        const PixmapRef p = Create(1, 1, format, 4);
        // Alpha 0 goes in on purpose: these formats have nowhere to keep it, so reading must
        // supply 255.
        WritePixel(*p, 0, 0, Argb(0, 90, 90, 90));
        EXPECT_EQ(ReadPixel(*p, 0, 0), Argb(255, 90, 90, 90)) << "format " << format;
    }
    // Grey rounds the mean down.
    const PixmapRef grey = Create(1, 1, FORMAT_I8, 4);
    // (1 + 1 + 0) / 3 gives 0, and below (255 + 255 + 254) / 3 = 254.67 gives 254; rounding to
    // nearest would store 1 and 255.
    WritePixel(*grey, 0, 0, Argb(0, 1, 1, 0));
    EXPECT_EQ(grey->pixels[0], 0);
    WritePixel(*grey, 0, 0, Argb(0, 255, 255, 254));
    EXPECT_EQ(grey->pixels[0], 254);
}

// ClearPixels on a pixmap with padding at the end of each row, and on one
// without: padding is never touched, pixels take the value's bytes.
TEST(Pixmap, ClearPixelsLeavesRowPaddingAlone) {
    struct Case {
        std::int32_t width, format;
        ArgbPixel value;
    };
    // Aligned to 4, three RGB888 pixels leave 3 padding bytes in a row, while a width of 4 leaves
    // none in these formats. Both layouts are needed because a clear could treat unpadded storage
    // as one block.
    const Case cases[] = {
        {3, FORMAT_RGB888, 0}, {3, FORMAT_RGB888, Argb(1, 2, 3, 4)}, {5, FORMAT_I8, 0},
        {5, FORMAT_A8, Argb(9, 0, 0, 0)}, {2, FORMAT_BGRA8888, Argb(9, 8, 7, 6)}, {3, FORMAT_LUMINANCE8, 0},
        {3, FORMAT_LUMINANCE8, Argb(1, 2, 3, 4)}, {4, FORMAT_RGB888, 0}, {4, FORMAT_I8, 0},
        {4, FORMAT_RGBA8888, Argb(1, 2, 3, 4)}, {4, FORMAT_R8, Argb(1, 2, 3, 4)},
    };
    std::mt19937 random(3);
    for (const Case& c : cases) {
        const PixmapRef p = Create(c.width, 3, c.format, 4);
        FillRandom(*p, random);
        Bytes expected = Storage(*p);
        const std::int32_t bpp = FormatByteSize[c.format];
        for (std::int32_t y = 0; y < p->height; ++y) {
            for (std::int32_t x = 0; x < p->width; ++x) {
                std::uint8_t* at = expected.data() + y * p->pitch + x * bpp;
                // A value of 0 zeroes the bytes in every format listed, including those that
                // WritePixel ignores.
                if (c.value == 0) {
                    std::fill(at, at + bpp, 0);
                } else if (c.format <= FORMAT_RGBA8888) {
                    // A one-pixel pixmap supplies the expected bytes, which ties ClearPixels to
                    // WritePixel. With a nonzero value, formats numbered above FORMAT_RGBA8888
                    // skip this branch, so their random bytes are expected to survive.
                    const PixmapRef one = Create(1, 1, c.format, 1);
                    WritePixel(*one, 0, 0, c.value);
                    std::copy(one->pixels, one->pixels + bpp, at);
                }
            }
        }
        EXPECT_EQ(ClearPixels(*p, c.value), 0);
        EXPECT_EQ(Storage(*p), expected) << "width " << c.width << " format " << c.format << " value " << c.value;
    }
}

TEST(Pixmap, CreateStaticDescribesTheCallersMemory) {
    Bytes memory = {1, 2, 3, 0, 4, 5, 6, 0};
    {
        const PixmapRef p = CreateStatic(memory.data(), 1, 2, 4, FORMAT_RGB888);
        EXPECT_EQ(p->pixels, memory.data());
        // Capacity -1 marks memory the pixmap does not own; code that loops over the capacity has
        // to allow for it.
        EXPECT_EQ(p->capacity, -1);
        EXPECT_EQ(ReadPixel(*p, 0, 1), Argb(255, 4, 5, 6));
        WritePixel(*p, 0, 0, Argb(0, 7, 8, 9));
    }
    // Checked after the pixmap is gone, so the vector must outlive it unharmed. The written alpha
    // is dropped, and the padding bytes at 3 and 7 keep their 0.
    EXPECT_EQ(memory, (Bytes{7, 8, 9, 0, 4, 5, 6, 0}));
}

TEST(Pixmap, WindowWritesThroughAndKeepsItsParentAlive) {
    PixmapRef parent = Create(5, 4, FORMAT_RGB888, 4);
    ClearPixels(*parent, 0);
    // Observes the parent's lifetime without prolonging it, unlike another PixmapRef.
    const std::weak_ptr<TPixmap> watch = parent;

    PixmapRef window = Window(*parent, 2, 1, 3, 2);
    EXPECT_EQ(window->width, 3);
    EXPECT_EQ(window->height, 2);
    EXPECT_EQ(window->pitch, parent->pitch);
    EXPECT_EQ(window->format, parent->format);
    EXPECT_EQ(window->capacity, -1);
    EXPECT_EQ(window->_source, parent);

    // The window starts at (2, 1) in the parent, so its (1, 1) is the parent's (3, 2). The
    // parent's pitch is needed to step between the window's rows.
    WritePixel(*window, 1, 1, Argb(255, 1, 2, 3));
    EXPECT_EQ(ReadPixel(*parent, 3, 2), Argb(255, 1, 2, 3));
    WritePixel(*parent, 2, 1, Argb(255, 4, 5, 6));
    EXPECT_EQ(ReadPixel(*window, 0, 0), Argb(255, 4, 5, 6));

    // A window on the window still reaches the first pixmap's storage.
    PixmapRef inner = Window(*window, 1, 1, 1, 1);
    // From here on, the inner window is all that can keep the storage alive. Its (0, 0) is (1, 1)
    // of the first window and therefore still (3, 2) of the parent.
    parent.reset();
    window.reset();
    // Must be fatal: the result of lock() is dereferenced below and would be null had the parent
    // been released.
    ASSERT_FALSE(watch.expired());
    WritePixel(*inner, 0, 0, Argb(255, 7, 8, 9));
    EXPECT_EQ(ReadPixel(*watch.lock(), 3, 2), Argb(255, 7, 8, 9));
    inner.reset();
    // Dropping the last window frees the parent, so the references form no cycle.
    EXPECT_TRUE(watch.expired());
}

TEST(Pixmap, ClearPixelsOnAWindowStaysInsideIt) {
    const PixmapRef parent = Create(4, 3, FORMAT_I8, 4);
    std::fill(parent->pixels, parent->pixels + parent->capacity, 0x77);
    // A full-width window: its row bytes equal the pitch.
    ClearPixels(*Window(*parent, 0, 1, 4, 1), 0);
    // Touches columns 1 and 2 of the last row alone. The grey mean of (3, 3, 3) is 3, and the 0x77
    // on either side must remain. The temporary window lives until the end of the full expression,
    // long enough for the call.
    ClearPixels(*Window(*parent, 1, 2, 2, 1), Argb(0, 3, 3, 3));
    EXPECT_EQ(Storage(*parent), (Bytes{0x77, 0x77, 0x77, 0x77, 0, 0, 0, 0, 0x77, 3, 3, 0x77}));
}

TEST(Pixmap, CopyIsIndependentAndAlignedToFour) {
    Bytes memory(3 * 11, 0xCC);
    for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<std::uint8_t>(i);
    // Three RGB pixels a row in rows of 11 bytes.
    const PixmapRef source = CreateStatic(memory.data(), 3, 3, 11, FORMAT_RGB888);
    // The source pitch of 11 is neither the 9 row bytes nor a multiple of 4, so copying the block
    // as it stands would misplace the second row.
    const PixmapRef copy = Copy(*source);
    EXPECT_EQ(copy->pitch, 12);
    EXPECT_EQ(copy->format, FORMAT_RGB888);
    EXPECT_GE(copy->capacity, 0);
    EXPECT_EQ(copy->_source, nullptr);
    EXPECT_EQ(PixelBytes(*copy), PixelBytes(*source));
    // Changes the copy's first byte; the source's first byte, 0 from the fill above, shows that
    // the storage is not shared.
    WritePixel(*copy, 0, 0, Argb(255, 99, 99, 99));
    EXPECT_EQ(memory[0], 0);
}

TEST(Pixmap, ConvertKeepsThePixelsInANewPixmap) {
    std::mt19937 random(11);
    for (std::int32_t format = FORMAT_I8; format < kFormatCount; ++format) {
        // Aligned to 8 so that the pitch can differ from the result's: five RGBA pixels take 20
        // bytes, 24 in the source and 20 after conversion. Converting to the same format must
        // still allocate new storage.
        const PixmapRef source = Create(5, 3, format, 8);
        FillRandom(*source, random);
        const Bytes before = Storage(*source);
        const PixmapRef same = Convert(*source, format);
        EXPECT_NE(same, source);
        EXPECT_NE(same->pixels, source->pixels);
        EXPECT_EQ(same->pitch % 4, 0);
        EXPECT_EQ(same->pitch, (5 * FormatByteSize[format] + 3) / 4 * 4);
        EXPECT_EQ(PixelBytes(*same), PixelBytes(*source)) << "format " << format;
        EXPECT_EQ(Storage(*source), before);
    }
}

TEST(Pixmap, ConvertBetweenFormats) {
    std::mt19937 random(5);
    const PixmapRef grey = Create(3, 2, FORMAT_I8, 4);
    FillRandom(*grey, random);
    // Grey is opaque, so the alpha taken from it is 255 whatever the grey level.
    EXPECT_EQ(PixelBytes(*Convert(*grey, FORMAT_A8)), Bytes(6, 255));

    const PixmapRef alpha = Create(3, 2, FORMAT_A8, 4);
    ClearPixels(*alpha, Argb(17, 0, 0, 0));
    // The reverse discards the alpha of 17: A8 counts as white, whose grey mean is 255.
    EXPECT_EQ(PixelBytes(*Convert(*alpha, FORMAT_I8)), Bytes(6, 255));

    const PixmapRef luminance = Create(2, 1, FORMAT_LUMINANCE8, 4);
    luminance->pixels[0] = 40;
    luminance->pixels[1] = 250;
    // Luminance spreads into three equal colour bytes with alpha 1. ReadPixel gives 0 for this
    // format, so Convert cannot get these values through it.
    EXPECT_EQ(PixelBytes(*Convert(*luminance, FORMAT_RGBA8888)), (Bytes{40, 40, 40, 1, 250, 250, 250, 1}));

    const PixmapRef bgr = Create(1, 2, FORMAT_BGR888, 4);
    WritePixel(*bgr, 0, 0, Argb(255, 1, 2, 3));
    WritePixel(*bgr, 0, 1, Argb(255, 4, 5, 6));
    // Each BGR row holds 3 pixel bytes and 1 of padding, the same 4 bytes as an RGBA row, so the
    // equal pitches must not lead to a plain block copy.
    const PixmapRef rgba = Convert(*bgr, FORMAT_RGBA8888);
    EXPECT_EQ(rgba->pitch, 4);
    EXPECT_EQ(ReadPixel(*rgba, 0, 0), Argb(255, 1, 2, 3));
    EXPECT_EQ(ReadPixel(*rgba, 0, 1), Argb(255, 4, 5, 6));
}

TEST(Pixmap, PasteConvertsIntoPlaceWithoutTouchingTheRest) {
    const PixmapRef target = Create(4, 3, FORMAT_RGB888, 4);
    ClearPixels(*target, Argb(255, 9, 9, 9));
    const PixmapRef source = Create(2, 2, FORMAT_BGRA8888, 4);
    WritePixel(*source, 0, 0, Argb(10, 1, 2, 3));
    WritePixel(*source, 1, 0, Argb(20, 4, 5, 6));
    WritePixel(*source, 0, 1, Argb(30, 7, 8, 9));
    WritePixel(*source, 1, 1, Argb(40, 10, 11, 12));
    // The 2 x 2 source ends exactly at the target's bottom right corner. Its low alphas have no
    // effect: colours replace the target's without blending, and RGB888 reads back as opaque.
    EXPECT_EQ(target->Paste(*source, 2, 1), 0);
    const ArgbPixel o = Argb(255, 9, 9, 9);
    const ArgbPixel expected[3][4] = {
        {o, o, o, o},
        {o, o, Argb(255, 1, 2, 3), Argb(255, 4, 5, 6)},
        {o, o, Argb(255, 7, 8, 9), Argb(255, 10, 11, 12)},
    };
    for (std::int32_t y = 0; y < 3; ++y)
        for (std::int32_t x = 0; x < 4; ++x) EXPECT_EQ(ReadPixel(*target, x, y), expected[y][x]) << x << "," << y;
}

// The row helpers must agree with ReadPixel and WritePixel pixel for pixel,
// in every format, padding included.
TEST(PixelRows, ReadPixelRowMatchesReadPixel) {
    std::mt19937 random(17);
    for (std::int32_t format = 0; format < kFormatCount; ++format) {
        const PixmapRef p = Create(7, 4, format, 8);
        FillRandom(*p, random);
        for (std::int32_t y = 0; y < p->height; ++y) {
            // The marker reveals entries the row reader skips. Formats that ReadPixel reports as 0
            // must have zeros written, not be left alone.
            std::vector<ArgbPixel> row(p->width, 0xDEADBEEF);
            ReadPixelRow(*p, y, row.data());
            for (std::int32_t x = 0; x < p->width; ++x)
                ASSERT_EQ(row[x], ReadPixel(*p, x, y)) << "format " << format << " at " << x << "," << y;
        }
    }
}

TEST(PixelRows, WritePixelRowMatchesWritePixel) {
    std::mt19937 random(19);
    for (std::int32_t format = 0; format < kFormatCount; ++format) {
        const PixmapRef byRow = Create(7, 4, format, 8);
        FillRandom(*byRow, random);
        const PixmapRef byPixel = Create(7, 4, format, 8);
        // Both pixmaps start from identical bytes, so formats in which nothing is stored, and the
        // padding, compare equal only if neither path touches them.
        std::copy(byRow->pixels, byRow->pixels + byRow->capacity, byPixel->pixels);
        for (std::int32_t y = 0; y < byRow->height; ++y) {
            std::vector<ArgbPixel> row(byRow->width);
            // The raw 32-bit output randomises alpha along with the colours.
            for (ArgbPixel& v : row) v = static_cast<ArgbPixel>(random());
            WritePixelRow(*byRow, y, row.data());
            for (std::int32_t x = 0; x < byPixel->width; ++x) WritePixel(*byPixel, x, y, row[x]);
        }
        EXPECT_EQ(Storage(*byRow), Storage(*byPixel)) << "format " << format;
    }
}

TEST(PixelRows, RowsOfAWindowStayInsideIt) {
    const PixmapRef parent = Create(4, 2, FORMAT_RGBA8888, 4);
    ClearPixels(*parent, 0);
    const PixmapRef window = Window(*parent, 1, 1, 2, 1);
    const ArgbPixel in[2] = {Argb(1, 2, 3, 4), Argb(5, 6, 7, 8)};
    // Row 0 of the window is row 1 of the parent, starting at column 1. Writing the parent's width
    // of 4 instead of the window's 2 would overwrite column 3 and read past the input array.
    WritePixelRow(*window, 0, in);
    ArgbPixel out[4] = {};
    ReadPixelRow(*parent, 1, out);
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[1], in[0]);
    EXPECT_EQ(out[2], in[1]);
    EXPECT_EQ(out[3], 0u);
}

}  // namespace
}  // namespace pngbleed
