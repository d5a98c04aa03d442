// The command line bleeds PNG samples at the depth the file stores them:
// 16-bit images with 16 bits, grey as grey; the interactive tool keeps
// writing 8 bits. Every output is read back with libpng and compared with a
// plain bleed of the source's own samples.
#include <gtest/gtest.h>
#include <png.h>

#include <map>
#include <random>

#include "bleed/bleed_settings.h"
#include "tests/support/png_files.h"
#include "tests/support/rgba_reference.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_run.h"

namespace pngbleed {
namespace {

using namespace testing;
using Bytes = std::vector<std::uint8_t>;

constexpr int kWidth = 7, kHeight = 5;

// Alphas around the threshold of 10 used below, at 8 and at 16 bits, most of
// them 0. At 16 bits, 200 is visible although its high byte is 0, and 2570
// is 10 × 257.
constexpr std::uint32_t kAlphas8[] = {0, 0, 0, 1, 10, 11, 255, 255};
constexpr std::uint32_t kAlphas16[] = {0, 0, 0, 200, 2570, 2571, 65535, 65535};

void PutSample(Bytes& row, std::size_t i, int depth, unsigned value) {
    if (depth == 16) {
        row[2 * i] = static_cast<std::uint8_t>(value >> 8);
        row[2 * i + 1] = static_cast<std::uint8_t>(value);
    } else if (depth == 8) {
        row[i] = static_cast<std::uint8_t>(value);
    } else {
        const std::size_t bit = i * static_cast<std::size_t>(depth);
        row[bit / 8] |= static_cast<std::uint8_t>(value << (8 - depth - static_cast<int>(bit % 8)));
    }
}

// A 7 × 5 image of random samples in colourType at depth. With key, a grey or
// RGB image carries a tRNS colour that about half its pixels have; a palette
// image carries alphas for its 16 entries.
Bytes Fixture(int colourType, int depth, bool key) {
    std::mt19937 random(static_cast<unsigned>(colourType * 100 + depth * 2 + key));
    const unsigned top = (1u << depth) - 1;
    const auto alpha = [&] { return (depth == 16 ? kAlphas16 : kAlphas8)[random() % 8]; };
    const int channels = colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_PALETTE ? 1
                         : colourType == PNG_COLOR_TYPE_GRAY_ALPHA                               ? 2
                         : colourType == PNG_COLOR_TYPE_RGB                                      ? 3
                                                                                                 : 4;
    PngExtras extras;
    const unsigned keyValue = top / 3;
    if (key && colourType != PNG_COLOR_TYPE_PALETTE) {
        extras.hasTransparentColour = true;
        extras.transparentColour.gray = extras.transparentColour.red = static_cast<png_uint_16>(keyValue);
        extras.transparentColour.green = extras.transparentColour.blue = static_cast<png_uint_16>(keyValue);
    }
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        for (unsigned i = 0; i <= top; ++i) {
            extras.palette.push_back({static_cast<png_byte>(random()), static_cast<png_byte>(random()),
                                      static_cast<png_byte>(random())});
            if (key) extras.paletteAlpha.push_back(static_cast<std::uint8_t>(alpha()));
        }
    }
    std::vector<Bytes> rows(kHeight, Bytes((kWidth * channels * depth + 7) / 8));
    for (Bytes& row : rows) {
        for (std::size_t x = 0; x < kWidth; ++x) {
            const bool keyed = extras.hasTransparentColour && random() % 2 == 0;
            for (int c = 0; c < channels; ++c) {
                const bool isAlpha = (colourType & PNG_COLOR_MASK_ALPHA) && c == channels - 1;
                const unsigned value = keyed ? keyValue : isAlpha ? alpha() : random() & top;
                PutSample(row, x * channels + c, depth, value);
            }
        }
    }
    return EncodePng(kWidth, kHeight, colourType, depth, rows, extras);
}

std::string Label(int colourType, int depth, bool key) {
    return "colour type " + std::to_string(colourType) + ", depth " + std::to_string(depth) + (key ? ", tRNS" : "");
}

TEST(CommandLineDepths, EveryColourTypeAndDepthIsBledAndWrittenAtItsOwnDepth) {
    struct Case {
        int colourType, depth;
        bool key;
        int threshold;
        const char* rings;
        int writtenType, writtenDepth;
    };
    constexpr int kGrey = PNG_COLOR_TYPE_GRAY, kGreyAlpha = PNG_COLOR_TYPE_GRAY_ALPHA, kRgb = PNG_COLOR_TYPE_RGB;
    constexpr int kRgba = PNG_COLOR_TYPE_RGB_ALPHA, kPalette = PNG_COLOR_TYPE_PALETTE;
    const Case cases[] = {
        {kGrey, 4, false, 0, "1", kGrey, 4},
        {kGrey, 8, false, 0, "1", kGrey, 8},
        {kGrey, 16, false, 0, "1", kGrey, 16},
        {kGrey, 2, true, 0, "1", kGreyAlpha, 8},
        {kGrey, 8, true, 0, "2", kGreyAlpha, 8},
        {kGrey, 16, true, 0, "all", kGreyAlpha, 16},
        {kGreyAlpha, 8, false, 10, "1", kGreyAlpha, 8},
        {kGreyAlpha, 16, false, 0, "all", kGreyAlpha, 16},
        {kGreyAlpha, 16, false, 10, "1", kGreyAlpha, 16},
        {kRgb, 8, false, 0, "1", kRgb, 8},
        {kRgb, 16, false, 0, "1", kRgb, 16},
        {kRgb, 16, true, 0, "3", kRgba, 16},
        {kRgba, 8, false, 0, "1", kRgba, 8},
        {kRgba, 8, false, 10, "2", kRgba, 8},
        {kRgba, 16, false, 0, "1", kRgba, 16},
        {kRgba, 16, false, 10, "all", kRgba, 16},
        {kPalette, 4, false, 0, "1", kRgb, 8},
        {kPalette, 8, true, 10, "1", kRgba, 8},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        const std::string label = Label(c.colourType, c.depth, c.key) + ", threshold " + std::to_string(c.threshold) +
                                  ", rings " + c.rings;
        SCOPED_TRACE(label);
        const Bytes source = Fixture(c.colourType, c.depth, c.key);
        WriteFileBytes(folder / "in.png", source);
        const ToolResult result = RunToolWith({"-q", "--reencode", "--alpha-threshold", std::to_string(c.threshold),
                                               "--rings", c.rings, folder / "in.png", folder / "out.png"});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err.find("pngbleed: in.png"), std::string::npos) << result.err;

        const RawPng written = DecodeRawPng(ReadFileBytes(folder / "out.png"));
        ASSERT_TRUE(written.ok);
        EXPECT_EQ(written.colourType, c.writtenType);
        EXPECT_EQ(written.bitDepth, c.writtenDepth);
        const DepthSamples before = SamplesOf(DecodeRawPng(source));
        const DepthSamples after = SamplesOf(written);
        const std::uint32_t threshold = static_cast<std::uint32_t>(c.threshold) * (before.depth == 16 ? 257 : 1);
        const int rings = c.rings == std::string("all") ? kAllRings : std::stoi(c.rings);
        EXPECT_EQ(after.depth, before.depth);
        EXPECT_TRUE(after.image == ReferenceBleed(before.image, rings, threshold));
    }
}

