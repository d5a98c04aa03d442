#include "image/codecs/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <climits>
#include <filesystem>
#include <random>

#include "image/codecs/png_reader.h"
#include "image/codecs/png_stream.h"
#include "image/memory_stream.h"
#include "image/stream_open.h"
#ifndef _WIN32
#include "tests/support/file_size_cap.h"
#endif
#include "tests/support/png_files.h"
#include "tests/support/temp_folder.h"

namespace pngbleed {
namespace {

#ifndef _WIN32
using testing::FileSizeCap;
#endif
using testing::PngChunkTypes;
using testing::ReadFileBytes;
using testing::TempFolder;
using testing::WriteFileBytes;
using Bytes = std::vector<std::uint8_t>;

Bytes SaveToMemory(const TPixmap& pixmap, int compression = 9) {
    auto stream = std::make_shared<TMemoryStream>();
    EXPECT_EQ(SavePixmapToPNG(pixmap, StreamRef(stream), compression), 1);
    return stream->Bytes();
}

// A pixmap of the given format whose bytes are 1, 2, 3, ... in memory order.
PixmapRef Counting(std::int32_t width, std::int32_t height, std::int32_t format) {
    PixmapRef pixmap = Create(width, height, format, 4);
    std::uint8_t next = 1;
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int64_t i = 0; i < pixmap->RowBytes(); ++i) pixmap->PixelPtr(0, y)[i] = next++;
    return pixmap;
}

PixmapRef Noise(std::int32_t width, std::int32_t height, unsigned seed) {
    PixmapRef pixmap = Create(width, height, FORMAT_RGBA8888, 4);
    std::mt19937 random(seed);
    for (std::int32_t i = 0; i < pixmap->capacity; ++i) pixmap->pixels[i] = static_cast<std::uint8_t>(random());
    return pixmap;
}

struct DecodedFile {
    int bitDepth = -1, colourType = -1, interlace = -1;
    std::vector<std::string> chunks;
    Bytes pixels;  // as stored: 1, 3 or 4 bytes a pixel
};

// Reads a written file without the PNG reader: the header fields from the
// IHDR bytes, the pixels through libpng's simplified interface.
DecodedFile DecodeIndependently(const Bytes& png) {
    DecodedFile file;
    file.chunks = PngChunkTypes(png);
    if (png.size() < 29) return file;
    file.bitDepth = png[24];
    file.colourType = png[25];
    file.interlace = png[28];
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return file;
    image.format = file.colourType == 0 ? PNG_FORMAT_GRAY : file.colourType == 2 ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
    file.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, file.pixels.data(), 0, nullptr)) file.pixels.clear();
    png_image_free(&image);
    return file;
}

