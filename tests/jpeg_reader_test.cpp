/*
 * Checks the JPEG reader against files that EncodeJpeg makes in memory, some of them then cut,
 * altered or given false dimensions. Each file is decoded through TPixmapLoaderJPG, through
 * DecodeJpegStream beneath it, or through the registry, and the pixels are compared with the
 * source pattern or with DecodeJpegReference. BlockPattern survives compression almost unchanged
 * and so suits comparison with the source, while NoisePattern compresses badly and so gives files
 * that span several reads. RecordingStream shows how the reader uses its stream and makes chosen
 * reads fail.
 */
#include "image/codecs/jpeg_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "image/codecs/image_readers.h"
#include "image/memory_stream.h"
#include "image/pixmap_loader.h"
#include "tests/support/jpeg_files.h"
#include "tests/support/peak_memory.h"
#include "tests/support/temp_folder.h"

namespace pngbleed {
namespace {

using ByteList = std::vector<std::uint8_t>;
using testing::EncodeJpeg;
using testing::JpegEncodeOptions;
using testing::PeakResidentKilobytes;

// A memory stream that logs the size of every Read, counts seeks and can
// fail the nth read.
class RecordingStream : public TMemoryStream {
public:
    // failingRead counts from 0; the default -1 never equals the number of logged reads, so such a
    // stream does not fail by itself.
    explicit RecordingStream(ByteList bytes, int failingRead = -1)
        : TMemoryStream(std::move(bytes)), _failingRead(failingRead) {}

    std::int32_t Read(void* buffer, std::int32_t count) override {
        // Checked before logging, so a failed read leaves the count as it was and later reads fail
        // as well.
        if (static_cast<int>(reads.size()) == _failingRead) throw TStreamReadException();
        // Logs the size asked for, not the bytes delivered, so a short last block still appears as
        // a full request.
        reads.push_back(count);
        return TMemoryStream::Read(buffer, count);
    }

    std::int32_t Seek(std::int32_t offset) override {
        ++seeks;
        return TMemoryStream::Seek(offset);
    }

