// The built tool over a folder of damaged and hostile files: truncations at
// many lengths, bit flips, the public suites' bad files, empty files and files
// declaring huge sizes. Every entry must end as "Error loading image..." or as
// a saved PNG; the run must end normally and leave no temporary file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>

#include "image/codecs/image_readers.h"
#include "image/codecs/png/png_reader.h"
#include "image/pixmap_loader.h"
#include "tests/support/declared_images.h"
#include "tests/support/jpeg_files.h"
#include "tests/support/png_files.h"
#include "tests/support/sprites.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tga_builder.h"
#include "tests/support/tool_run.h"

namespace pngbleed {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using Bytes = std::vector<std::uint8_t>;

const fs::path kSuites = PNGBLEED_CORPUS_DIR;

Bytes Gradient(int width, int height, int components) {
    Bytes pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) pixels.push_back(static_cast<std::uint8_t>(x * 12 + y * 7 + c * 50));
    return pixels;
}

// Valid files of every format the tool reads; they are damaged below.
std::map<std::string, Bytes> ValidFiles() {
    JpegEncodeOptions progressive;
    progressive.progressive = true;
    std::vector<std::uint32_t> pixels;
    for (std::uint32_t i = 0; i < 40; ++i) pixels.push_back((i % 4 ? 0xFF000000u : 0u) | i * 0x050709u);
    return {
        {"sprite", SpritePng()},
        {"random-sprite", RandomSpritePng(3, 23, 17)},
        {"interlaced-palette", ReadFileBytes((kSuites / "pngsuite/basi3p02.png").string())},
        {"sixteen-bit", ReadFileBytes((kSuites / "pngsuite/basn6a16.png").string())},
        {"grey-alpha-sixteen-bit", ReadFileBytes((kSuites / "pngsuite/basi4a16.png").string())},
        {"grey-key", ReadFileBytes((kSuites / "pngsuite/tbbn0g04.png").string())},
        {"tga-rle", TgaBuilder(10, 32, 8, 5).Descriptor(0x28).RunPacket(7, 0x80112233).RawPacket(
                        {pixels.begin(), pixels.begin() + 20}).RunPacket(13, 0).Build()},
        {"tga-raw", TgaBuilder(2, 24, 8, 5).Pixels(pixels).Build()},
        {"bmp-pal4", ReadFileBytes((kSuites / "bmpsuite/g/pal4.bmp").string())},
        {"bmp-rgb24", ReadFileBytes((kSuites / "bmpsuite/g/rgb24.bmp").string())},
        {"bmp-rgb32", ReadFileBytes((kSuites / "bmpsuite/g/rgb32.bmp").string())},
        {"jpeg", EncodeJpeg(Gradient(21, 13, 3), 21, 13, 3)},
        {"jpeg-progressive", EncodeJpeg(Gradient(16, 16, 3), 16, 16, 3, progressive)},
        {"jpeg-grey", EncodeJpeg(Gradient(9, 9, 1), 9, 9, 1)},
    };
}

// Lengths 1 to 24 byte by byte, then spread over the rest of the file.
std::set<std::size_t> TruncationLengths(std::size_t size) {
    std::set<std::size_t> lengths;
    for (std::size_t n = 1; n <= 24 && n < size; ++n) lengths.insert(n);
    for (std::size_t k = 1; k < 20; ++k) lengths.insert(size * k / 20);
    lengths.insert(size - 1);
    lengths.erase(0);
    return lengths;
}

struct SourceFile {
    Bytes bytes;
    // Must load (a valid file) or must not (empty or refused by size); unset: either.
    std::optional<bool> loads;
};

