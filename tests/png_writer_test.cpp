/*
 * Saves pixmaps, sample rasters and ready-made rows as PNG through the four back ends of
 * kBackEnds, then decodes the result and compares it with what went in. The contract tests take
 * their options from the test parameter, so one body runs once per back end; Save and SaveToMemory
 * carry those options to SavePng. Two kinds of failure are kept apart: a destination or image that
 * is refused comes back as a SaveResult with a reason, while a write that fails midway throws
 * TStreamWriteException. After either, the tests look for leftovers: a changed old file, an extra
 * file in the folder, or a CurrentPngStream still set.
 */
#include "image/codecs/png/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <climits>
#include <filesystem>
#include <random>

#include "image/codecs/png/png_back_end_choice.h"
#include "image/codecs/png/png_reader.h"
#include "image/codecs/png/png_stream.h"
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
using testing::DecodeRawPng;
using testing::PngChunkTypes;
using testing::RawPng;
using testing::ReadFileBytes;
using testing::TempFolder;
using testing::WriteFileBytes;
using Bytes = std::vector<std::uint8_t>;

// Every back end, each chosen through the options as the tool chooses it;
// segments are made small so that small images are cut into many.
struct BackEndCase {
    // Labels failure messages and becomes the suffix of the test name.
    const char* name;
    PngCompression backEnd;  // the mode whose segmented back end runs; Libpng: libpng's own encode
    PngSaveOptions options;
};

// A null back end from ChooseSegmentBackEnd is read as libpng's own encode, so the result compares
// directly with BackEndCase::backEnd.
PngCompression ChosenBackEnd(const PngRows& rows, const PngSaveOptions& options) {
    const SegmentBackEnd* backEnd = ChooseSegmentBackEnd(rows, options);
    return backEnd ? backEnd->compression : PngCompression::Libpng;
}

PngSaveOptions OptionsFor(PngCompression compression, int jobs, PngEncodeTuning tuning = {}) {
    PngSaveOptions options;
    options.compression = compression;
    options.jobs = jobs;
    options.tuning = tuning;
    return options;
}

// The three segmented cases run two jobs with a tuning of 1000, so that even the small test images
// go through the cutting and joining; the libpng case keeps the default tuning and one job.
const BackEndCase kBackEnds[] = {
    {"libpng", PngCompression::Libpng, OptionsFor(PngCompression::Libpng, 1)},
    {"default", PngCompression::Default, OptionsFor(PngCompression::Default, 2, {1000})},
    {"fast", PngCompression::Fast, OptionsFor(PngCompression::Fast, 2, {1000})},
    {"smallest", PngCompression::Smallest, OptionsFor(PngCompression::Smallest, 2, {1000})},
};

// The fixture turns the parameter into save calls. SaveToMemory only records a failed save and
// still returns the bytes written so far, so a test goes on to its own comparisons after a
// failure.
class PngWriterContract : public ::testing::TestWithParam<BackEndCase> {
protected:
    // Smallest writes the smallest layout that holds the pixels instead of
    // the format table's.
    bool KeepsTheFormatTable() const { return GetParam().backEnd != PngCompression::Smallest; }
    PngSaveOptions Options() const { return GetParam().options; }
    SaveResult Save(const TPixmap& pixmap, const StreamUrl& url) const { return SavePng(pixmap, url, Options()); }
    Bytes SaveToMemory(const TPixmap& pixmap) const {
        auto stream = std::make_shared<TMemoryStream>();
        EXPECT_TRUE(Save(pixmap, StreamRef(stream)).saved) << GetParam().name;
        return stream->Bytes();
    }
};

INSTANTIATE_TEST_SUITE_P(BackEnds, PngWriterContract, ::testing::ValuesIn(kBackEnds),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             // GoogleTest takes only letters, digits and underscores in a
                             // parameter name, so a case name with a space would otherwise be
                             // rejected.
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// A pixmap of the given format whose bytes are 1, 2, 3, ... in memory order.
PixmapRef Counting(std::int32_t width, std::int32_t height, std::int32_t format) {
    PixmapRef pixmap = Create(width, height, format, 4);
    // Wraps from 255 to 0, so values repeat after 256 bytes. The count runs on from row to row
    // over RowBytes alone: in a 5 x 3 RGB pixmap the second row starts with 16.
    std::uint8_t next = 1;
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int64_t i = 0; i < pixmap->RowBytes(); ++i) pixmap->PixelPtr(0, y)[i] = next++;
    return pixmap;
}