TEST(PngWriter, EveryFormatIsWrittenByTheTable) {
    // One pixel whose bytes are 1, 2, 3, 4 as far as the format has bytes.
    struct Case {
        std::int32_t format;
        int colourType;
        Bytes pixel;  // as the file stores it
        std::int32_t readBack;
    };
    const Case cases[] = {
        {FORMAT_NONE, 6, {0, 0, 0, 0}, FORMAT_RGBA8888},
        {FORMAT_I8, 0, {1}, FORMAT_I8},
        {FORMAT_A8, 6, {255, 255, 255, 1}, FORMAT_RGBA8888},
        {FORMAT_BGR888, 2, {3, 2, 1}, FORMAT_RGB888},
        {FORMAT_RGB888, 2, {1, 2, 3}, FORMAT_RGB888},
        {FORMAT_BGRA8888, 6, {3, 2, 1, 4}, FORMAT_RGBA8888},
        {FORMAT_RGBA8888, 6, {1, 2, 3, 4}, FORMAT_RGBA8888},
        {FORMAT_R8, 6, {1, 0, 0, 1}, FORMAT_RGBA8888},
        {FORMAT_G8, 6, {0, 1, 0, 1}, FORMAT_RGBA8888},
        {FORMAT_B8, 6, {0, 0, 1, 1}, FORMAT_RGBA8888},
        {FORMAT_ALPHA8, 6, {0, 0, 0, 1}, FORMAT_RGBA8888},
        {FORMAT_INTENSITY8, 6, {1, 1, 1, 1}, FORMAT_RGBA8888},
        {FORMAT_LUMINANCE8, 6, {1, 1, 1, 1}, FORMAT_RGBA8888},
    };
    for (const Case& c : cases) {
        PixmapRef pixmap = Counting(1, 1, c.format);
        const Bytes before(pixmap->pixels, pixmap->pixels + pixmap->capacity);
        const Bytes png = SaveToMemory(*pixmap);
        EXPECT_EQ(pixmap->format, c.format);
        EXPECT_EQ(Bytes(pixmap->pixels, pixmap->pixels + pixmap->capacity), before) << c.format;

        const DecodedFile file = DecodeIndependently(png);
        EXPECT_EQ(file.chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"})) << c.format;
        EXPECT_EQ(file.bitDepth, 8) << c.format;
        EXPECT_EQ(file.interlace, 0) << c.format;
        EXPECT_EQ(file.colourType, c.colourType) << c.format;
        EXPECT_EQ(file.pixels, c.pixel) << c.format;

        PixmapRef loaded = DecodePngStream(StreamRef(std::make_shared<TMemoryStream>(png)));
        ASSERT_TRUE(loaded) << c.format;
        EXPECT_EQ(loaded->format, c.readBack) << c.format;
        EXPECT_FALSE(CurrentPngStream);
    }
}

TEST(PngWriter, RowsOfWholeImagesKeepTheirOrderAndPaddingNeverReachesTheFile) {
    // The same 5 x 3 RGB pixels with rows 15 bytes apart and 20 bytes apart.
    const PixmapRef tight = Counting(5, 3, FORMAT_RGB888);
    Bytes padded(20 * 3, 0xEE);
    for (int y = 0; y < 3; ++y) std::copy_n(tight->PixelPtr(0, y), 15, padded.begin() + 20 * y);
    const PixmapRef loose = CreateStatic(padded.data(), 5, 3, 20, FORMAT_RGB888);
    const Bytes png = SaveToMemory(*tight);
    EXPECT_EQ(SaveToMemory(*loose), png);
    Bytes expected(45);
    for (int i = 0; i < 45; ++i) expected[i] = static_cast<std::uint8_t>(i + 1);
    EXPECT_EQ(DecodeIndependently(png).pixels, expected);
}

TEST(PngWriter, CompressionLevelsAreClamped) {
    PixmapRef gradient = Create(64, 64, FORMAT_RGBA8888, 4);
    for (std::int32_t y = 0; y < 64; ++y)
        for (std::int32_t x = 0; x < 64; ++x) gradient->WritePixel(x, y, 0xFF000000u | (x * 4) << 16 | y * 4);
    const Bytes level0 = SaveToMemory(*gradient, 0);
    const Bytes level9 = SaveToMemory(*gradient, 9);
    EXPECT_LT(level9.size(), level0.size());
    EXPECT_EQ(SaveToMemory(*gradient, 12), level9);
    EXPECT_EQ(SaveToMemory(*gradient, INT_MAX), level9);
    EXPECT_EQ(SaveToMemory(*gradient, -3), level0);
    EXPECT_EQ(SaveToMemory(*gradient, INT_MIN), level0);
    EXPECT_NE(SaveToMemory(*gradient, 1), level9);
}

TEST(PngWriter, APathIsReplacedEntirelyOrNotAtAll) {
    TempFolder folder;
    const std::string path = folder / "out.png";
    WriteFileBytes(path, Bytes(100000, 0x33));
    PixmapRef pixmap = Counting(2, 2, FORMAT_RGBA8888);
    EXPECT_EQ(SavePixmapToPNG(*pixmap, path, 9), 1);
    EXPECT_EQ(ReadFileBytes(path), SaveToMemory(*pixmap));
    EXPECT_FALSE(CurrentPngStream);

    EXPECT_EQ(SavePixmapToPNG(*pixmap, folder / "missing/out.png", 9), 0);
    EXPECT_EQ(SavePixmapToPNG(*pixmap, folder / "nobody::missing/out.png", 9), 0);
    EXPECT_EQ(SavePixmapToPNG(*pixmap, folder.Path().string(), 9), 0);  // a folder
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

// Counts what happens to it; refuses every write when asked.
class RefusingStream : public TMemoryStream {
public:
    explicit RefusingStream(std::int32_t acceptBytes) : _accept(acceptBytes) {}
    std::int32_t Write(const void* buffer, std::int32_t count) override {
        if (Size() + count > _accept) return 0;
        return TMemoryStream::Write(buffer, count);
    }
    std::int32_t Close() override { return ++closes, 0; }
    void Discard() override { ++discards; }
    int closes = 0, discards = 0;

private:
    std::int32_t _accept;
};

class RefusingFactory : public TStreamFactory {
public:
    RefusingFactory() { RegisterStreamFactory(this); }
    ~RefusingFactory() override { UnregisterStreamFactory(this); }
    bool Serves(const std::string& proto) const override { return proto == "refuse"; }
    StreamRef CreateStream(const StreamUrl&, const std::string& proto, const std::string& rest, bool,
                           bool) override {
        if (proto != "refuse") return nullptr;
        return last = std::make_shared<RefusingStream>(std::stoi(rest));
    }
    std::shared_ptr<RefusingStream> last;
};

TEST(PngWriter, AStreamThatRefusesWritesRaisesThroughLibpng) {
    RefusingFactory factory;
    const PixmapRef pixmap = Noise(40, 40, 1);
    // Refused at the signature, in the header, and among the image data.
    for (int accepted : {0, 20, 3000}) {
        EXPECT_THROW(SavePixmapToPNG(*pixmap, "refuse::" + std::to_string(accepted), 9), TStreamWriteException);
        EXPECT_EQ(factory.last->discards, 1) << accepted;
        EXPECT_EQ(factory.last->closes, 0) << accepted;
        EXPECT_FALSE(CurrentPngStream);
    }
    EXPECT_EQ(SavePixmapToPNG(*pixmap, std::string("refuse::1000000"), 9), 1);
    EXPECT_EQ(factory.last->closes, 1);
    EXPECT_EQ(factory.last->discards, 0);
}

TEST(PngWriter, AFailedWriteLeavesTheExistingFileAsItWas) {
    TempFolder folder;
    const std::string path = folder / "keep.png";
    const Bytes old(3000, 0x44);
    WriteFileBytes(path, old);
#ifndef _WIN32
    // A small image fails when the buffer is flushed at Close, a large one
    // inside libpng's write callback.
    for (const PixmapRef& pixmap : {Noise(30, 30, 2), Noise(300, 300, 3)}) {
        {
            FileSizeCap cap(1000);
            try {
                SavePixmapToPNG(*pixmap, path, 9);
                ADD_FAILURE() << "saved beyond the cap";
            } catch (const TStreamWriteException& failure) {
                EXPECT_EQ(failure.systemMessage, "File too large") << pixmap->width;
            }
        }
        EXPECT_EQ(ReadFileBytes(path), old);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
        EXPECT_FALSE(CurrentPngStream);
    }
#endif

    // libpng refusing the image (no width) discards the output too, and its
    // message is the reason instead of a line on standard error.
    ::testing::internal::CaptureStderr();
    const SaveResult refused = SavePixmapToPNGWithReason(*Create(0, 3, FORMAT_RGBA8888, 4), path, 9);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(refused.saved);
    EXPECT_EQ(refused.reason, "Invalid IHDR data");
    EXPECT_EQ(ReadFileBytes(path), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

#ifndef _WIN32
// A POSIX device.
TEST(PngWriter, AFullDeviceRaisesAWriteExceptionWithTheSystemsMessage) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // A small image fails when the buffer is flushed at Close, a large one
    // inside libpng's write callback.
    for (const PixmapRef& pixmap : {Noise(4, 4, 4), Noise(300, 300, 5)}) {
        try {
            SavePixmapToPNGWithReason(*pixmap, std::string("/dev/full"), 9);
            ADD_FAILURE() << "saved to /dev/full";
        } catch (const TStreamWriteException& failure) {
            EXPECT_EQ(failure.ToString(), "Error writing to stream");
            EXPECT_EQ(failure.systemMessage, "No space left on device") << pixmap->width;
        }
        EXPECT_THROW(SavePixmapToPNG(*pixmap, std::string("/dev/full"), 9), TStreamWriteException);
        EXPECT_FALSE(CurrentPngStream);
    }
}
#endif

TEST(PngWriter, DestinationsThatCannotBeOpenedGiveTheSystemsMessage) {
    TempFolder folder;
    const PixmapRef pixmap = Noise(3, 3, 6);
    const std::pair<std::string, const char*> cases[] = {
        {folder / "missing/out.png", "No such file or directory"},
        {folder.Path().string(), "Is a directory"},
#ifdef _WIN32
        {folder / "file.png/out.png", "No such file or directory"},  // Windows names no path through a file
#else
        {folder / "file.png/out.png", "Not a directory"},
#endif
    };
    WriteFileBytes(folder / "file.png", {1});
    for (const auto& [path, reason] : cases) {
        const SaveResult result = SavePixmapToPNGWithReason(*pixmap, path, 9);
        EXPECT_FALSE(result.saved) << path;
        EXPECT_EQ(result.reason, reason) << path;
    }
#ifndef _WIN32
    // sysfs turns away new files even from root.
    if (std::filesystem::is_directory("/sys/kernel")) {
        EXPECT_EQ(SavePixmapToPNGWithReason(*pixmap, std::string("/sys/kernel/x.png"), 9).reason, "Permission denied");
    }
#endif
    EXPECT_EQ(SavePixmapToPNGWithReason(*pixmap, folder / "saved.png", 9).reason, "");
    EXPECT_TRUE(SavePixmapToPNGWithReason(*pixmap, folder / "saved.png", 9).saved);
}

TEST(PngWriter, ImagesThatCannotBeWrittenGiveZeroAndCreateNothing) {
    TempFolder folder;
    std::uint8_t byte = 0;
    // Its RGBA copy would need 8 GiB; the A8 bytes themselves are never read.
    const PixmapRef huge = CreateStatic(&byte, 1 << 30, 2, 1 << 30, FORMAT_A8);
    EXPECT_EQ(SavePixmapToPNG(*huge, folder / "huge.png", 9), 0);
    const PixmapRef unknown = CreateStatic(&byte, 1, 1, 4, 13);
    EXPECT_EQ(SavePixmapToPNG(*unknown, folder / "unknown.png", 9), 0);
    ::testing::internal::CaptureStderr();
    const PixmapRef wide = CreateStatic(&byte, 2000000, 1, 2000000, FORMAT_I8);
    EXPECT_EQ(SavePixmapToPNG(*wide, folder / "wide.png", 9), 0);
    EXPECT_EQ(SavePixmapToPNGWithReason(*wide, folder / "wide.png", 9).reason, "Invalid IHDR data");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

}  // namespace
}  // namespace pngbleed