std::map<std::string, SourceFile> HostileFolder() {
    std::map<std::string, SourceFile> files;
    std::mt19937 random(20240611);
    for (const auto& [name, bytes] : ValidFiles()) {
        files[name + ".png"] = {bytes, true};
        for (std::size_t length : TruncationLengths(bytes.size()))
            files[name + "-cut" + std::to_string(length) + ".png"] = {Bytes(bytes.begin(), bytes.begin() + length), {}};
        for (int flip = 0; flip < 24; ++flip) {
            Bytes damaged = bytes;
            // Headers hold the interesting fields, so half the flips land in the first 64 bytes.
            const std::size_t span = flip % 2 ? damaged.size() : std::min<std::size_t>(damaged.size(), 64);
            const std::size_t at = random() % span;
            damaged[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
            files[name + "-flip" + std::to_string(flip) + ".png"] = {damaged, {}};
        }
    }
    for (const auto& entry : fs::directory_iterator(kSuites / "pngsuite")) {
        const std::string name = entry.path().filename().string();
        if (name.rfind('x', 0) == 0) files["suite-" + name] = {ReadFileBytes(entry.path().string()), false};
    }
    for (const auto& entry : fs::directory_iterator(kSuites / "bmpsuite/b"))
        files["suite-b-" + entry.path().stem().string() + ".png"] = {ReadFileBytes(entry.path().string()), {}};
    // Inputs the fuzzers found in files, as the tool meets them: those of
    // the readers and the registry (the other harnesses take fuzzed pixmaps).
    for (const auto& folder : fs::directory_iterator(fs::path(PNGBLEED_SOURCE_DIR) / "tests/data/regressions")) {
        const std::string harness = folder.path().filename().string();
        if (!folder.is_directory() || (!harness.ends_with("_reader") && harness != "registry")) continue;
        for (const auto& entry : fs::directory_iterator(folder))
            files["regression-" + entry.path().stem().string() + ".png"] = {ReadFileBytes(entry.path().string()), {}};
    }
    files["empty.png"] = {{}, false};
    files["EMPTY.PNG"] = {{}, false};

    // Sizes no pixmap can hold, or beyond a reader's limits: refused before allocating.
    files["huge-png-2g-square.png"] = {PngDeclaring(0x7FFFFFFF, 0x7FFFFFFF, 8, 6), false};
    files["huge-png-tall.png"] = {PngDeclaring(1, 2000000000, 8, 0), false};
    files["huge-png-above-limit.png"] = {PngDeclaring(16385, 16384, 8, 6), false};
    files["huge-png-bits.png"] = {PngDeclaring(60000, 8000, 1, 0), false};
    files["huge-bmp-wide.png"] = {BmpDeclaring(0x7FFFFFFF, 1, 24), false};
    files["huge-bmp-square.png"] = {BmpDeclaring(50000, -50000, 32), false};
    files["huge-bmp-min-height.png"] = {BmpDeclaring(1, INT32_MIN, 24), false};
    // No pixels, but a million rows: it loads, and libpng writes no file for it.
    files["empty-bmp-many-rows.png"] = {BmpDeclaring(0, 1000000, 24), true};
    // No pixels either, but a side libpng could never write.
    files["empty-bmp-wide.png"] = {BmpDeclaring(500000000, 0, 32), false};
    files["huge-tga.png"] = {TgaBuilder(2, 32, 65535, 65535).Build(), false};
    files["huge-jpeg.png"] = {JpegDeclaring(65500, 65500), false};
    // Within the limits: BMP and TGA files cut short load at their declared
    // size, JPEG data that ends early is filled in by libjpeg.
    files["large-bmp.png"] = {BmpDeclaring(3000, 2000, 24), true};
    files["large-tga.png"] = {TgaBuilder(10, 32, 4096, 512).Build(), true};
    files["large-jpeg.png"] = {JpegDeclaring(2048, 1024), true};
    return files;
}

// Reads the progress lines of one entry from out at at; gives whether it was saved.
bool ReadEntryLines(const std::string& out, std::size_t& at, const std::string& name) {
    for (bool loads : {false, true}) {
        const std::string lines = ProgressLines(name, loads);
        if (out.compare(at, lines.size(), lines) == 0) {
            at += lines.size();
            return loads;
        }
    }
    ADD_FAILURE() << "no progress lines for " << name << " at: " << out.substr(at, 200);
    at = out.size();
    return false;
}

TEST(HostileFiles, EveryEntryFailsCleanlyOrIsSaved) {
    TempFolder source, save;
    const std::map<std::string, SourceFile> files = HostileFolder();
    for (const auto& [name, file] : files) WriteFileBytes(source / name, file.bytes);

    ToolOptions options;
    options.input = source.Path().string() + "\n" + save.Path().string() + "\n";
    options.timeoutSeconds = 900;
    const ToolResult result = RunTool(options);
    ASSERT_EQ(result.exitCode, 0) << result.err.substr(0, 2000);

    // After the folder prompts, libpng reports its warnings and errors on
    // standard error; nothing else may appear there.
    const std::string prompts = "Select Source folder... Select Save folder... ";
    ASSERT_EQ(result.err.substr(0, prompts.size()), prompts);
    std::istringstream errors(result.err.substr(prompts.size()));
    for (std::string line; std::getline(errors, line);)
        EXPECT_EQ(line.rfind("libpng ", 0), 0u) << "unexpected error output: " << line;

    std::size_t at = 0;
    std::set<std::string> saved;
    for (const std::string& name : ListingOrder(source.Path())) {
        const bool loaded = ReadEntryLines(result.out, at, name);
        const SourceFile& file = files.at(name);
        if (file.loads) {
            EXPECT_EQ(loaded, *file.loads) << name;
        }
        if (loaded) saved.insert(name);
    }
    EXPECT_EQ(result.out.substr(at), "\r\nFinished...\r\n");

    // Exactly the saved entries, each a PNG the reader takes: no temporary
    // file, nothing for an entry that did not load. An image with no pixels
    // (a BMP may declare a width or height of 0) loads, but libpng writes no
    // such file.
    RegisterImageReaders();
    std::set<std::string> written;
    for (const std::string& name : ListingOrder(save.Path())) written.insert(name);
    for (const std::string& name : saved) {
        if (written.count(name)) {
            EXPECT_NE(ReadPngFile(save / name), nullptr) << name;
            continue;
        }
        const PixmapRef loaded = LoadPixmapFromPath(source / name);
        EXPECT_TRUE(loaded && (loaded->width == 0 || loaded->height == 0)) << name << " was not written";
    }
    for (const std::string& name : written) EXPECT_EQ(saved.count(name), 1u) << name;
    // The originals are only read.
    for (const auto& [name, file] : files) EXPECT_EQ(ReadFileBytes(source / name), file.bytes) << name;
    EXPECT_GT(saved.size(), 100u);
    EXPECT_GT(files.size() - saved.size(), 100u);

    // The command line reads 16-bit and grey files at their own depth: the
    // same entries load, and every file written is a PNG that reads back at
    // its own depth.
    TempFolder commandSave;
    const ToolResult command = RunToolWith({"--reencode", source.Path().string(), commandSave.Path().string()});
    EXPECT_EQ(command.exitCode, 1) << command.err.substr(0, 2000);
    std::istringstream problems(command.err);
    for (std::string line; std::getline(problems, line);)
        EXPECT_EQ(line.rfind("pngbleed: ", 0), 0u) << "unexpected error output: " << line;
    std::set<std::string> commandWritten;
    for (const std::string& name : ListingOrder(commandSave.Path())) {
        commandWritten.insert(name);
        LoadResult reread;
        DecodePngPixels(commandSave / name, LoadOptions{.keepSampleDepth = true}, reread);
        EXPECT_TRUE(reread.Loaded()) << name;
    }
    EXPECT_EQ(commandWritten, written);
}

}  // namespace
}  // namespace pngbleed
