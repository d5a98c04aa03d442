/*
 * Builds the inputs a fuzz harness starts from. SeedsFor reads two word lists from a FuzzTarget:
 * each seed kind goes through MakeSeeds, which picks one of the builders, and each suite folder is
 * read from disk. The builders feed small computed pixel patterns to the TGA, JPEG and PNG test
 * helpers, or lay out the bytes themselves for pixmap inputs. Nothing here keeps state between
 * calls.
 */
#include "fuzz/seeds.h"

#include <png.h>
#include <zlib.h>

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

// Every third pixel, from the first on, has alpha 0 but still a colour; the rest are opaque:
// 0x00102030, then 0xFF204060. The colour is a plain multiple, so it stays clear of the alpha byte
// up to 15 pixels (0xF1E2D0); a 16th would carry into it.
std::vector<std::uint32_t> Pattern(int count) {
    std::vector<std::uint32_t> pixels;
    for (int i = 0; i < count; ++i) pixels.push_back((i % 3 == 0 ? 0x00u : 0xFFu) << 24 | 0x102030u * (i + 1));
    return pixels;
}

std::vector<SeedFile> TgaSeeds() {
    std::vector<SeedFile> seeds;
    // Pixel counts have to match the sizes given to the builder. The RLE packets add up to 3 x 3:
    // the run of 4 fills row 0 and one pixel of row 1, the raw 3 end on the first pixel of row 2,
    // and the run of 2 fills the rest.
    for (std::uint8_t bits : {15, 16, 24, 32}) {
        const std::string depth = std::to_string(bits);
        seeds.push_back({"raw" + depth + ".tga", TgaBuilder(2, bits, 3, 2).Pixels(Pattern(6)).Build()});
        // 0x38 sets bits 4 and 5 of the TGA descriptor, so pixels run right to left and top to
        // bottom, and states 8 alpha bits.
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

// Components are interleaved, row by row. Sums past 255 wrap in the cast: x = 16 with y and c at 0
// gives 256, stored as 0, so the ramps also hold sharp edges.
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
    // Size and component count are written twice in each entry and must agree, as Gradient makes
    // exactly width * height * components bytes. 17 x 9 is one pixel more than whole 8 x 8 blocks,
    // so its edge blocks are only partly filled.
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
             // Five pixels of 2 bits take two bytes a row, with 6 bits left over: 0x90, 0x80 holds
             // the indexes 2, 1, 0, 0 and 2. The alpha list may be shorter than the palette; PNG
             // takes the entries past its end as opaque.
             testing::PngExtras extras;
             extras.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
             extras.paletteAlpha = {0, 128};
             extras.interlaced = true;
             return testing::EncodePng(5, 3, PNG_COLOR_TYPE_PALETTE, 2, {{0x1B, 0x00}, {0x6C, 0x40}, {0x90, 0x80}},
                                       extras);
         }()},
    };
}

// The IDAT data of png cut into two chunks, as encoders with a small
// buffer write it.
std::vector<std::uint8_t> WithImageDataSplit(const std::vector<std::uint8_t>& png) {
    const auto be32 = [](const std::uint8_t* p) {
        return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
    };
    const auto put32 = [](std::vector<std::uint8_t>& out, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (24 - 8 * i)));
    };
    // The signature is 8 bytes. After it each chunk is a length, a type, the data and a CRC, hence
    // 12 bytes around the data. png has to be a whole, well-formed file, because chunk lengths are
    // taken as they stand.
    std::vector<std::uint8_t> out(png.begin(), png.begin() + 8);
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = be32(&png[at]);
        const std::uint8_t* type = &png[at + 4];
        // With fewer than 2 bytes one half would be empty, so such a chunk is copied whole. A
        // length of 25 gives 12 bytes from offset 0 and 13 from offset 12: the second half takes
        // the odd byte.
        if (std::equal(type, type + 4, "IDAT") && length >= 2) {
            for (const auto& [from, count] : {std::pair{std::size_t{0}, length / 2},
                                             std::pair{std::size_t{length / 2}, length - length / 2}}) {
                put32(out, count);
                // A chunk's CRC covers its type and data but not its length, so start is taken
                // after the length is written.
                const std::size_t start = out.size();
                out.insert(out.end(), type, type + 4);
                out.insert(out.end(), type + 4 + from, type + 4 + from + count);
                put32(out, static_cast<std::uint32_t>(crc32(0, &out[start], static_cast<uInt>(4 + count))));
            }
        } else {
            out.insert(out.end(), png.begin() + static_cast<std::ptrdiff_t>(at),
                       png.begin() + static_cast<std::ptrdiff_t>(at + 12 + length));
        }
        at += 12 + std::size_t{length};
    }
    return out;
}