// The seed fixes the content, so a failure can be repeated. Random bytes hardly compress, which
// lets tests rely on the file being about as large as the pixels: 40 x 40 gives some 6400 bytes,
// 300 x 300 some 360000.
PixmapRef Noise(std::int32_t width, std::int32_t height, unsigned seed) {
    PixmapRef pixmap = Create(width, height, FORMAT_RGBA8888, 4);
    std::mt19937 random(seed);
    for (std::int32_t i = 0; i < pixmap->capacity; ++i) pixmap->pixels[i] = static_cast<std::uint8_t>(random());
    return pixmap;
}

// The pixels the PNG reader gives for a file, as ArgbPixel values.
std::vector<ArgbPixel> DecodedPixels(const Bytes& png) {
    PixmapRef loaded = DecodePngStream(StreamRef(std::make_shared<TMemoryStream>(png)));
    std::vector<ArgbPixel> pixels;
    // A file the reader refuses gives an empty list, which fails the caller's comparison instead
    // of dereferencing null.
    if (!loaded) return pixels;
    for (std::int32_t y = 0; y < loaded->height; ++y)
        for (std::int32_t x = 0; x < loaded->width; ++x) pixels.push_back(loaded->ReadPixel(x, y));
    return pixels;
}

Bytes Flatten(const RawPng& raw) {
    Bytes all;
    for (const Bytes& row : raw.rows) all.insert(all.end(), row.begin(), row.end());
    return all;
}

// Guards the rest of the suite: if a case fell back to another back end, the round trips could
// still pass without running the one they are named for.
TEST_P(PngWriterContract, ChoosesItsBackEnd) {
    const PixmapRef pixmap = Noise(40, 40, 1);
    EXPECT_EQ(ChosenBackEnd(*PngRowsByFormat(*pixmap), Options()), GetParam().backEnd);
}

TEST_P(PngWriterContract, EveryFormatIsWrittenByTheTable) {
    // One pixel whose bytes are 1, 2, 3, 4 as far as the format has bytes.
    struct Case {
        std::int32_t format;
        int colourType;
        Bytes pixel;  // as the file stores it
        // The pixmap format the reader chooses for the file. It follows the file's layout and not
        // the saved format, so BGR888 comes back as RGB888.
        std::int32_t readBack;
    };
    // Single-channel formats differ in where their byte 1 goes: I8 stays grey, A8 becomes the
    // alpha of white, ALPHA8 the alpha of black, R8, G8 and B8 fill their own channel and alpha,
    // and the intensity and luminance formats fill all four channels.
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
        // Copies the whole capacity, so that a save which swapped channels inside the caller's
        // pixmap would be caught below.
        const Bytes before(pixmap->pixels, pixmap->pixels + pixmap->capacity);
        const Bytes png = SaveToMemory(*pixmap);
        EXPECT_EQ(pixmap->format, c.format);
        EXPECT_EQ(Bytes(pixmap->pixels, pixmap->pixels + pixmap->capacity), before) << c.format;

        const Bytes& p = c.pixel;
        // Expands the stored pixel to ARGB by its number of bytes: {1} gives 0xFF010101, {3, 2, 1}
        // gives 0xFF030201, and {3, 2, 1, 4} gives 0x04030201.
        const ArgbPixel argb = p.size() == 1   ? 0xFF000000u | p[0] * 0x010101u
                               : p.size() == 3 ? 0xFF000000u | p[0] << 16 | p[1] << 8 | p[2]
                                               : ArgbPixel(p[3]) << 24 | p[0] << 16 | p[1] << 8 | p[2];
        EXPECT_EQ(DecodedPixels(png), std::vector<ArgbPixel>{argb}) << c.format;
        const RawPng file = DecodeRawPng(png);
        EXPECT_EQ(file.interlace, 0) << c.format;
        EXPECT_FALSE(CurrentPngStream);
        // Smallest may pick another colour type or depth, or add chunks, so for it only the
        // decoded pixel and the lack of interlacing are fixed.
        if (!KeepsTheFormatTable()) continue;

        EXPECT_EQ(PngChunkTypes(png), (std::vector<std::string>{"IHDR", "IDAT", "IEND"})) << c.format;
        EXPECT_EQ(file.bitDepth, 8) << c.format;
        EXPECT_EQ(file.colourType, c.colourType) << c.format;
        EXPECT_EQ(Flatten(file), c.pixel) << c.format;
        PixmapRef loaded = DecodePngStream(StreamRef(std::make_shared<TMemoryStream>(png)));
        ASSERT_TRUE(loaded) << c.format;
        EXPECT_EQ(loaded->format, c.readBack) << c.format;
    }
}

