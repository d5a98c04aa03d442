// The command line's own PNG decode against libpng's: on every PngSuite
// file, with every unfilter path and both sample depths, the same
// LoadResult; and for files it must leave to libpng (damage, interlacing,
// chunks libpng acts on, a stream that is not exactly the image), that it
// does, with libpng's own result.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "image/codecs/png/png_reader.h"
#include "image/codecs/png/png_unfilter.h"
#include "image/memory_stream.h"
#include "tests/support/png_files.h"
#include "image/codecs/png/png_chunk_reader.h"

namespace pngbleed {
namespace {

using Bytes = std::vector<std::uint8_t>;
using fuzz::LoadResultDifference;

const std::filesystem::path kSuite = std::filesystem::path(PNGBLEED_CORPUS_DIR) / "pngsuite";

// Both switches go into one LoadOptions: keepSampleDepth asks for samples at the file's own depth,
// ownPngDecode decides whether the own decode may try before libpng. A comparison varies the
// second and holds the first.
LoadOptions Options(bool keepSampleDepth, bool own) {
    LoadOptions options;
    options.keepSampleDepth = keepSampleDepth;
    options.ownPngDecode = own;
    return options;
}

struct Decoded {
    LoadResult result;
    PngDecodeRoute route = PngDecodeRoute::Libpng;
};

// Every call wraps the bytes in a new memory stream, so a libpng run and an own run on the same
// file both start at position 0 and share no stream state. The returned route tells which decoder
// produced the result.
Decoded Decode(const Bytes& png, bool keepSampleDepth, bool own) {
    Decoded decoded;
    decoded.route = DecodePngPixels(StreamRef(std::make_shared<TMemoryStream>(png)), Options(keepSampleDepth, own),
                                    decoded.result);
    return decoded;
}

Bytes ReadFile(const std::filesystem::path& path) { return fuzz::ReadWholeFile(path); }

// A PNG as its chunks, to build damaged and unusual files from a sound one.
struct Chunk {
    std::string type;
    Bytes data;
    bool badCrc = false;
};

void Put32(Bytes& out, std::uint32_t v) {
    // The highest byte goes first, as PNG stores its integers: the shifts are 24, 16, 8 and 0, so
    // 0x00000102 becomes 0, 0, 1, 2.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (24 - 8 * i)));
}

std::vector<Chunk> ChunksOf(const Bytes& png) {
    std::vector<Chunk> chunks;
    // Starts behind the 8-byte signature. A chunk takes at least 12 bytes (length, type, CRC), so
    // fewer bytes at the end are ignored. The stored CRC is not kept: FileOf computes a new one,
    // and a chunk that had a wrong CRC comes back with a right one.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = PngBigEndian32(&png[at]);
        // Comparing with what is left, rather than adding length to the position, avoids overflow,
        // and the loop condition keeps the subtraction from going below zero. A chunk that claims
        // more than is left ends the list.
        if (length > png.size() - at - 12) break;
        chunks.push_back({std::string(png.begin() + at + 4, png.begin() + at + 8),
                          Bytes(png.begin() + at + 8, png.begin() + at + 8 + length)});
        at += 12 + length;
    }
    return chunks;
}

Bytes FileOf(const std::vector<Chunk>& chunks) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const Chunk& chunk : chunks) {
        Put32(out, static_cast<std::uint32_t>(chunk.data.size()));
        // Marks the place behind the length field, because a chunk's CRC covers the type and the
        // data but not the length.
        const std::size_t start = out.size();
        out.insert(out.end(), chunk.type.begin(), chunk.type.end());
        out.insert(out.end(), chunk.data.begin(), chunk.data.end());
        const auto crc = static_cast<std::uint32_t>(crc32(0, &out[start], static_cast<uInt>(out.size() - start)));
        // Inverting flips all 32 bits, so a chunk marked badCrc can never match by chance.
        Put32(out, chunk.badCrc ? ~crc : crc);
    }
    return out;
}

// Gives end() when no chunk has the type. The callers dereference the result without a check, so
// they may ask only for chunks their file holds. With several of one type, the first is found.
std::vector<Chunk>::iterator Find(std::vector<Chunk>& chunks, const std::string& type) {
    return std::find_if(chunks.begin(), chunks.end(), [&](const Chunk& c) { return c.type == type; });
}

