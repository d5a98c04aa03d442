#include "fuzz/seeds.h"

#include <png.h>

#include <algorithm>
#include <sstream>

#include "fuzz/fuzz_support.h"

#include "tests/support/jpeg_files.h"
#include "tests/support/png_files.h"
#include "tests/support/sprites.h"
#include "tests/support/tga_builder.h"

namespace pngbleed::fuzz {

namespace {

using testing::TgaBuilder;

std::vector<std::uint32_t> Pattern(int count) {
    std::vector<std::uint32_t> pixels;
    for (int i = 0; i < count; ++i) pixels.push_back((i % 3 == 0 ? 0x00u : 0xFFu) << 24 | 0x102030u * (i + 1));
    return pixels;
}

std::vector<SeedFile> TgaSeeds() {
    std::vector<SeedFile> seeds;
    for (std::uint8_t bits : {15, 16, 24, 32}) {
        const std::string depth = std::to_string(bits);
        seeds.push_back({"raw" + depth + ".tga", TgaBuilder(2, bits, 3, 2).Pixels(Pattern(6)).Build()});
        seeds.push_back({"raw" + depth + "-top-right.tga",
                         TgaBuilder(2, bits, 2, 2).Descriptor(0x38).ImageId("id").Pixels(Pattern(4)).Build()});
        // Packets that cross the end of a row.
        seeds.push_back({"rle" + depth + ".tga", TgaBuilder(10, bits, 3, 3)
                                                     .RunPacket(4, 0xFF112233)
                                                     .RawPacket(Pattern(3))
                                                     .RunPacket(2, 0x00445566)
                                                     .Build()});
    }
    return seeds;
}

std::vector<std::uint8_t> Gradient(int width, int height, int components) {
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) pixels.push_back(static_cast<std::uint8_t>(x * 16 + y * 8 + c * 60));
    return pixels;
}

std::vector<SeedFile> JpegSeeds() {
    using testing::EncodeJpeg;
    using testing::JpegEncodeOptions;
    JpegEncodeOptions progressive;
    progressive.progressive = true;
    JpegEncodeOptions restarts;
    restarts.restartInterval = 1;
    restarts.quality = 50;
    JpegEncodeOptions subsampled;
    subsampled.subsampleChroma = true;
    return {
        {"grey.jpg", EncodeJpeg(Gradient(16, 8, 1), 16, 8, 1)},
        {"colour.jpg", EncodeJpeg(Gradient(17, 9, 3), 17, 9, 3)},
        {"subsampled.jpg", EncodeJpeg(Gradient(24, 16, 3), 24, 16, 3, subsampled)},
        {"progressive.jpg", EncodeJpeg(Gradient(16, 16, 3), 16, 16, 3, progressive)},
        {"restarts.jpg", EncodeJpeg(Gradient(32, 16, 3), 32, 16, 3, restarts)},
        {"cmyk.jpg", EncodeJpeg(Gradient(8, 8, 4), 8, 8, 4)},
    };
}

std::vector<SeedFile> PngSeeds() {
    return {
        {"sprite.png", testing::SpritePng()},
        {"random-sprite.png", testing::RandomSpritePng(7, 12, 10)},
        {"interlaced-palette.png", [] {
             testing::PngExtras extras;
             extras.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
             extras.paletteAlpha = {0, 128};
             extras.interlaced = true;
             return testing::EncodePng(5, 3, PNG_COLOR_TYPE_PALETTE, 2, {{0x1B, 0x00}, {0x6C, 0x40}, {0x90, 0x80}},
                                       extras);
         }()},
    };
}

// Level, format index, shape (alignment and window), width and height (16
// bits each, little-endian), then pixel bytes.
std::vector<SeedFile> PixmapSeeds() {
    std::vector<SeedFile> seeds;
    const std::uint8_t pixels[] = {0, 10, 20, 0, 255, 200, 100, 255, 0, 0, 0, 0, 1, 2, 3, 128};
    for (std::uint8_t format = 0; format < 13; ++format) {
        std::vector<std::uint8_t> bytes = {10, format, static_cast<std::uint8_t>(format * 5), 5, 0, 4, 0};
        bytes.insert(bytes.end(), std::begin(pixels), std::end(pixels));
        seeds.push_back({"format" + std::to_string(format) + ".bin", bytes});
    }
    return seeds;
}

}  // namespace

std::vector<SeedFile> MakeSeeds(const std::string& kind) {
    if (kind == "tga") return TgaSeeds();
    if (kind == "jpeg") return JpegSeeds();
    if (kind == "png") return PngSeeds();
    if (kind == "pixmap") return PixmapSeeds();
    return {};
}

namespace {

std::vector<std::string> Words(const char* text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

}  // namespace

std::vector<SeedFile> SeedsFor(const FuzzTarget& target, const std::filesystem::path& suites) {
    std::vector<SeedFile> seeds;
    for (const std::string& kind : Words(target.seedKinds))
        for (SeedFile& seed : MakeSeeds(kind)) seeds.push_back({kind + "_" + seed.name, std::move(seed.bytes)});
    for (const std::string& folder : Words(target.suiteFolders)) {
        for (const std::filesystem::path& file : FilesUnder(suites / folder)) {
            std::string name = std::filesystem::relative(file, suites).generic_string();
            std::replace(name.begin(), name.end(), '/', '_');
            seeds.push_back({name, ReadWholeFile(file)});
        }
    }
    return seeds;
}

}  // namespace pngbleed::fuzz