// Samples as 16-bit ones: 8-bit samples × 257.
SampleImage At16(const DepthSamples& samples) {
    SampleImage image = samples.image;
    if (samples.depth == 8)
        for (Samples& p : image.pixels) p = {p.red * 257, p.green * 257, p.blue * 257, p.alpha * 257};
    return image;
}

// Opaque 16-bit RGBA whose samples are 8-bit ones × 257: no pixel to bleed,
// and 8 bits hold it exactly.
Bytes OpaqueWidened16() {
    std::mt19937 random(7);
    std::vector<Bytes> rows(kHeight, Bytes(kWidth * 8));
    for (Bytes& row : rows)
        for (std::size_t i = 0; i < row.size(); i += 2)
            row[i] = row[i + 1] = i % 8 == 6 ? 0xFF : static_cast<std::uint8_t>(random());
    return EncodePng(kWidth, kHeight, PNG_COLOR_TYPE_RGB_ALPHA, 16, rows);
}

// Every compression mode writes the same pixels at their own depth; fast
// keeps the layout, smallest may shed channels, and bits only where 8 hold
// every sample.
TEST(CommandLineDepths, EveryCompressionModeKeepsTheSamples) {
    const struct {
        const char* name;
        Bytes source;
        int smallestDepth;
    } sources[] = {
        {"rgba16", Fixture(PNG_COLOR_TYPE_RGB_ALPHA, 16, false), 16},
        {"grey-alpha16", Fixture(PNG_COLOR_TYPE_GRAY_ALPHA, 16, false), 16},
        {"rgb16-key", Fixture(PNG_COLOR_TYPE_RGB, 16, true), 16},
        {"grey4-key", Fixture(PNG_COLOR_TYPE_GRAY, 4, true), 8},
        {"opaque-rgba16-widened", OpaqueWidened16(), 8},
    };
    TempFolder folder;
    for (const auto& source : sources) {
        WriteFileBytes(folder / "in.png", source.source);
        const DepthSamples before = SamplesOf(DecodeRawPng(source.source));
        const SampleImage expected = At16({before.depth, ReferenceBleed(before.image, 1, before.depth == 16 ? 2570 : 10)});
        std::map<std::string, RawPng> written;
        for (const char* mode : {"default", "fast", "smallest"}) {
            SCOPED_TRACE(std::string(source.name) + ", " + mode);
            const ToolResult result = RunToolWith({"-q", "--reencode", "--alpha-threshold", "10", "--compression", mode,
                                                   folder / "in.png", folder / "out.png"});
            ASSERT_EQ(result.exitCode, 0) << result.err;
            written[mode] = DecodeRawPng(ReadFileBytes(folder / "out.png"));
            ASSERT_TRUE(written[mode].ok);
            EXPECT_TRUE(At16(SamplesOf(written[mode])) == expected);
        }
        EXPECT_EQ(written["fast"].colourType, written["default"].colourType) << source.name;
        EXPECT_EQ(written["fast"].bitDepth, written["default"].bitDepth) << source.name;
        EXPECT_EQ(written["smallest"].bitDepth, source.smallestDepth) << source.name;
    }
}