// A small image of every colour type and bit depth, with and without tRNS,
// some with their image data in two chunks; and each also behind a byte of
// choices for the harnesses that take one (png_own_decode: recompute CRCs,
// with and without keeping the sample depth).
std::vector<SeedFile> PngTypeSeeds() {
    struct Type {
        int colourType, channels;
        std::vector<int> depths;
    };
    // Colour type, samples per pixel and the depths PNG allows for them. With the tRNS variants
    // this makes 26 images, and each gives three files: 78 seeds.
    const Type types[] = {{0, 1, {1, 2, 4, 8, 16}}, {2, 3, {8, 16}}, {3, 1, {1, 2, 4, 8}}, {4, 2, {8, 16}},
                          {6, 4, {8, 16}}};
    std::vector<SeedFile> seeds;
    const int width = 5, height = 3;
    for (const Type& type : types) {
        for (int depth : type.depths) {
            const std::size_t rowBytes = (std::size_t{width} * type.channels * depth + 7) / 8;
            std::vector<std::vector<std::uint8_t>> rows;
            for (int y = 0; y < height; ++y) {
                std::vector<std::uint8_t> row;
                for (std::size_t i = 0; i < rowBytes; ++i) row.push_back(static_cast<std::uint8_t>(i * 37 + y * 91));
                // Not a range limit, as the palette holds an entry for every index: it brings the
                // pixels down to the two entries that can get an alpha value and one that stays
                // opaque. Row 0 becomes 0, 1, 2, 0, 1.
                if (type.colourType == 3 && depth == 8)
                    for (std::uint8_t& index : row) index %= 3;
                rows.push_back(row);
            }
            for (bool transparency : {false, true}) {
                // PNG forbids tRNS for types 4 and 6, which have an alpha channel.
                if (transparency && (type.colourType == 4 || type.colourType == 6)) continue;
                testing::PngExtras extras;
                if (type.colourType == 3) {
                    for (int i = 0; i < std::min(1 << depth, 256); ++i)
                        extras.palette.push_back({static_cast<png_byte>(i * 7), static_cast<png_byte>(255 - i),
                                                  static_cast<png_byte>(i * 3)});
                    // Two values fit even the two-entry palette of depth 1; tRNS must not be
                    // longer than the palette.
                    if (transparency) extras.paletteAlpha = {0, 128};
                } else if (transparency) {
                    extras.hasTransparentColour = true;
                    // The first pixel's samples (the top bits of its bytes), so that some pixel is transparent.
                    const auto largest = static_cast<png_uint_16>((1u << depth) - 1);
                    // Below depth 8, the factor 257 puts the byte in both halves of 16 bits and
                    // the shift keeps its top bits: 0x25 at depth 4 gives 0x2525 >> 12 = 2. The
                    // modulo is needed because green and blue are filled for grey images too,
                    // whose row may be a single byte.
                    const auto sample = [&](std::size_t i) {
                        const unsigned bytes = rows[0][i % rowBytes] * 257u;
                        return static_cast<png_uint_16>(depth >= 8 ? bytes & largest : bytes >> (16 - depth));
                    };
                    extras.transparentColour.gray = sample(0);
                    const std::size_t sampleBytes = depth == 16 ? 2 : 1;
                    extras.transparentColour.red = sample(0);
                    extras.transparentColour.green = sample(sampleBytes);
                    extras.transparentColour.blue = sample(2 * sampleBytes);
                }
                const std::string name = "type" + std::to_string(type.colourType) + "-depth" + std::to_string(depth) +
                                         (transparency ? "-trns" : "");
                std::vector<std::uint8_t> png =
                    testing::EncodePng(width, height, type.colourType, depth, rows, extras);
                // Every colour type has a depth of 8, so each of them gets an image with split
                // data.
                if (depth == 8) png = WithImageDataSplit(png);
                // These copies have to be made before png is moved into its own seed.
                for (std::uint8_t choices : {2, 3}) {
                    std::vector<std::uint8_t> chosen{choices};
                    chosen.insert(chosen.end(), png.begin(), png.end());
                    seeds.push_back({name + "-choices" + std::to_string(choices) + ".bin", chosen});
                }
                seeds.push_back({name + ".png", std::move(png)});
            }
        }
    }
    return seeds;
}

// Level, format index, shape (alignment and window), width and height (16
// bits each, little-endian), then pixel bytes.
std::vector<SeedFile> PixmapSeeds() {
    std::vector<SeedFile> seeds;
    const std::uint8_t pixels[] = {0, 10, 20, 0, 255, 200, 100, 255, 0, 0, 0, 0, 1, 2, 3, 128};
    for (std::uint8_t format = 0; format < 13; ++format) {
        // 5, 0 and 4, 0 read as width 5 and height 4. The shape byte rises by 5 per format, from 0
        // to 60, so no two seeds share one.
        std::vector<std::uint8_t> bytes = {10, format, static_cast<std::uint8_t>(format * 5), 5, 0, 4, 0};
        bytes.insert(bytes.end(), std::begin(pixels), std::end(pixels));
        seeds.push_back({"format" + std::to_string(format) + ".bin", bytes});
    }
    return seeds;
}

}  // namespace

// An unknown kind gives no seeds and no error, so these names have to match the words in the
// targets' seedKinds.
std::vector<SeedFile> MakeSeeds(const std::string& kind) {
    if (kind == "tga") return TgaSeeds();
    if (kind == "jpeg") return JpegSeeds();
    if (kind == "png") return PngSeeds();
    if (kind == "png-types") return PngTypeSeeds();
    if (kind == "pixmap") return PixmapSeeds();
    return {};
}

namespace {

// Splits at whitespace. text must not be null: a target without kinds or folders needs an empty
// text, which gives no words.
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
            // Taken relative to suites, not to the folder, so that files of the same name in two
            // suite folders stay apart. generic_string separates with '/' on Windows too, so the
            // replacement finds every separator.
            std::string name = std::filesystem::relative(file, suites).generic_string();
            std::replace(name.begin(), name.end(), '/', '_');
            seeds.push_back({name, ReadWholeFile(file)});
        }
    }
    return seeds;
}

}  // namespace pngbleed::fuzz