// The file without the ancillary chunks libpng reads (every PngSuite file
// has a gAMA chunk), so that the own decode can take it.
Bytes WithoutReadAncillaryChunks(const Bytes& png) {
    std::vector<Chunk> chunks = ChunksOf(png);
    // PLTE and tRNS are not in the list, because the pixels depend on them; text chunks also stay.
    // Dropping a chunk needs no other repair, since FileOf writes the remaining ones with their
    // own lengths and CRCs.
    std::erase_if(chunks, [](const Chunk& c) {
        for (const char* type : {"gAMA", "cHRM", "sRGB", "iCCP", "sBIT", "pHYs", "bKGD", "hIST", "tIME", "oFFs"})
            if (c.type == type) return true;
        return false;
    });
    return FileOf(chunks);
}

// Forces an unfilter path for the test's lifetime.
class UnfilterPathTest : public ::testing::TestWithParam<UnfilterPath> {
protected:
    // The skip returns before anything is forced, so a path the CPU lacks is never selected. The
    // forced path is state outside the fixture; TearDown clears it so that it does not reach the
    // tests that follow.
    void SetUp() override {
        if (!CpuHasUnfilterPath(GetParam())) GTEST_SKIP() << "this CPU or build lacks the path";
        ForceUnfilterPath(GetParam());
    }
    void TearDown() override { ForceUnfilterPath(std::nullopt); }
};

TEST_P(UnfilterPathTest, EveryPngSuiteFileDecodesAsLibpngDoes) {
    if (!std::filesystem::is_directory(kSuite)) GTEST_SKIP() << "no PngSuite at " << kSuite;
    int files = 0, taken = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kSuite)) {
        if (entry.path().extension() != ".png") continue;
        ++files;
        const Bytes file = ReadFile(entry.path());
        for (const Bytes& png : {file, WithoutReadAncillaryChunks(file)}) {
            for (bool keep : {false, true}) {
                SCOPED_TRACE(entry.path().filename().string() + (png == file ? "" : " without ancillary chunks") +
                             (keep ? ", keeping the depth" : ""));
                const Decoded libpng = Decode(png, keep, false);
                const Decoded own = Decode(png, keep, true);
                // Compared whichever route was taken: a file the own decode declines must still
                // come out as if libpng had been asked alone.
                EXPECT_EQ(LoadResultDifference(libpng.result, own.result), "");
                if (own.route == PngDecodeRoute::Own) {
                    ++taken;
                    EXPECT_TRUE(own.result.Loaded());
                }
            }
        }
    }
    // The plain files of every type and depth (bas*n*, and more) go the own way.
    EXPECT_GT(files, 150);
    // Counts decodes, not files. A file can add up to four: as it came and stripped, each at both
    // depth settings. A plain file taken only when stripped adds two, so the bound stands for more
    // than 60 such files.
    EXPECT_GT(taken, 2 * 60);
    // The count alone would not show that one kind of file had stopped being taken, so one file
    // for each of several colour types, depths and transparency forms is named here.
    for (const char* plain : {"basn0g01.png", "basn0g16.png", "basn2c08.png", "basn3p04.png", "basn4a16.png",
                              "basn6a08.png", "tbrn2c08.png", "tbbn0g04.png", "tp1n3p08.png"}) {
        const Bytes png = WithoutReadAncillaryChunks(ReadFile(kSuite / plain));
        EXPECT_EQ(Decode(png, true, true).route, PngDecodeRoute::Own) << plain;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, UnfilterPathTest,
                         ::testing::Values(UnfilterPath::Scalar, UnfilterPath::Sse2, UnfilterPath::Avx2));

// A 4 × 3 palette image of 4 bits, its palette 3 entries long, and a 3 × 2
// RGB image, both sound.
Bytes PalettePng(std::uint8_t lastIndex = 2) {
    testing::PngExtras extras;
    extras.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    extras.paletteAlpha = {0, 128};
    // Two pixels share a byte, the left one in the high half: 0x01, 0x20 are the indices 0, 1, 2,
    // 0. lastIndex fills the low half of the last byte and must stay below 16. With 3 the last
    // pixel points one past the three entries. The third entry has no alpha of its own and is
    // opaque.
    return testing::EncodePng(4, 3, 3, 4, {{0x01, 0x20}, {0x12, 0x00}, {0x00, static_cast<std::uint8_t>(lastIndex)}},
                              extras);
}

Bytes RgbPng(bool interlaced = false) {
    testing::PngExtras extras;
    extras.interlaced = interlaced;
    return testing::EncodePng(3, 2, 2, 8, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {9, 8, 7, 6, 5, 4, 3, 2, 1}}, extras);
}