// Only fully transparent pixels and, at 16 bits, alphas up to 200 are hidden
// at threshold 0 in this fixture; the ones of 10 and 10 × 257 only from
// threshold 10 on: checking and replacing use the same test.
TEST(CommandLineDepths, CheckAndInPlaceUseTheThresholdAtEveryDepth) {
    TempFolder folder;
    const struct {
        const char* name;
        int colourType, depth;
    } files[] = {
        {"rgba8.png", PNG_COLOR_TYPE_RGB_ALPHA, 8},
        {"rgba16.png", PNG_COLOR_TYPE_RGB_ALPHA, 16},
        {"grey-alpha16.png", PNG_COLOR_TYPE_GRAY_ALPHA, 16},
    };
    for (const auto& f : files) WriteFileBytes(folder / f.name, Fixture(f.colourType, f.depth, false));
    // Bled at threshold 0 first.
    ASSERT_EQ(RunToolWith({"-q", "--in-place", folder.Path().string()}).exitCode, 0);
    ToolResult checked = RunToolWith({"--check", folder.Path().string()});
    EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;

    checked = RunToolWith({"--check", "--alpha-threshold", "10", folder.Path().string()});
    EXPECT_EQ(checked.exitCode, 1);
    for (const auto& f : files) EXPECT_NE(checked.out.find(std::string("Not bled: ") + f.name), std::string::npos);
    EXPECT_NE(checked.err.find("pngbleed: 3 checked, 3 not bled (rings 1, alpha threshold 10)\n"), std::string::npos)
        << checked.err;

    std::map<std::string, DepthSamples> before;
    for (const auto& f : files) before[f.name] = SamplesOf(DecodeRawPng(ReadFileBytes(folder / f.name)));
    const ToolResult replaced = RunToolWith({"-q", "--in-place", "--alpha-threshold=10", folder.Path().string()});
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const RawPng written = DecodeRawPng(ReadFileBytes(folder / f.name));
        EXPECT_EQ(written.colourType, f.colourType);
        EXPECT_EQ(written.bitDepth, f.depth);
        const std::uint32_t threshold = f.depth == 16 ? 2570 : 10;
        EXPECT_TRUE(SamplesOf(written).image == ReferenceBleed(before[f.name].image, 1, threshold));
    }
    checked = RunToolWith({"--check", "--alpha-threshold", "10", folder.Path().string()});
    EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
}