// Rows given as the file stores them, for layouts no pixmap format has.
class FixedRows final : public PngRows {
public:
    // The height is taken from rows before the vector is moved into _rows; this works because the
    // base class is initialised before the members.
    FixedRows(std::uint32_t width, PngLayout layout, std::vector<Bytes> rows)
        : PngRows(width, static_cast<std::uint32_t>(rows.size()), std::move(layout)), _rows(std::move(rows)) {}
    // Ignores the scratch buffer and points into _rows, so the pointer is good only while this
    // object lives. A temporary passed to WritePng lasts until that call returns.
    const std::uint8_t* Row(std::uint32_t y, std::uint8_t*) const noexcept override { return _rows[y].data(); }

private:
    std::vector<Bytes> _rows;
};

// Here the layout is given by the caller, and each back end must keep it, Smallest included; so
// there is no exception for KeepsTheFormatTable.
TEST_P(PngWriterContract, EveryColourTypeAndBitDepthStoresItsRows) {
    // Only the first five entries are not opaque, with alphas 0, 40, 80, 120 and 160. The third
    // colour value wraps at 256: entry 100 holds 44.
    std::vector<PngPaletteEntry> palette;
    for (int i = 0; i < 200; ++i)
        palette.push_back({std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i * 3), std::uint8_t(i < 5 ? 40 * i : 255)});
    const struct {
        PngColourType colourType;
        int bitDepth;
        std::size_t paletteSize;
    } layouts[] = {
        {kPngGrey, 1, 0},    {kPngGrey, 2, 0},    {kPngGrey, 4, 0},    {kPngGrey, 8, 0},  {kPngGrey, 16, 0},
        {kPngGreyAlpha, 8, 0}, {kPngGreyAlpha, 16, 0}, {kPngRgb, 8, 0}, {kPngRgb, 16, 0}, {kPngRgba, 8, 0},
        {kPngRgba, 16, 0},   {kPngPalette, 1, 2}, {kPngPalette, 2, 4}, {kPngPalette, 4, 16}, {kPngPalette, 8, 200},
    };
    std::mt19937 random(3);
    for (const auto& l : layouts) {
        // Layouts without a palette have a size of 0 and so get an empty one.
        PngLayout layout{l.colourType, l.bitDepth, {palette.begin(), palette.begin() + l.paletteSize}};
        // 37 pixels: a row that ends inside a byte at every depth below 8.
        const std::uint32_t width = 37, height = 23;
        std::vector<Bytes> rows(height, Bytes(layout.RowBytes(width)));
        for (std::uint32_t y = 0; y < height; ++y) {
            // Every third row is noise and the others repeat one byte, 20 for y = 4, so the
            // encoder meets both data that won't compress and long runs.
            for (std::uint8_t& byte : rows[y]) byte = static_cast<std::uint8_t>(y % 3 == 0 ? random() : y * 5);
            // Only this layout has fewer entries than its depth can index, 200 of 256. At 1, 2 and
            // 4 bits the palette is full, so any bit pattern is a valid index.
            if (l.colourType == kPngPalette && l.bitDepth == 8)
                for (std::uint8_t& index : rows[y]) index %= 200;
            // Bits past the last pixel are not the image's: zero, as a decoder gives them.
            const std::size_t usedBits = width * layout.BitsPerPixel() % 8;
            // Keeps the leftmost used bits: 37 pixels of 1 bit leave 5 in the last byte, mask
            // 0xF8; at 2 bits they leave 2, mask 0xC0; at 4 bits they leave 4, mask 0xF0.
            if (usedBits) rows[y].back() &= static_cast<std::uint8_t>(0xFF << (8 - usedBits));
        }
        const std::string label = std::string(GetParam().name) + ", colour type " + std::to_string(l.colourType) +
                                  ", depth " + std::to_string(l.bitDepth);
        auto stream = std::make_shared<TMemoryStream>();
        ASSERT_TRUE(WritePng(FixedRows(width, layout, rows), StreamRef(stream), Options()).saved) << label;
        const RawPng raw = DecodeRawPng(stream->Bytes());
        ASSERT_TRUE(raw.ok) << label;
        EXPECT_EQ(raw.colourType, l.colourType) << label;
        EXPECT_EQ(raw.bitDepth, l.bitDepth) << label;
        EXPECT_TRUE(raw.rows == rows) << label;
        EXPECT_EQ(raw.palette.size(), l.paletteSize) << label;
        // Alpha is stored only up to the last entry that is not opaque: palettes of 2, 4, 16 and
        // 200 entries give 2, 4, 5 and 5 alpha values.
        EXPECT_EQ(raw.paletteAlpha.size(), l.paletteSize == 0 ? 0 : std::min<std::size_t>(l.paletteSize, 5)) << label;
        for (std::size_t i = 0; i < raw.palette.size(); ++i) {
            EXPECT_EQ(raw.palette[i].red, palette[i].red) << label;
            EXPECT_EQ(raw.palette[i].blue, palette[i].blue) << label;
            if (i < raw.paletteAlpha.size()) {
                EXPECT_EQ(raw.paletteAlpha[i], palette[i].alpha) << label;
            }
        }
    }
}