// The zlib stream of an image's rows with the given tail instead of its own Adler-32.
Bytes WithStreamTail(const Bytes& png, const Bytes& tail, bool keepAdler) {
    std::vector<Chunk> chunks = ChunksOf(png);
    Bytes& data = Find(chunks, "IDAT")->data;
    // A zlib stream ends in its four-byte Adler-32. Cutting it lets the tail take its place; with
    // keepAdler the stream stays complete and the tail is surplus behind it. This relies on the
    // stream lying in a single IDAT chunk.
    if (!keepAdler) data.resize(data.size() - 4);
    data.insert(data.end(), tail.begin(), tail.end());
    return FileOf(chunks);
}

// The IDAT data in two chunks with an empty one between.
Bytes SplitImageData(const Bytes& png) {
    std::vector<Chunk> chunks = ChunksOf(png);
    auto idat = Find(chunks, "IDAT");
    // The rest is copied before the first chunk is cut to five bytes, otherwise it would be lost.
    // The cut falls just behind the two-byte zlib header and three bytes of deflate data. The
    // insertion invalidates idat, which is not used after it.
    Chunk second{"IDAT", Bytes(idat->data.begin() + 5, idat->data.end())};
    idat->data.resize(5);
    chunks.insert(idat + 1, {Chunk{"IDAT", {}}, second});
    return FileOf(chunks);
}

// Takes a plain function pointer, so the lambdas passed in cannot capture. As FileOf renews
// lengths and CRCs, an edited file carries just the fault the edit puts in.
Bytes Edited(const Bytes& png, void (*edit)(std::vector<Chunk>&)) {
    std::vector<Chunk> chunks = ChunksOf(png);
    edit(chunks);
    return FileOf(chunks);
}

TEST(OwnPngDecode, TakesPlainFilesAndLeavesTheRestToLibpngWithLibpngsResult) {
    struct Case {
        const char* what;
        Bytes png;
        bool taken;
    };
    const Bytes rgb = RgbPng();
    const Bytes palette = PalettePng();
    Bytes trailing = rgb;
    trailing.push_back(0);
    // An empty IEND is exactly 12 bytes: length, type and CRC.
    const Bytes noEnd(rgb.begin(), rgb.end() - 12);
    const Case cases[] = {
        {"plain RGB", rgb, true},
        {"plain palette with tRNS", palette, true},
        {"IDAT split in three, one empty", SplitImageData(rgb), true},
        // Declined after the split data was joined in place: libpng must get the file as it came.
        {"split IDAT, wrong Adler-32", SplitImageData(WithStreamTail(rgb, {0, 0, 0, 0}, false)), false},
        {"split IDAT, palette index beyond the palette", SplitImageData(PalettePng(3)), false},
        {"tEXt after IDAT", Edited(rgb, [](std::vector<Chunk>& c) { c.insert(c.end() - 1, {"tEXt", {'a', 0, 'b'}}); }),
         true},
        {"CRC error in IDAT", Edited(rgb, [](std::vector<Chunk>& c) { Find(c, "IDAT")->badCrc = true; }), false},
        {"CRC error in tEXt", Edited(rgb, [](std::vector<Chunk>& c) {
             c.insert(c.begin() + 1, {"tEXt", {'a', 0, 'b'}, true});
         }), false},
        {"interlaced", RgbPng(true), false},
        {"tRNS longer than the palette", Edited(palette, [](std::vector<Chunk>& c) {
             Find(c, "tRNS")->data = {1, 2, 3, 4};
         }), false},
        {"tRNS before PLTE", Edited(palette, [](std::vector<Chunk>& c) { std::swap(*Find(c, "PLTE"), *Find(c, "tRNS")); }),
         false},
        {"palette index beyond the palette", PalettePng(3), false},
        {"grey key beyond the bit depth", Edited(testing::EncodePng(2, 1, 0, 4, {{0x12}}), [](std::vector<Chunk>& c) {
             // A grey key is a 16-bit value; 0x0010 is 16, while a 4-bit sample reaches only 15.
             c.insert(c.begin() + 1, {"tRNS", {0, 0x10}});
         }), false},
        {"data after IEND", trailing, false},
        {"no IEND", noEnd, false},
        {"IEND not empty", Edited(rgb, [](std::vector<Chunk>& c) { c.back().data = {0}; }), false},
        {"extra compressed data after the stream", WithStreamTail(rgb, {0x03, 0x00}, true), false},
        {"wrong Adler-32", WithStreamTail(rgb, {0, 0, 0, 0}, false), false},
        {"gAMA", Edited(rgb, [](std::vector<Chunk>& c) { c.insert(c.begin() + 1, {"gAMA", {0, 0, 0xB1, 0x8F}}); }),
         false},
        {"pHYs", Edited(rgb, [](std::vector<Chunk>& c) {
             c.insert(c.begin() + 1, {"pHYs", {0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x13, 1}});
         }), false},
        {"unknown critical chunk", Edited(rgb, [](std::vector<Chunk>& c) { c.insert(c.begin() + 1, {"ABCD", {1}}); }),
         false},
        {"unknown ancillary chunk", Edited(rgb, [](std::vector<Chunk>& c) { c.insert(c.begin() + 1, {"abCd", {1}}); }),
         false},
        {"second IHDR", Edited(rgb, [](std::vector<Chunk>& c) { c.insert(c.begin() + 1, c.front()); }), false},
        {"IDAT after a chunk after IDAT", Edited(rgb, [](std::vector<Chunk>& c) {
             // Both insertions go directly before IEND, so the order becomes IDAT, tEXt, empty
             // IDAT, IEND. The late chunk adds no data; its place alone breaks the rule that IDAT
             // chunks follow one another.
             c.insert(c.end() - 1, {"tEXt", {'a', 0, 'b'}});
             c.insert(c.end() - 1, {"IDAT", {}});
         }), false},
        {"unknown filter type", Edited(rgb, [](std::vector<Chunk>& c) {
             // Two rows of a filter byte and nine samples. PNG defines the filters 0 to 4, so the
             // 5 is unknown, while the zlib stream around it is sound and has a right Adler-32.
             Bytes rows = {5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 9, 8, 7, 6, 5, 4, 3, 2, 1};
             Bytes stream(compressBound(static_cast<uLong>(rows.size())));
             uLongf size = static_cast<uLongf>(stream.size());
             compress(stream.data(), &size, rows.data(), static_cast<uLong>(rows.size()));
             stream.resize(size);
             Find(c, "IDAT")->data = stream;
         }), false},
    };
    for (const Case& c : cases) {
        for (bool keep : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (keep ? ", keeping the depth" : ""));
            const Decoded libpng = Decode(c.png, keep, false);
            const Decoded own = Decode(c.png, keep, true);
            EXPECT_EQ(own.route, c.taken ? PngDecodeRoute::Own : PngDecodeRoute::Libpng);
            EXPECT_EQ(LoadResultDifference(libpng.result, own.result), "");
            EXPECT_EQ(libpng.route, PngDecodeRoute::Libpng);
        }
    }
}

