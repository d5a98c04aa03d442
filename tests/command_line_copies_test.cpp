// The command line changes only what the bleed changes: PNG sources whose
// pixels the bleed leaves as they are reach SAVE byte for byte.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <filesystem>

#include "tests/support/declared_images.h"
#include "tests/support/png_files.h"
#include "tests/support/sprites.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_run.h"

namespace pngbleed {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// 16-bit opaque grey: a height map whose low bytes an 8-bit encode would lose.
std::vector<std::uint8_t> HeightMap16() {
    return EncodePng(2, 2, PNG_COLOR_TYPE_GRAY, 16, {{0x12, 0x34, 0xAB, 0xCD}, {0xFF, 0x01, 0x00, 0x02}});
}

// 16-bit RGBA with a transparent pixel next to a visible one: needs bleeding.
std::vector<std::uint8_t> Sprite16() {
    return EncodePng(2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, {{0x10, 0x01, 0x20, 0x02, 0x30, 0x03, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}});
}

TEST(CommandLineCopies, UnchangedPngSourcesAreCopiedAndTheRestEncoded) {
    TempFolder source, bled, save, reencoded, reference;
    const auto opaque8 = EncodePng(2, 1, PNG_COLOR_TYPE_RGB, 8, {{1, 2, 3, 4, 5, 6}});
    WriteFileBytes(source / "opaque8.png", opaque8);
    WriteFileBytes(source / "height16.png", HeightMap16());
    WriteFileBytes(source / "sprite.png", SpritePng());
    WriteFileBytes(source / "sprite16.png", Sprite16());
    // A sprite bled already, with one ring.
    ASSERT_EQ(RunToolWith({"--reencode", "-q", source / "sprite.png", bled / "bled.png"}).exitCode, 0);
    WriteFileBytes(source / "bled.png", ReadFileBytes(bled / "bled.png"));
    // BMP content named .png is never copied.
    const std::vector<std::uint8_t> bmp = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1,
                                           0,   0,   0, 1, 0, 24, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                           0,   0,   0, 0, 0, 0,  0, 0, 0, 0, 0, 9, 8, 7, 0};
    WriteFileBytes(source / "bitmap.png", bmp);

