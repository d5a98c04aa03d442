/*
 * Checks how PNG data becomes a pixmap, and what is reported when it does not. Most tests build a
 * small file in memory with EncodePng, sometimes cut or damage it, and pass it through one of the
 * two Decode helpers, which differ in whether the LoadResult is seen. Others use the loader object
 * or LoadPixmapFromPath to see where the stream is left. CurrentPngStream and CurrentPngCall are
 * state the reader sets while it works, so tests check that they are empty again after success,
 * refusal and exceptions.
 */
#include "image/codecs/png/png_reader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <set>
#include <thread>
#include <stdexcept>

#include "image/codecs/png/png_stream.h"
#include "image/memory_stream.h"
#include "tests/support/declared_images.h"
#include "tests/support/png_files.h"
#include "tests/support/temp_folder.h"

namespace pngbleed {
namespace {

using testing::AppendPngChunk;
using testing::EncodePng;
using testing::PngExtras;
using Bytes = std::vector<std::uint8_t>;
using Rows = std::vector<Bytes>;

// The pixel bytes of a pixmap, row after row, without the padding.
Bytes PixelBytes(const TPixmap& pixmap) {
    Bytes bytes;
    // Rows are taken by RowBytes and not by pitch, because the pitch is rounded up to a multiple
    // of 4: a row of three RGB pixels has 9 bytes of pixels in a pitch of 12.
    for (std::int32_t y = 0; y < pixmap.height; ++y)
        bytes.insert(bytes.end(), pixmap.PixelPtr(0, y), pixmap.PixelPtr(0, y) + pixmap.RowBytes());
    return bytes;
}

PixmapRef Decode(const Bytes& png) { return DecodePngStream(StreamRef(std::make_shared<TMemoryStream>(png))); }

// Decode, with what the reader says of the load; nothing may be printed.
PixmapRef Decode(const Bytes& png, LoadResult& notes) {
    ::testing::internal::CaptureStderr();
    // Runs between the start and the end of a stderr capture. googletest allows one capture at a
    // time in a process, so this overload must not be called from several threads or inside
    // another capture.
    DecodePngPixels(StreamRef(std::make_shared<TMemoryStream>(png)), LoadOptions{}, notes);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    return notes.pixmap;
}

// Signature and an IHDR of the given size for an 8-bit RGBA image, nothing more.
Bytes HeaderOnly(std::uint32_t width, std::uint32_t height) {
    Bytes png = {137, 80, 78, 71, 13, 10, 26, 10};
    Bytes ihdr;
    for (std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) ihdr.push_back(static_cast<std::uint8_t>(v >> shift));
    // Completes the 13 bytes of IHDR after the two big-endian sides: depth 8, colour type 6
    // (RGBA), then compression, filter and interlace methods, all 0.
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    AppendPngChunk(png, "IHDR", ihdr);
    return png;
}

Bytes RandomBytes(std::size_t count, unsigned seed) {
    // The standard fixes the sequence of mt19937 for a seed, so the same seed gives the same image
    // on every platform and a failure can be repeated.
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

Rows SplitRows(const Bytes& bytes, int height) {
    Rows rows;
    // The height must not be 0 and should divide the byte count, as a remainder would be dropped.
    // For the 13 x 11 RGBA image, 572 bytes give 11 rows of 52.
    const std::size_t rowBytes = bytes.size() / static_cast<std::size_t>(height);
    for (int y = 0; y < height; ++y)
        rows.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(y * rowBytes),
                          bytes.begin() + static_cast<std::ptrdiff_t>((y + 1) * rowBytes));
    return rows;
}

// A memory stream whose reads fail, short of the end, once `failAt` bytes
// have been read; `error` picks what the failure raises.
class FailingStream : public TMemoryStream {
public:
    FailingStream(std::vector<std::uint8_t> bytes, std::int32_t failAt, bool streamError)
        : TMemoryStream(std::move(bytes)), _failAt(failAt), _streamError(streamError) {}
    std::int32_t Read(void* buffer, std::int32_t count) override {
        // Tested before the read so that the count below stays positive. A read across the limit
        // is first cut short: with failAt 12 and position 8, a request for 25 bytes gets 4, and
        // the next call fails.
        if (Pos() >= _failAt) {
            if (_streamError) return 0;  // ReadBytes turns this into TStreamReadException
            throw std::runtime_error("not a stream failure");
        }
        return TMemoryStream::Read(buffer, std::min(count, _failAt - Pos()));
    }

private:
    std::int32_t _failAt;
    bool _streamError;
};

TEST(PngReader, FilesMapToTheirPixelFormats) {
    const std::vector<png_color> palette = {{1, 2, 3}, {4, 5, 6}};
    PngExtras greyKey;
    greyKey.hasTransparentColour = true;
    greyKey.transparentColour.gray = 0;
    PngExtras rgbKey;
    rgbKey.hasTransparentColour = true;
    rgbKey.transparentColour.red = 0x0102;
    rgbKey.transparentColour.green = 0x0304;
    rgbKey.transparentColour.blue = 0x0506;
    PngExtras plain;
    plain.palette = palette;
    PngExtras translucent = plain;
    translucent.paletteAlpha = {128};  // entry 1 has none: 255

    struct Case {
        const char* name;
        int width, height, colourType, bitDepth;
        Rows rows;
        PngExtras extras;
        std::int32_t format;
        Bytes pixels;
    };
    // Samples below 8 bits are spread over the full range: times 255 for 1 bit, 85 for 2 bits, 17
    // for 4 bits, so 0x3F holds 3 and 15 and gives 51 and 255. Samples of 16 bits keep their high
    // byte, 0x1234 giving 0x12. Transparency in whatever form leads to RGBA8888.
    const Case cases[] = {
        {"grey 1", 8, 1, PNG_COLOR_TYPE_GRAY, 1, {{0b10110010}}, {}, FORMAT_I8, {255, 0, 255, 255, 0, 0, 255, 0}},
        {"grey 2", 4, 1, PNG_COLOR_TYPE_GRAY, 2, {{0b00011011}}, {}, FORMAT_I8, {0, 85, 170, 255}},
        {"grey 4", 2, 1, PNG_COLOR_TYPE_GRAY, 4, {{0x3F}}, {}, FORMAT_I8, {51, 255}},
        {"grey 16", 1, 1, PNG_COLOR_TYPE_GRAY, 16, {{0x12, 0x34}}, {}, FORMAT_I8, {0x12}},
        {"grey tRNS", 3, 1, PNG_COLOR_TYPE_GRAY, 8, {{0, 5, 0}}, greyKey, FORMAT_RGBA8888,
         {0, 0, 0, 0, 5, 5, 5, 255, 0, 0, 0, 0}},
        {"grey alpha", 1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {{10, 200}}, {}, FORMAT_RGBA8888, {10, 10, 10, 200}},
        {"grey alpha 16", 1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 16, {{10, 1, 200, 2}}, {}, FORMAT_RGBA8888,
         {10, 10, 10, 200}},
        {"rgb", 3, 2, PNG_COLOR_TYPE_RGB, 8, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {9, 8, 7, 6, 5, 4, 3, 2, 1}}, {},
         FORMAT_RGB888, {1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
        // The key is compared on all 16 bits, before they are cut.
        {"rgb 16 tRNS", 2, 1, PNG_COLOR_TYPE_RGB, 16, {{1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 7}}, rgbKey,
         FORMAT_RGBA8888, {1, 3, 5, 0, 1, 3, 5, 255}},
        {"palette", 2, 1, PNG_COLOR_TYPE_PALETTE, 8, {{1, 0}}, plain, FORMAT_RGB888, {4, 5, 6, 1, 2, 3}},
        {"palette 1", 3, 1, PNG_COLOR_TYPE_PALETTE, 1, {{0b01000000}}, plain, FORMAT_RGB888,
         {1, 2, 3, 4, 5, 6, 1, 2, 3}},
        {"palette tRNS", 2, 1, PNG_COLOR_TYPE_PALETTE, 8, {{1, 0}}, translucent, FORMAT_RGBA8888,
         {4, 5, 6, 255, 1, 2, 3, 128}},
        {"rgba", 1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {{9, 8, 7, 6}}, {}, FORMAT_RGBA8888, {9, 8, 7, 6}},
        {"rgba 16", 1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}}, {},
         FORMAT_RGBA8888, {0x12, 0x56, 0x9A, 0xDE}},
    };
    for (const Case& c : cases) {
        PixmapRef pixmap = Decode(EncodePng(c.width, c.height, c.colourType, c.bitDepth, c.rows, c.extras));
        ASSERT_TRUE(pixmap) << c.name;
        EXPECT_EQ(pixmap->width, c.width) << c.name;
        EXPECT_EQ(pixmap->height, c.height) << c.name;
        EXPECT_EQ(pixmap->format, c.format) << c.name;
        // These checks together say that the pitch is the smallest multiple of 4 that holds a row.
        // Two RGB pixels take 6 bytes, so the pitch must be 8 and the padding 2.
        EXPECT_EQ(pixmap->pitch % 4, 0) << c.name;
        EXPECT_LT(pixmap->pitch - pixmap->RowBytes(), 4) << c.name;
        EXPECT_EQ(pixmap->capacity, pixmap->pitch * pixmap->height) << c.name;
        EXPECT_EQ(PixelBytes(*pixmap), c.pixels) << c.name;
        EXPECT_FALSE(CurrentPngStream) << c.name;
    }
}

TEST(PngReader, InterlacedFilesGiveThePixmapOfTheirTwin) {
    // Neither 13 nor 11 is a multiple of 8, the side of the Adam7 pattern, so the passes also meet
    // blocks that are cut off at the right and lower edges.
    const Bytes rgba = RandomBytes(13 * 11 * 4, 5);
    PngExtras interlaced;
    interlaced.interlaced = true;
    PixmapRef plain = Decode(EncodePng(13, 11, PNG_COLOR_TYPE_RGB_ALPHA, 8, SplitRows(rgba, 11)));
    PixmapRef adam7 = Decode(EncodePng(13, 11, PNG_COLOR_TYPE_RGB_ALPHA, 8, SplitRows(rgba, 11), interlaced));
    ASSERT_TRUE(plain && adam7);
    EXPECT_EQ(PixelBytes(*plain), rgba);
    EXPECT_EQ(PixelBytes(*adam7), rgba);
}

TEST(PngReader, OtherDataIsRefusedAfterTheSignatureAndTheStreamStaysUsable) {
    const Bytes png = EncodePng(1, 1, PNG_COLOR_TYPE_GRAY, 8, {{7}});
    for (std::size_t n = 0; n < 8; ++n)
        EXPECT_FALSE(Decode(Bytes(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(n)))) << n;

    Bytes bmp = {'B', 'M', 60, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0};
    bmp.resize(60, 0);
    TMemoryStream stream(bmp);
    TPixmapLoaderPNG reader;
    EXPECT_FALSE(reader.LoadPixmap(stream));
    // Only the signature's 8 bytes may have been taken when the reader declines. The stream must
    // then still seek and read: the first two bytes, low byte first, are the BMP mark again.
    EXPECT_EQ(stream.Pos(), 8);
    stream.Seek(0);
    EXPECT_EQ(stream.ReadShort(), 'B' | 'M' << 8);
    EXPECT_FALSE(CurrentPngStream);
}

TEST(PngReader, TruncatedFilesGiveNoPixmapAndSayWhy) {
    const Bytes png = EncodePng(9, 7, PNG_COLOR_TYPE_RGB_ALPHA, 8, SplitRows(RandomBytes(9 * 7 * 4, 1), 7));
    ASSERT_TRUE(Decode(png));
    std::set<std::string> reasons;
    // Tries every length from the bare signature to one byte short of the whole file. The
    // signature is complete in all of them, so the data must count as recognised, and the fault as
    // damage rather than a foreign format.
    for (std::size_t n = 8; n < png.size(); ++n) {
        LoadResult notes;
        EXPECT_FALSE(Decode(Bytes(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(n)), notes)) << n;
        EXPECT_TRUE(notes.recognised);
        EXPECT_EQ(notes.problem, LoadProblem::Damaged) << n;
        reasons.insert(notes.detail);
    }
    // Both messages must turn up: one for a cut inside the header, the other from a cut further
    // on, where libpng is already reading.
    EXPECT_TRUE(reasons.count("Read Error")) << ::testing::PrintToString(reasons);
    EXPECT_TRUE(reasons.count("file ends inside the header"));
    EXPECT_FALSE(CurrentPngStream);
}

TEST(PngReader, DamagedFilesNeverCrashAndGiveLibpngsMessage) {
    const Bytes png = EncodePng(5, 4, PNG_COLOR_TYPE_RGB, 8, SplitRows(RandomBytes(5 * 4 * 3, 2), 4));
    int decoded = 0, refused = 0;
    std::set<std::string> reasons;
    for (std::size_t bit = 0; bit < png.size() * 8; ++bit) {
        Bytes damaged = png;
        // Flips a single bit per round: bit 13 is in byte 1 and has the mask 1 << 5. The remainder
        // is taken before the shift.
        damaged[bit / 8] ^= static_cast<std::uint8_t>(1u << bit % 8);
        LoadResult notes;
        PixmapRef pixmap = Decode(damaged, notes);
        if (!pixmap) {
            ++refused;
            // Messages are collected only from files reported as damaged. Flips in the signature
            // are refused as well, but there the data no longer starts like a PNG.
            if (notes.problem == LoadProblem::Damaged) reasons.insert(notes.detail);
            continue;
        }
        ++decoded;
        EXPECT_EQ(pixmap->format, FORMAT_RGB888);
    }
    // Every byte past the signature is covered by a chunk's CRC or is the CRC.
    EXPECT_EQ(refused, static_cast<int>(png.size() * 8)) << decoded << " decoded";
    EXPECT_TRUE(reasons.count("IHDR: CRC error")) << ::testing::PrintToString(reasons);
    EXPECT_TRUE(reasons.count("IDAT: CRC error"));
    EXPECT_FALSE(CurrentPngStream);

    // A damaged ancillary chunk is only a warning: the image still loads.
    Bytes annotated(png.begin(), png.begin() + 33);  // signature and IHDR
    AppendPngChunk(annotated, "tEXt", {'a', 0, 'b'});
    annotated[annotated.size() - 1] ^= 1;
    annotated.insert(annotated.end(), png.begin() + 33, png.end());
    LoadResult notes;
    EXPECT_TRUE(Decode(annotated, notes));
    EXPECT_EQ(notes.problem, LoadProblem::None);
    EXPECT_EQ(notes.warnings, std::vector<std::string>{"tEXt: CRC error"});
}

TEST(PngReader, HugeImagesAreRefusedBeforeAnythingIsAllocated) {
    struct Case {
        std::uint32_t width, height;
        LoadProblem problem;
        const char* libpngSays;
    };
    const Case cases[] = {
        {1000000, 1000000, LoadProblem::TooLarge, ""},
        {16385, 16384, LoadProblem::TooLarge, ""},  // just over the size limit
        {2000000, 1, LoadProblem::TooLarge, ""},    // a side libpng would not write
        {0, 5, LoadProblem::Damaged, "Invalid IHDR data"},
    };
    for (const Case& c : cases) {
        Bytes png = HeaderOnly(c.width, c.height);
        png.resize(png.size() + 100000, 0);  // no more chunks: libpng would fail on these
        LoadResult notes;
        EXPECT_FALSE(Decode(png, notes)) << c.width;
        EXPECT_EQ(notes.problem, c.problem) << c.width;
        EXPECT_EQ(notes.detail, c.libpngSays) << c.width;
        // The sides must be reported although no pixmap exists. For 16385 x 16384 that is
        // 268,451,840 pixels, one column more than a square of 16384.
        if (c.problem == LoadProblem::TooLarge) {
            EXPECT_EQ(notes.width, c.width);
            EXPECT_EQ(notes.height, c.height);
        }
    }
}

TEST(PngReader, StreamFailuresLeaveThroughLibpngToTheCaller) {
    const Bytes png = EncodePng(64, 64, PNG_COLOR_TYPE_RGB_ALPHA, 8, SplitRows(RandomBytes(64 * 64 * 4, 3), 64));
    // In the signature, in the checked header, and inside libpng's own reads.
    for (std::int32_t failAt : {4, 12, 40, static_cast<std::int32_t>(png.size()) - 20}) {
        EXPECT_THROW(DecodePngStream(StreamRef(std::make_shared<FailingStream>(png, failAt, true))),
                     TStreamReadException)
            << failAt;
        EXPECT_FALSE(CurrentPngStream);
        EXPECT_FALSE(CurrentPngCall);
        EXPECT_THROW(DecodePngStream(StreamRef(std::make_shared<FailingStream>(png, failAt, false))),
                     std::runtime_error)
            << failAt;
        EXPECT_FALSE(CurrentPngStream);
        EXPECT_FALSE(CurrentPngCall);
    }
    EXPECT_TRUE(Decode(png));  // nothing was left behind
}

// Takes a few bytes, then declines: stands in for a reader tried before PNG.
class Nibbler : public TPixmapLoader {
public:
    PixmapRef LoadPixmap(TStream& stream) override {
        stream.ReadInt();
        return nullptr;
    }
};

class Witness : public TPixmapLoader {
public:
    PixmapRef LoadPixmap(TStream& stream) override {
        calledAt = stream.Pos();
        return CreateChecked(1, 1, FORMAT_I8, 4);
    }
    // Starts at -2, which neither a position nor the -1 of a stream without one can equal, so an
    // unchanged value proves that the loader was not asked.
    std::int32_t calledAt = -2;
};

TEST(PngReader, TheRegistryHandsItRewoundStreamsAndTriesOnAfterAFailure) {
    testing::TempFolder folder;
    const Bytes png = EncodePng(2, 2, PNG_COLOR_TYPE_GRAY, 8, {{1, 2}, {3, 4}});
    testing::WriteFileBytes(folder / "a.png", png);
    const auto broken = std::make_shared<FailingStream>(png, 50, true);

    // Constructing a loader is all it takes to register it, and the newest is asked first. The
    // order of these three lines therefore matters: Nibbler is tried, then the PNG reader, then
    // Witness.
    Witness after;
    TPixmapLoaderPNG reader;
    Nibbler before;
    PixmapRef pixmap = LoadPixmapFromPath(folder / "a.png");
    ASSERT_TRUE(pixmap);
    EXPECT_EQ(pixmap->format, FORMAT_I8);
    EXPECT_EQ(PixelBytes(*pixmap), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(after.calledAt, -2);

    // The PNG reader fails at byte 50 of this stream, and the search goes on to Witness. Its
    // position 0 shows that the stream was rewound after the failure, not only after a loader
    // declined.
    EXPECT_TRUE(LoadPixmapFromPath(StreamRef(broken)));
    EXPECT_EQ(after.calledAt, 0);
    EXPECT_FALSE(CurrentPngStream);

    EXPECT_EQ(PixelBytes(*testing::ReadPngFile(folder / "a.png")), (Bytes{1, 2, 3, 4}));
    EXPECT_FALSE(testing::ReadPngFile(folder / "missing.png"));
}

TEST(PngReader, EachThreadHasItsOwnCurrentStream) {
    // Images large enough that the decodes overlap.
    const Bytes png = EncodePng(160, 160, PNG_COLOR_TYPE_RGB_ALPHA, 8, SplitRows(RandomBytes(160 * 160 * 4, 7), 160));
    const Bytes truncated(png.begin(), png.end() - 30);
    std::vector<int> good(4, 0);
    std::vector<std::thread> threads;
    ::testing::internal::CaptureStderr();
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop changes t while the threads run.
        // Each thread writes only its own element of good, so no lock is needed, and the vector is
        // read after all have been joined.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                // Odd threads get the truncated file in every odd round, 20 of 40, so failing and
                // succeeding decodes run side by side. If they shared the current stream, a
                // failure in one thread could disturb another.
                PixmapRef pixmap = Decode(t % 2 && i % 2 ? truncated : png);
                good[t] += pixmap && pixmap->width == 160;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(good, (std::vector<int>{40, 20, 40, 20}));
}

}  // namespace
}  // namespace pngbleed