    std::vector<std::int32_t> reads;
    int seeks = 0;

private:
    int _failingRead;
};

// Flat 8 × 8 blocks, each with its own value per component, so a compressed
// copy comes back within a step or two and any flip or shift shows.
ByteList BlockPattern(int width, int height, int components) {
    // Values stay within 20 to 235, away from the ends where a decoder would clamp. For x = 8, y =
    // 0, c = 1 the sum is 37 + 53 = 90, giving 110.
    ByteList pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                pixels.push_back(static_cast<std::uint8_t>(20 + (37 * (x / 8) + 91 * (y / 8) + 53 * c) % 216));
    return pixels;
}

ByteList NoisePattern(int width, int height, int components) {
    // The fixed seed gives the same bytes on each run, so file sizes and damage offsets are
    // repeatable.
    std::mt19937 random(7);
    ByteList pixels(static_cast<std::size_t>(width) * height * components);
    for (auto& value : pixels) value = static_cast<std::uint8_t>(random());
    return pixels;
}

// The pixmap's rows packed together, as libjpeg delivers them.
ByteList PackedRows(const TPixmap& pixmap, int components) {
    ByteList rows;
    for (std::int32_t y = 0; y < pixmap.height; ++y) {
        // Asking for each row's start skips the padding: a grey row 13 pixels wide has a pitch of
        // 16, and its last 3 bytes must not reach the comparison.
        const std::uint8_t* row = pixmap.PixelPtr(0, y);
        rows.insert(rows.end(), row, row + pixmap.width * components);
    }
    return rows;
}

// Looks only at the length both lists share, so a difference in size does not show in the result.
int LargestDifference(const ByteList& a, const ByteList& b) {
    int largest = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        largest = std::max(largest, std::abs(int{a[i]} - int{b[i]}));
    return largest;
}

// Offset of the first byte after a marker segment's header, or npos.
std::size_t SegmentStart(const ByteList& file, std::uint8_t marker) {
    // The search begins after the two-byte start-of-image marker. The offset returned is that of
    // the segment's two-byte length field, and the loop bound guarantees that both of those bytes
    // exist.
    for (std::size_t i = 2; i + 3 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == marker) return i + 2;
    return std::string::npos;
}

// The big-endian length counts its own two bytes, so adding it to its own offset lands on the
// first compressed byte: a field 00 0C at offset 600 gives 612. The file must contain a
// start-of-scan marker, since the result of the search is used as an index unchecked. In a
// progressive file this is the first of several scans.
std::size_t ScanDataStart(const ByteList& file) {
    const std::size_t sos = SegmentStart(file, 0xDA);
    return sos + (file[sos] << 8 | file[sos + 1]);
}

PixmapRef Load(TStream& stream) {
    TPixmapLoaderJPG reader;
    return reader.LoadPixmap(stream);
}

PixmapRef Load(const ByteList& file) {
    TMemoryStream stream(file);
    return Load(stream);
}

struct ImageCase {
    const char* name;
    int width;
    int height;
    int components;
    JpegEncodeOptions options;
    std::int32_t format;
    // Expected bytes per row, rounded up to a multiple of 4: 13 grey pixels take 16, and one
    // colour pixel of 3 bytes takes 4.
    std::int32_t pitch;
    // Largest step from the source pixels; chroma subsampling smears the
    // edges between blocks, so there only libjpeg's own decode is compared.
    int tolerance = 3;
};

TEST(JpegReaderTest, LoadsGreyAndColourTopRowFirst) {
    const ImageCase cases[] = {
        {"grey", 40, 24, 1, {}, FORMAT_I8, 40},
        {"grey odd width", 13, 9, 1, {}, FORMAT_I8, 16},
        {"colour", 40, 24, 3, {}, FORMAT_RGB888, 120},
        {"colour one pixel wide", 1, 17, 3, {}, FORMAT_RGB888, 4},
        {"colour subsampled", 48, 32, 3, {.subsampleChroma = true}, FORMAT_RGB888, 144, 255},
        {"colour progressive", 40, 24, 3, {.progressive = true}, FORMAT_RGB888, 120},
        {"grey progressive", 40, 24, 1, {.progressive = true}, FORMAT_I8, 40},
        {"colour restart markers", 40, 24, 3, {.restartInterval = 1}, FORMAT_RGB888, 120},
        {"grey restart markers", 40, 24, 1, {.restartInterval = 2}, FORMAT_I8, 40},
    };
    for (const ImageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ByteList source = BlockPattern(c.width, c.height, c.components);
        const ByteList file = EncodeJpeg(source, c.width, c.height, c.components, c.options);
        PixmapRef pixmap = Load(file);
        ASSERT_TRUE(pixmap);
        EXPECT_EQ(pixmap->width, c.width);
        EXPECT_EQ(pixmap->height, c.height);
        EXPECT_EQ(pixmap->format, c.format);
        EXPECT_EQ(pixmap->pitch, c.pitch);
        const ByteList loaded = PackedRows(*pixmap, c.components);
        EXPECT_LE(LargestDifference(loaded, source), c.tolerance);
        // The exact match also settles the size and the component order, and it is the only real
        // pixel check for the subsampled case, whose tolerance of 255 lets all differences pass.
        EXPECT_EQ(loaded, testing::DecodeJpegReference(file).pixels);
    }
}

TEST(JpegReaderTest, ReadsInBlocksOf4096WithoutSeeking) {
    const ByteList file = EncodeJpeg(NoisePattern(64, 64, 3), 64, 64, 3);
    // Ensures at least four blocks, so the pattern of reads has something to show.
    ASSERT_GT(file.size(), 3u * 4096);
    RecordingStream stream(file);
    ASSERT_TRUE(Load(stream));
    ASSERT_FALSE(stream.reads.empty());
    for (std::int32_t count : stream.reads) EXPECT_EQ(count, 4096);
    // Straight through, once.
    EXPECT_EQ(stream.seeks, 0);
    // For example, a file of 13000 bytes takes 13000 / 4096 + 1 = 4 reads: three full blocks and
    // one that delivers 712 bytes.
    EXPECT_EQ(stream.reads.size(), file.size() / 4096 + 1);
}

TEST(JpegReaderTest, GivesNoPixmapForDataItCannotUse) {
    const ByteList png = testing::ReadFileBytes(std::string(PNGBLEED_CORPUS_DIR) + "/pngsuite/basn2c08.png");
    const ByteList cmyk = EncodeJpeg(BlockPattern(16, 16, 4), 16, 16, 4);
    struct Case {
        const char* name;
        ByteList data;
        std::vector<std::int32_t> reads;  // empty: not checked
    } cases[] = {
        {"empty stream", {}, {4096}},
        {"one byte", {0xFF}, {4096, 4096}},
        {"start-of-image marker only", {0xFF, 0xD8}, {}},
        {"PNG file", png, {4096}},
        {"text", ByteList(5000, 'x'), {4096}},
        {"CMYK JPEG", cmyk, {}},
    };
    // The expected reads show how early the reader gives up. A lone 0xFF could still begin a JPEG,
    // so a second read follows, whereas the 5000 bytes of text are longer than a block and are
    // refused after the first one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingStream stream(c.data);
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(Load(stream));
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        // libjpeg's default error handler prints to stderr, so an empty capture shows that its
        // messages are kept from the user.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        if (!c.reads.empty()) {
            EXPECT_EQ(stream.reads, c.reads);
        }
    }
}