// A raster's samples reach the file as the file stores them: 16-bit ones
// big-endian whatever the machine's order, grey below 8 bits packed.
TEST_P(PngWriterContract, ARasterIsWrittenAtItsOwnDepth) {
    const struct {
        int channels, depth, colourType;
    } layouts[] = {
        {1, 1, kPngGrey}, {1, 2, kPngGrey},      {1, 4, kPngGrey},       {1, 8, kPngGrey},
        {1, 16, kPngGrey}, {2, 8, kPngGreyAlpha}, {2, 16, kPngGreyAlpha}, {3, 8, kPngRgb},
        {3, 16, kPngRgb},  {4, 8, kPngRgba},      {4, 16, kPngRgba},
    };
    std::mt19937 random(5);
    for (const auto& l : layouts) {
        const std::string label = std::string(GetParam().name) + ", channels " + std::to_string(l.channels) +
                                  ", depth " + std::to_string(l.depth);
        // 37 pixels: a row that ends inside a byte at every depth below 8.
        const std::uint32_t width = 37, height = 9;
        // Counts samples, not bytes: 111 for three channels, whatever the depth.
        const std::size_t perRow = width * static_cast<std::size_t>(l.channels);
        const SampleRasterRef raster = SampleRaster::Create(width, height, l.channels, l.depth);
        ASSERT_TRUE(raster) << label;
        std::vector<unsigned> samples;
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::size_t i = 0; i < perRow; ++i) {
                // Keeps the value within the depth: the mask is 1 at 1 bit, 15 at 4 bits and 65535
                // at 16.
                const unsigned value = random() & ((1u << l.depth) - 1);
                samples.push_back(value);
                // 16-bit samples are indexed over the whole image in the machine's order.
                // Shallower ones take a byte each, even at 1 bit, so packing them is left to the
                // writer.
                if (l.depth == 16)
                    raster->Samples16()[y * perRow + i] = static_cast<std::uint16_t>(value);
                else
                    raster->Row(y)[i] = static_cast<std::uint8_t>(value);
            }
        }
        auto stream = std::make_shared<TMemoryStream>();
        ASSERT_TRUE(SavePng(*raster, StreamRef(stream), Options()).saved) << label;
        const RawPng raw = DecodeRawPng(stream->Bytes());
        ASSERT_TRUE(raw.ok) << label;
        EXPECT_EQ(raw.colourType, l.colourType) << label;
        EXPECT_EQ(raw.bitDepth, l.depth) << label;
        std::vector<unsigned> stored;
        // Compares sample values rather than bytes, since the file's rows are packed or big-endian
        // while the raster's are not.
        for (const Bytes& row : raw.rows)
            for (std::size_t i = 0; i < perRow; ++i) stored.push_back(testing::RawSample(row, i, l.depth));
        EXPECT_EQ(stored, samples) << label;
    }
}