// A source without a position, as a pipe is: what the own decode read before
// it turned the file down reaches libpng first, and nothing is read twice.
class PipeStream : public TStream {
public:
    // Reading and the end test are passed to a memory stream, while Pos, Size and Seek answer -1.
    // A decoder therefore cannot go back to the start and has to hand on the bytes it already
    // took.
    explicit PipeStream(Bytes bytes) : _bytes(std::move(bytes)) {}
    std::int32_t Read(void* buffer, std::int32_t count) override { return _bytes.Read(buffer, count); }
    std::int32_t Write(const void*, std::int32_t) override { return 0; }
    std::int32_t Pos() override { return -1; }
    std::int32_t Size() override { return -1; }
    bool Eof() override { return _bytes.Eof(); }
    std::int32_t Seek(std::int32_t) override { return -1; }
    std::int32_t Flush() override { return 0; }
    std::int32_t Close() override { return 0; }

private:
    TMemoryStream _bytes;
};

TEST(OwnPngDecode, FallsBackFromAPipeWithEveryByteItRead) {
    int loaded = 0;
    for (const Bytes& png : {WithStreamTail(RgbPng(), {0, 0, 0, 0}, false), PalettePng(3), RgbPng(true)}) {
        const Decoded libpng = Decode(png, true, false);
        // Calls the decoder directly because Decode would wrap the bytes in a stream that can
        // seek. The expected result comes from libpng reading the same bytes out of memory.
        LoadResult result;
        EXPECT_EQ(DecodePngPixels(StreamRef(std::make_shared<PipeStream>(png)), Options(true, true), result),
                  PngDecodeRoute::Libpng);
        EXPECT_EQ(LoadResultDifference(libpng.result, result), "");
        loaded += result.Loaded() ? 1 : 0;
    }
    // Those that libpng reads are read whole.
    EXPECT_EQ(loaded, 2);
}

}  // namespace
}  // namespace pngbleed