// The decoder accepts CMYK and returns 0 with four components; it is the loader above it that
// gives no pixmap for such a file, as the previous test checks.
TEST(JpegReaderTest, DecodeReportsCmykAsFourComponents) {
    const ByteList file = EncodeJpeg(BlockPattern(16, 8, 4), 16, 8, 4);
    TMemoryStream stream(file);
    JpegDecodedImage image;
    ASSERT_EQ(DecodeJpegStream(stream, JpegReadCallback, image), 0);
    EXPECT_EQ(image.width, 16);
    EXPECT_EQ(image.height, 8);
    EXPECT_EQ(image.components, 4);
    ASSERT_TRUE(image.pixels);
}

// Data cut short or damaged decodes to exactly what libjpeg's own reader
// makes of it, at full size, and nothing is printed about it.
TEST(JpegReaderTest, DamagedDataLoadsLikeLibjpegsOwnReader) {
    const int size = 96;
    const ByteList noise = NoisePattern(size, size, 3);
    const ByteList baseline = EncodeJpeg(noise, size, size, 3);
    const ByteList progressive = EncodeJpeg(noise, size, size, 3, {.progressive = true});
    const ByteList restarts = EncodeJpeg(noise, size, size, 3, {.restartInterval = 4});

    // Keeps the headers and the first half of what follows: with scan data at 600 in a file of
    // 20600 bytes, 10600 remain. The file is taken by value, so the caller's intact copy is
    // untouched.
    auto cutInScan = [](ByteList file) {
        const std::size_t scan = ScanDataStart(file);
        file.resize(scan + (file.size() - scan) / 2);
        return file;
    };
    auto renumberRestart = [](ByteList file) {
        // Starting a quarter of the file's size into the scan leaves good data ahead of the
        // damage. Inside scan data a literal 0xFF is followed by a zero byte, so 0xFF with 0xD0 to
        // 0xD7 can only be a restart marker. The number moves up by one and wraps: 0xD3 becomes
        // 0xD4, 0xD7 becomes 0xD0.
        for (std::size_t i = ScanDataStart(file) + file.size() / 4; i + 1 < file.size(); ++i)
            if (file[i] == 0xFF && file[i + 1] >= 0xD0 && file[i + 1] <= 0xD7) {
                // The next-but-one number: libjpeg takes the interval as empty.
                file[i + 1] = static_cast<std::uint8_t>(0xD0 + (file[i + 1] - 0xD0 + 1) % 8);
                return file;
            }
        // An empty list means no marker was found; the check for an empty file in the loop below
        // then fails the test instead of letting it run on undamaged data.
        return ByteList{};
    };
    auto garbleScan = [](ByteList file) {
        const std::size_t middle = ScanDataStart(file) + (file.size() - ScanDataStart(file)) / 2;
        // Overwrites 40 bytes in place, so the length stays the same; the scan must have at least
        // that many bytes after its middle.
        for (std::size_t i = middle; i < middle + 40; ++i) file[i] = static_cast<std::uint8_t>(i * 29);
        return file;
    };
    struct Case {
        const char* name;
        ByteList file;
        ByteList intact;
    } cases[] = {
        {"baseline cut in its scan data", cutInScan(baseline), baseline},
        {"progressive cut in its first scan", cutInScan(progressive), progressive},
        {"restart marker out of sequence", renumberRestart(restarts), restarts},
        {"garbage inside the scan data", garbleScan(restarts), restarts},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.file.empty());
        ::testing::internal::CaptureStderr();
        PixmapRef pixmap = Load(c.file);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        ASSERT_TRUE(pixmap);
        EXPECT_EQ(pixmap->width, size);
        EXPECT_EQ(pixmap->height, size);
        EXPECT_EQ(pixmap->format, FORMAT_RGB888);
        const ByteList loaded = PackedRows(*pixmap, 3);
        EXPECT_EQ(loaded, testing::DecodeJpegReference(c.file).pixels);
        EXPECT_NE(loaded, testing::DecodeJpegReference(c.intact).pixels) << "the damage should show";
    }
    // The rows before the cut come through unharmed.
    const ByteList intact = testing::DecodeJpegReference(baseline).pixels;
    const ByteList cut = PackedRows(*Load(cutInScan(baseline)), 3);
    // One row of 8 x 8 blocks: 96 pixels x 3 bytes x 8 lines = 2304 bytes, well ahead of a cut
    // made halfway through the scan.
    const std::size_t firstBlockRow = size * 3 * 8;
    EXPECT_TRUE(std::equal(intact.begin(), intact.begin() + firstBlockRow, cut.begin()));
}