// The interactive tool reads 16-bit samples by their high byte and writes 8
// bits: a 16-bit alpha of 200 is transparent there and visible on the
// command line.
TEST(CommandLineDepths, TheInteractiveToolStillWritesEightBits) {
    TempFolder source, save;
    // An opaque pixel, one of alpha 200 and a transparent one.
    const Bytes sprite = EncodePng(3, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16,
                                   {{0x10, 0x01, 0x20, 0x02, 0x30, 0x03, 0xFF, 0xFF, 0x50, 0x05, 0x60, 0x06, 0x70,
                                     0x07, 0x00, 0xC8, 0, 0, 0, 0, 0, 0, 0, 0}});
    const Bytes greyAlpha = EncodePng(2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {{90, 255, 7, 0}});
    WriteFileBytes(source / "sprite16.png", sprite);
    WriteFileBytes(source / "grey.png", greyAlpha);
    ToolOptions interactive;
    interactive.input = source.Path().string() + "\n" + save.Path().string() + "\n";
    ASSERT_EQ(RunTool(interactive).exitCode, 0);

    RawPng written = DecodeRawPng(ReadFileBytes(save / "sprite16.png"));
    EXPECT_EQ(written.colourType, PNG_COLOR_TYPE_RGB_ALPHA);
    EXPECT_EQ(written.bitDepth, 8);
    // High bytes; the pixel of alpha 200 is transparent and takes the opaque one's colour.
    EXPECT_EQ(written.rows.at(0), (Bytes{0x10, 0x20, 0x30, 0xFF, 0x10, 0x20, 0x30, 0, 0, 0, 0, 0}));
    written = DecodeRawPng(ReadFileBytes(save / "grey.png"));
    EXPECT_EQ(written.colourType, PNG_COLOR_TYPE_RGB_ALPHA);
    EXPECT_EQ(written.rows.at(0), (Bytes{90, 90, 90, 255, 90, 90, 90, 0}));

    ASSERT_EQ(RunToolWith({"-q", source / "sprite16.png", save / "cli.png"}).exitCode, 0);
    written = DecodeRawPng(ReadFileBytes(save / "cli.png"));
    EXPECT_EQ(written.bitDepth, 16);
    // The pixel of alpha 200 is visible and gives its colour to the transparent one.
    EXPECT_EQ(written.rows.at(0), (Bytes{0x10, 0x01, 0x20, 0x02, 0x30, 0x03, 0xFF, 0xFF, 0x50, 0x05, 0x60, 0x06, 0x70,
                                         0x07, 0x00, 0xC8, 0x50, 0x05, 0x60, 0x06, 0x70, 0x07, 0, 0}));
}

}  // namespace
}  // namespace pngbleed