    const ToolResult result = RunToolWith({source.Path().string(), save.Path().string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    for (const char* name : {"opaque8.png", "height16.png", "bled.png"})
        EXPECT_EQ(ReadFileBytes(save / name), ReadFileBytes(source / name)) << name;
    ExpectBledSprite(save / "sprite.png");
    EXPECT_NE(ReadFileBytes(save / "bitmap.png"), bmp);
    EXPECT_EQ(ReadPngFile(save / "bitmap.png")->width, 1);
    EXPECT_NE(ReadFileBytes(save / "sprite16.png"), Sprite16());
    EXPECT_EQ(DecodeRawPng(ReadFileBytes(save / "sprite16.png")).bitDepth, 16);
    EXPECT_EQ(result.err.find("sprite16.png"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("pngbleed: 6 saved (3 unchanged, copied), 0 failed in "), std::string::npos) << result.err;

    // --reencode gives the image the interactive tool writes for every 8-bit
    // file (in other bytes: its own deflate), and keeps the samples of 16-bit
    // ones, which the interactive tool cuts to 8 bits.
    ASSERT_EQ(RunToolWith({"--reencode", "-q", source.Path().string(), reencoded.Path().string()}).exitCode, 0);
    ToolOptions interactive;
    interactive.input = source.Path().string() + "\n" + reference.Path().string() + "\n";
    ASSERT_EQ(RunTool(interactive).exitCode, 0);
    auto reencodedFiles = FilesBelow(reencoded.Path()), interactiveFiles = FilesBelow(reference.Path());
    for (const char* name : {"height16.png", "sprite16.png"}) {
        EXPECT_EQ(DecodeRawPng(reencodedFiles.at(name)).bitDepth, 16) << name;
        EXPECT_EQ(DecodeRawPng(interactiveFiles.at(name)).bitDepth, 8) << name;
        reencodedFiles.erase(name), interactiveFiles.erase(name);
    }
    EXPECT_EQ(PngImagesOf(reencodedFiles), PngImagesOf(interactiveFiles));
    EXPECT_NE(ReadFileBytes(reencoded / "height16.png"), HeightMap16());
    EXPECT_EQ(DecodeRawPng(ReadFileBytes(reencoded / "height16.png")).rows, DecodeRawPng(HeightMap16()).rows);
}

struct Chunk {
    const char* type;
    std::vector<std::uint8_t> data;
    bool badCrc = false;
};

// png with chunks placed right after its IHDR.
std::vector<std::uint8_t> WithChunks(const std::vector<std::uint8_t>& png, const std::vector<Chunk>& chunks) {
    constexpr std::size_t kAfterHeader = 8 + 25;
    std::vector<std::uint8_t> out(png.begin(), png.begin() + kAfterHeader);
    for (const Chunk& chunk : chunks) {
        AppendPngChunk(out, chunk.type, chunk.data);
        if (chunk.badCrc) out.back() ^= 0xFF;
    }
    out.insert(out.end(), png.begin() + kAfterHeader, png.end());
    return out;
}

bool HasChunk(const std::vector<std::uint8_t>& png, const std::string& type) {
    const auto types = PngChunkTypes(png);
    return std::find(types.begin(), types.end(), type) != types.end();
}

const std::vector<std::uint8_t> kPixelDensity = {0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x13, 1};

// Unchanged pixels are copied only from a file libpng read without finding
// damage; a damaged one is written anew from what decoded, keeping its valid
// colour chunks, with one line saying why. Chunks the reader skips unread
// are no grounds to refuse a copy.
TEST(CommandLineCopies, OnlyASoundSourceIsCopied) {
    struct Case {
        const char* name;
        std::vector<Chunk> chunks;
        bool copied;
        std::vector<std::string> chunksKept;  // when encoded
    };
    const std::vector<std::uint8_t> noData;
    const Case cases[] = {
        {"empty-chunks.png",
         {{"bKGD", noData}, {"cHRM", noData}, {"gAMA", noData}, {"hIST", noData},
          {"iCCP", noData}, {"pHYs", noData}, {"sRGB", noData}, {"tIME", noData}},
         false, {}},
        {"crc-error.png", {{"gAMA", {0x00, 0x01, 0x86, 0xA0}, true}, {"pHYs", kPixelDensity}}, false, {"pHYs"}},
        {"duplicate.png", {{"pHYs", kPixelDensity}, {"pHYs", kPixelDensity}}, false, {"pHYs"}},
        {"skipped-unread.png", {{"tEXt", {'n', 'o', ' ', 'k', 'e', 'y'}}, {"eXIf", {'?', '?', 0, 0}}}, true, {}},
    };
    TempFolder source, save, inPlace;
    for (const Case& c : cases) {
        WriteFileBytes(source / c.name, WithChunks(HeightMap16(), c.chunks));
        WriteFileBytes(inPlace / c.name, WithChunks(HeightMap16(), c.chunks));
    }
    const ToolResult result = RunToolWith({"-q", source.Path().string(), save.Path().string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = ReadFileBytes(source / c.name);
        const auto after = ReadFileBytes(save / c.name);
        const std::string why = std::string("pngbleed: ") + c.name + ": damaged, so encoded again instead of copied\n";
        EXPECT_EQ(result.err.find(why) != std::string::npos, !c.copied) << result.err;
        if (c.copied) {
            EXPECT_EQ(after, before);
            EXPECT_EQ(result.err.find(std::string("pngbleed: ") + c.name), std::string::npos) << result.err;
            continue;
        }
        EXPECT_NE(after, before);
        std::vector<std::string> expected = {"IHDR"};
        expected.insert(expected.end(), c.chunksKept.begin(), c.chunksKept.end());
        expected.insert(expected.end(), {"IDAT", "IEND"});
        EXPECT_EQ(PngChunkTypes(after), expected);
        const PixmapRef pixels = ReadPngFile(save / c.name);
        ASSERT_TRUE(pixels);
        EXPECT_EQ(std::vector<std::uint8_t>(pixels->PixelPtr(0, 0), pixels->PixelPtr(0, 0) + 2),
                  (std::vector<std::uint8_t>{0x12, 0xAB}));
    }

    // In place, a file whose pixels do not change is left alone, damaged or not.
    const ToolResult replaced = RunToolWith({"-q", "--in-place", inPlace.Path().string()});
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
    for (const Case& c : cases) EXPECT_EQ(ReadFileBytes(inPlace / c.name), ReadFileBytes(source / c.name)) << c.name;
}

TEST(CommandLineCopies, AnEncodedSpriteKeepsItsColourChunksUnlessStripped) {
    TempFolder source, kept, stripped;
    // A sprite marked linear (gAMA 1.0) with a pixel density.
    WriteFileBytes(source / "linear.png", WithChunks(SpritePng(), {{"gAMA", {0x00, 0x01, 0x86, 0xA0}}, {"pHYs", kPixelDensity}}));

    ASSERT_EQ(RunToolWith({"-q", source.Path().string(), kept.Path().string()}).exitCode, 0);
    ASSERT_EQ(RunToolWith({"-q", "--strip", source.Path().string(), stripped.Path().string()}).exitCode, 0);
    ExpectBledSprite(kept / "linear.png");
    ExpectBledSprite(stripped / "linear.png");
    EXPECT_TRUE(HasChunk(ReadFileBytes(kept / "linear.png"), "gAMA"));
    EXPECT_TRUE(HasChunk(ReadFileBytes(kept / "linear.png"), "pHYs"));
    EXPECT_EQ(PngChunkTypes(ReadFileBytes(stripped / "linear.png")), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
}

}  // namespace
}  // namespace pngbleed