// Hostile input never crashes: a cut at every length and a changed byte at
// every offset each give a well-formed pixmap or none.
TEST(JpegReaderTest, SurvivesEveryCutAndEveryChangedByte) {
    struct Case {
        const char* name;
        JpegEncodeOptions options;
        // A progressive file has table segments between its scans, and a cut
        // inside one of those is fatal to libjpeg.
        bool everyCutInScansLoads;
    } cases[] = {
        {"restart markers", {.restartInterval = 1}, true},
        {"progressive", {.progressive = true, .subsampleChroma = true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ByteList file = EncodeJpeg(NoisePattern(16, 16, 3), 16, 16, 3, c.options);
        const std::size_t scan = ScanDataStart(file);
        int cutsLoaded = 0;
        for (std::size_t length = 0; length < file.size(); ++length) {
            PixmapRef pixmap = Load(ByteList(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length)));
            if (pixmap) {
                ++cutsLoaded;
                EXPECT_EQ(pixmap->width, 16);
                EXPECT_EQ(pixmap->height, 16);
            }
            // From this offset on the headers are complete, so libjpeg can fill in what is missing
            // and a pixmap is due. For the progressive file only the total below is checked.
            if (c.everyCutInScansLoads && length >= scan) {
                EXPECT_TRUE(pixmap) << "cut at " << length;
            }
        }
        EXPECT_GT(cutsLoaded, 0);
        int changesLoaded = 0;
        for (std::size_t offset = 0; offset < file.size(); ++offset) {
            ByteList changed = file;
            // XOR with a nonzero value is certain to change the byte, for example 0xFF to 0xA5.
            // Working on a new copy each time keeps the damage to a single byte.
            changed[offset] ^= 0x5A;
            if (PixmapRef pixmap = Load(changed)) {
                ++changesLoaded;
                // A changed header byte may alter the declared size or the component count, so the
                // pixmap is checked only for agreeing with itself, not for being 16 x 16.
                ASSERT_TRUE(pixmap->format == FORMAT_I8 || pixmap->format == FORMAT_RGB888);
                EXPECT_GE(pixmap->pitch, pixmap->width * (pixmap->format == FORMAT_I8 ? 1 : 3));
            }
        }
        // Most damage lands in the scan data, which libjpeg decodes through.
        EXPECT_GT(changesLoaded, static_cast<int>(file.size() / 2));
    }
}

TEST(JpegReaderTest, IgnoresBytesAfterTheImage) {
    const ByteList file = EncodeJpeg(NoisePattern(48, 40, 3), 48, 40, 3);
    const ByteList expected = testing::DecodeJpegReference(file).pixels;
    ByteList junk(9000);
    for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<std::uint8_t>(i * 7);
    junk[0] = 0xFF;
    junk[1] = 0xD8;  // even what looks like a second image
    // The tails range from one byte, which can share the image's last block, to 9000 bytes, which
    // fill more than two reads of 4096, and a whole second copy of the file.
    for (const ByteList& tail : {ByteList(1, 0), ByteList(3, 0xFF), junk, file}) {
        ByteList padded = file;
        padded.insert(padded.end(), tail.begin(), tail.end());
        PixmapRef pixmap = Load(padded);
        ASSERT_TRUE(pixmap);
        EXPECT_EQ(PackedRows(*pixmap, 3), expected);
    }
}

// A few header bytes can declare an image of gigabytes; the reader turns it
// away without allocating and filling that much memory.
TEST(JpegReaderTest, RefusesHugeDeclaredImagesCheaply) {
    const ByteList grey = EncodeJpeg(BlockPattern(16, 16, 1), 16, 16, 1);
    const ByteList greyProgressive = EncodeJpeg(BlockPattern(16, 16, 1), 16, 16, 1, {.progressive = true});
    const ByteList colour = EncodeJpeg(BlockPattern(16, 16, 3), 16, 16, 3);
    auto declare = [](ByteList file, std::uint8_t frameMarker, int width, int height) {
        // The frame segment holds a two-byte length and one precision byte, then height and width,
        // high byte first. 65500 is stored as 0xFF 0xDC. Only the declaration changes; the scan
        // data still covers 16 x 16 pixels.
        const std::size_t frame = SegmentStart(file, frameMarker);
        file[frame + 3] = static_cast<std::uint8_t>(height >> 8);
        file[frame + 4] = static_cast<std::uint8_t>(height);
        file[frame + 5] = static_cast<std::uint8_t>(width >> 8);
        file[frame + 6] = static_cast<std::uint8_t>(width);
        return file;
    };
    // Each case is too large in its own way. 65500 x 65500 is 4,290,250,000 bytes, past the signed
    // 32-bit maximum of 2,147,483,647. The next two need 1.6 and 1.2 billion bytes, which fit, so
    // a size limit has to refuse them. The progressive image makes libjpeg hold all coefficients
    // at two bytes each, about 1.8 billion bytes.
    struct Case {
        const char* name;
        ByteList file;
    } cases[] = {
        {"65500 x 65500 grey, beyond 32 bits", declare(grey, 0xC0, 65500, 65500)},
        {"40000 x 40000 grey, over the size limit", declare(grey, 0xC0, 40000, 40000)},
        {"20000 x 20000 colour, over the size limit", declare(colour, 0xC0, 20000, 20000)},
        {"30000 x 30000 progressive grey, over libjpeg's memory cap", declare(greyProgressive, 0xC2, 30000, 30000)},
    };
    // Read before the refusals, so that the difference afterwards is the growth they caused, which
    // must stay under 64 MiB.
    const long peakBefore = PeakResidentKilobytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream stream(c.file);
        JpegDecodedImage image;
        EXPECT_EQ(DecodeJpegStream(stream, JpegReadCallback, image), -1);
        EXPECT_FALSE(image.pixels);
        EXPECT_FALSE(Load(c.file));
    }
    EXPECT_LT(PeakResidentKilobytes() - peakBefore, 64 * 1024);
    // Just inside the limits the same trick still gives a full-size image.
    PixmapRef pixmap = Load(declare(grey, 0xC0, 4000, 3000));
    ASSERT_TRUE(pixmap);
    EXPECT_EQ(pixmap->width, 4000);
    EXPECT_EQ(pixmap->height, 3000);
}