TEST_P(PngWriterContract, RowsOfWholeImagesKeepTheirOrderAndPaddingNeverReachesTheFile) {
    // The same 5 x 3 RGB pixels with rows 15 bytes apart and 20 bytes apart.
    const PixmapRef tight = Counting(5, 3, FORMAT_RGB888);
    // The five bytes after each row's 15 hold 0xEE, a value no pixel here has (they run from 1 to
    // 45), so padding taken for pixels would change the file.
    Bytes padded(20 * 3, 0xEE);
    for (int y = 0; y < 3; ++y) std::copy_n(tight->PixelPtr(0, y), 15, padded.begin() + 20 * y);
    const PixmapRef loose = CreateStatic(padded.data(), 5, 3, 20, FORMAT_RGB888);
    const Bytes png = SaveToMemory(*tight);
    EXPECT_EQ(SaveToMemory(*loose), png);
    std::vector<ArgbPixel> expected;
    // Pixel by pixel the counting bytes give 0xFF010203, 0xFF040506 and so on up to 0xFF2B2C2D.
    for (int i = 0; i < 45; i += 3) expected.push_back(0xFF000000u | (i + 1) << 16 | (i + 2) << 8 | (i + 3));
    EXPECT_EQ(DecodedPixels(png), expected);
}

TEST_P(PngWriterContract, APathIsReplacedEntirelyOrNotAtAll) {
    TempFolder folder;
    const std::string path = folder / "out.png";
    // Far longer than the new image, so writing over its start without cutting off the rest would
    // leave a tail of 0x33 bytes.
    WriteFileBytes(path, Bytes(100000, 0x33));
    PixmapRef pixmap = Counting(2, 2, FORMAT_RGBA8888);
    EXPECT_TRUE(Save(*pixmap, path).saved);
    EXPECT_EQ(ReadFileBytes(path), SaveToMemory(*pixmap));
    EXPECT_FALSE(CurrentPngStream);

    EXPECT_FALSE(Save(*pixmap, folder / "missing/out.png").saved);
    // What stands before "::" is taken as a protocol name, and no factory serves this one.
    EXPECT_FALSE(Save(*pixmap, folder / "nobody::missing/out.png").saved);
    EXPECT_FALSE(Save(*pixmap, folder.Path().string()).saved);  // a folder
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
    // Only out.png may remain; a temporary file left by a failed save would raise the count.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

// Counts what happens to it; refuses every write when asked.
class RefusingStream : public TMemoryStream {
public:
    explicit RefusingStream(std::int32_t acceptBytes) : _accept(acceptBytes) {}
    std::int32_t Write(const void* buffer, std::int32_t count) override {
        // Refuses a write as a whole once it would pass the limit, with no partial write. With a
        // limit of 20 the 8-byte signature fits, but the header after it does not.
        if (Size() + count > _accept) return 0;
        return TMemoryStream::Write(buffer, count);
    }
    // Counts the call and returns 0, the value after the comma.
    std::int32_t Close() override { return ++closes, 0; }
    void Discard() override { ++discards; }
    int closes = 0, discards = 0;

private:
    std::int32_t _accept;
};

class RefusingFactory : public TStreamFactory {
public:
    // Registered for the object's lifetime only; the destructor must take it out again, or the
    // registry would keep a pointer to a dead local of the test.
    RefusingFactory() { RegisterStreamFactory(this); }
    ~RefusingFactory() override { UnregisterStreamFactory(this); }
    bool Serves(const std::string& proto) const override { return proto == "refuse"; }
    StreamRef CreateStream(const StreamUrl&, const std::string& proto, const std::string& rest, bool,
                           bool) override {
        if (proto != "refuse") return nullptr;
        // The text after "::" is the limit, so "refuse::3000" accepts 3000 bytes. Sharing the
        // stream through last lets a test read its counters after the save has let go of it.
        return last = std::make_shared<RefusingStream>(std::stoi(rest));
    }
    std::shared_ptr<RefusingStream> last;
};

TEST_P(PngWriterContract, AStreamThatRefusesWritesRaisesThroughLibpng) {
    RefusingFactory factory;
    const PixmapRef pixmap = Noise(40, 40, 1);
    // Refused at the signature, in the header, and among the image data.
    for (int accepted : {0, 20, 3000}) {
        // The exception has to come out of Save itself; a SaveResult with saved false would not do
        // for a failed write.
        EXPECT_THROW(Save(*pixmap, "refuse::" + std::to_string(accepted)), TStreamWriteException);
        // A stream ends in exactly one of two ways: discarded once after a failure, or closed once
        // after success. Closing a failed one could commit a broken file.
        EXPECT_EQ(factory.last->discards, 1) << accepted;
        EXPECT_EQ(factory.last->closes, 0) << accepted;
        EXPECT_FALSE(CurrentPngStream);
    }
    EXPECT_TRUE(Save(*pixmap, std::string("refuse::1000000")).saved);
    EXPECT_EQ(factory.last->closes, 1);
    EXPECT_EQ(factory.last->discards, 0);
}

TEST_P(PngWriterContract, AFailedWriteLeavesTheExistingFileAsItWas) {
    TempFolder folder;
    const std::string path = folder / "keep.png";
    const Bytes old(3000, 0x44);
    WriteFileBytes(path, old);
#ifndef _WIN32
    // A small image fails when the buffer is flushed at Close, a large one
    // inside libpng's write callback: in the header, in the first IDAT chunk
    // and in a later one.
    struct Fault {
        PixmapRef pixmap;
        rlim_t cap;
    };
    // Each image must outgrow its cap: 30 x 30 noise is about 3600 bytes against 1000, and 300 x
    // 300 about 360000 against at most 100000.
    const Fault faults[] = {{Noise(30, 30, 2), 1000}, {Noise(300, 300, 3), 20}, {Noise(300, 300, 3), 1000},
                            {Noise(300, 300, 3), 100000}};
    for (const Fault& fault : faults) {
        {
            // The inner block ends the cap before the checks below and before the next fault.
            FileSizeCap cap(fault.cap);
            try {
                Save(*fault.pixmap, path);
                ADD_FAILURE() << "saved beyond the cap";
            } catch (const TStreamWriteException& failure) {
                EXPECT_EQ(failure.systemMessage, "File too large") << fault.pixmap->width << " " << fault.cap;
            }
        }
        EXPECT_EQ(ReadFileBytes(path), old);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
        EXPECT_FALSE(CurrentPngStream);
    }
#endif

    // libpng refusing the image (no width, a side above its limit) discards
    // the output too, and its message is the reason instead of a line on
    // standard error.
    std::uint8_t byte = 0;
    ::testing::internal::CaptureStderr();
    const SaveResult empty = Save(*Create(0, 3, FORMAT_RGBA8888, 4), path);
    // A single byte stands behind a row said to be 2000000 long, so the refusal must come before
    // the pixels are read. The width is above libpng's default limit of a million.
    const SaveResult wide = Save(*CreateStatic(&byte, 2000000, 1, 2000000, FORMAT_I8), path);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(empty.saved);
    EXPECT_EQ(empty.reason, "Invalid IHDR data");
    EXPECT_FALSE(wide.saved);
    EXPECT_EQ(wide.reason, "Invalid IHDR data");
    EXPECT_EQ(ReadFileBytes(path), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

#ifndef _WIN32
// A POSIX device.
TEST_P(PngWriterContract, AFullDeviceRaisesAWriteExceptionWithTheSystemsMessage) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // A small image fails when the buffer is flushed at Close, a large one
    // inside libpng's write callback.
    for (const PixmapRef& pixmap : {Noise(4, 4, 4), Noise(300, 300, 5)}) {
        // On this device opening succeeds and writing fails for lack of space, so the failure
        // arrives as an exception. ToString gives the general text and systemMessage the system's
        // reason.
        try {
            Save(*pixmap, std::string("/dev/full"));
            ADD_FAILURE() << "saved to /dev/full";
        } catch (const TStreamWriteException& failure) {
            EXPECT_EQ(failure.ToString(), "Error writing to stream");
            EXPECT_EQ(failure.systemMessage, "No space left on device") << pixmap->width;
        }
        EXPECT_FALSE(CurrentPngStream);
    }
}
#endif

TEST_P(PngWriterContract, DestinationsThatCannotBeOpenedGiveTheSystemsMessage) {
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
    // Must exist before the loop, so that the third path leads through a regular file and not
    // through a missing folder.
    WriteFileBytes(folder / "file.png", {1});
    for (const auto& [path, reason] : cases) {
        const SaveResult result = Save(*pixmap, path);
        EXPECT_FALSE(result.saved) << path;
        EXPECT_EQ(result.reason, reason) << path;
    }
#ifndef _WIN32
    // sysfs turns away new files even from root.
    if (std::filesystem::is_directory("/sys/kernel")) {
        EXPECT_EQ(Save(*pixmap, std::string("/sys/kernel/x.png")).reason, "Permission denied");
    }
#endif
    // The same pixmap and folder work with a plain file name, so the refusals above came from the
    // paths. A successful save leaves the reason empty.
    const SaveResult saved = Save(*pixmap, folder / "saved.png");
    EXPECT_TRUE(saved.saved);
    EXPECT_EQ(saved.reason, "");
}

TEST_P(PngWriterContract, ImagesThatCannotBeWrittenAreRefusedAndCreateNothing) {
    TempFolder folder;
    std::uint8_t byte = 0;
    // Its RGBA rows would be 4 GiB each; the A8 bytes themselves are never read.
    const PixmapRef huge = CreateStatic(&byte, 1 << 30, 2, 1 << 30, FORMAT_A8);
    // 2^30 pixels of 4 bytes make 2^32 bytes a row, which would wrap to 0 in a 32-bit size.
    EXPECT_FALSE(Save(*huge, folder / "huge.png").saved);
    const PixmapRef unknown = CreateStatic(&byte, 1, 1, 4, 13);
    EXPECT_EQ(Save(*unknown, folder / "unknown.png").reason, "unknown pixel format 13");
    // Neither refusal may leave even an empty file at its destination.
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

// The interactive tool's call: libpng's own encode at a clamped level.
TEST(PngWriter, CompressionLevelsAreClamped) {
    PixmapRef gradient = Create(64, 64, FORMAT_RGBA8888, 4);
    // Steps of 4 keep both channels within a byte, 252 at most, and give smooth data that
    // compresses well, so that levels differ in size.
    for (std::int32_t y = 0; y < 64; ++y)
        for (std::int32_t x = 0; x < 64; ++x) gradient->WritePixel(x, y, 0xFF000000u | (x * 4) << 16 | y * 4);
    // SavePixmapToPNG reports 1 for saved and 0 for failed, not a SaveResult.
    const auto save = [&](int compression) {
        auto stream = std::make_shared<TMemoryStream>();
        EXPECT_EQ(SavePixmapToPNG(*gradient, StreamRef(stream), compression), 1);
        return stream->Bytes();
    };
    const Bytes level0 = save(0);
    const Bytes level9 = save(9);
    // Level 0 stores the data uncompressed, over 16384 bytes for this image, so any real
    // compression comes out smaller.
    EXPECT_LT(level9.size(), level0.size());
    EXPECT_EQ(save(12), level9);
    EXPECT_EQ(save(INT_MAX), level9);
    EXPECT_EQ(save(-3), level0);
    EXPECT_EQ(save(INT_MIN), level0);
    // Without a level from inside the range, a save that treated every positive level as 9 would
    // pass.
    EXPECT_NE(save(1), level9);
    TempFolder folder;
    EXPECT_EQ(SavePixmapToPNG(*gradient, folder / "missing/out.png", 9), 0);
}

}  // namespace
}  // namespace pngbleed