TEST(JpegReaderTest, StreamFailureEndsTheDecodeAndIsRaisedAgain) {
    const ByteList file = EncodeJpeg(NoisePattern(64, 64, 3), 64, 64, 3);
    // Guarantees a third read; with a shorter file the case failingRead = 2 would never throw.
    ASSERT_GT(file.size(), 2u * 4096);
    for (int failingRead : {0, 1, 2}) {
        SCOPED_TRACE(failingRead);
        RecordingStream stream(file, failingRead);
        EXPECT_THROW(Load(stream), TStreamReadException);
        // A new recorder is needed, because the first has already used up its count and would go
        // on failing.
        RecordingStream decodeStream(file, failingRead);
        JpegDecodedImage image;
        EXPECT_THROW(DecodeJpegStream(decodeStream, JpegReadCallback, image), TStreamReadException);
        EXPECT_FALSE(image.pixels);
    }
    // Nothing is left behind that spoils the next decode.
    EXPECT_TRUE(Load(file));
}

TEST(JpegReaderTest, DecodeUsesTheReadFunctionItIsGiven) {
    const ByteList file = EncodeJpeg(BlockPattern(24, 16, 1), 24, 16, 1);
    // Static so that the lambda can reach it without a capture, which keeps the lambda convertible
    // to a plain function pointer.
    static int calls;
    // The initial zero is set once per process, so a repeated run of the test needs this reset.
    calls = 0;
    // Delivers at most 100 bytes a time, which the source must cope with.
    JpegReadFunction trickle = [](void* buffer, std::int32_t count, TStream& stream) {
        ++calls;
        return stream.Read(buffer, std::min(count, 100));
    };
    TMemoryStream stream(file);
    JpegDecodedImage image;
    ASSERT_EQ(DecodeJpegStream(stream, trickle, image), 0);
    // The division rounds down, which keeps the bound a little loose: a file of 650 bytes must
    // take at least 6 calls.
    EXPECT_GE(calls, static_cast<int>(file.size() / 100));
    EXPECT_EQ(image.components, 1);
    // The decoder's own buffer has no row padding, so one grey image is exactly 24 x 16 = 384
    // bytes.
    const ByteList decoded(image.pixels.get(), image.pixels.get() + 24 * 16);
    EXPECT_EQ(decoded, testing::DecodeJpegReference(file).pixels);
}

// Through the registry, as the tool loads files: by content, whatever the name.
TEST(JpegReaderTest, RegistryLoadsJpegContentNamedPng) {
    RegisterImageReaders();
    testing::TempFolder folder;
    const ByteList source = BlockPattern(32, 16, 3);
    testing::WriteFileBytes(folder / "photo.png", EncodeJpeg(source, 32, 16, 3));
    PixmapRef pixmap = LoadPixmapFromPath(folder / "photo.png");
    ASSERT_TRUE(pixmap);
    EXPECT_EQ(pixmap->format, FORMAT_RGB888);
    EXPECT_LE(LargestDifference(PackedRows(*pixmap, 3), source), 3);

    // A stream failure inside the reader counts as its refusal.
    auto failing = std::make_shared<RecordingStream>(EncodeJpeg(NoisePattern(64, 64, 3), 64, 64, 3), 1);
    // The first read succeeds and the second throws. Calling the reader directly lets that
    // exception through, but here it has to end as an empty pixmap.
    EXPECT_FALSE(LoadPixmapFromPath(StreamRef(failing)));
}

}  // namespace
}  // namespace pngbleed
