/*
 * Checks the pixel run conversions against a second, deliberately plain implementation that works
 * one pixel at a time. FormatTable gives each format's size and its way to and from an R, G, B, A
 * pixel, the hub, and ReferenceConvert builds the expected bytes from it. The tests then run the
 * real functions on random bytes and compare whole buffers, so bytes that should stay untouched
 * are checked as well. Fixed cases at the end pin down values by hand, independently of the table.
 */
#include "image/pixel_format.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace pngbleed {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Rgba = std::array<std::uint8_t, 4>;

// The format table written out plainly, one pixel at a time: bytes per pixel,
// what one stored pixel expands to, and what an R, G, B, A pixel packs to.
// Code 0 expands and packs to nothing.
struct FormatRow {
    // Has to equal the row's index in the table, because ReferenceConvert looks rows up by code.
    std::int32_t code;
    int bytes;
    // Empty for a format that expands to nothing; test it before calling, since an empty
    // std::function throws.
    std::function<Rgba(const std::uint8_t*)> expand;
    // Returns as many bytes as the row's size, and is empty where nothing is packed.
    std::function<Bytes(const Rgba&)> pack;
};

// Makes the narrowing explicit, as a braced list of bytes does not accept a computed int.
std::uint8_t U8(int v) { return static_cast<std::uint8_t>(v); }

// The averages are computed in int, so sums do not wrap: 255 + 255 + 255 = 765, and 765 / 3 = 255.
// Division drops the remainder. R8, G8, B8 and LUMINANCE8 expand with an alpha of 1, while I8 and
// the three-byte formats get 255.
const std::vector<FormatRow>& FormatTable() {
    static const std::vector<FormatRow> table = {
        {FORMAT_NONE, 0, nullptr, nullptr},
        {FORMAT_I8, 1, [](const std::uint8_t* v) { return Rgba{v[0], v[0], v[0], 255}; },
         [](const Rgba& p) { return Bytes{U8((p[0] + p[1] + p[2]) / 3)}; }},
        {FORMAT_A8, 1, [](const std::uint8_t* v) { return Rgba{255, 255, 255, v[0]}; },
         [](const Rgba& p) { return Bytes{p[3]}; }},
        {FORMAT_BGR888, 3, [](const std::uint8_t* v) { return Rgba{v[2], v[1], v[0], 255}; },
         [](const Rgba& p) { return Bytes{p[2], p[1], p[0]}; }},
        {FORMAT_RGB888, 3, [](const std::uint8_t* v) { return Rgba{v[0], v[1], v[2], 255}; },
         [](const Rgba& p) { return Bytes{p[0], p[1], p[2]}; }},
        {FORMAT_BGRA8888, 4, [](const std::uint8_t* v) { return Rgba{v[2], v[1], v[0], v[3]}; },
         [](const Rgba& p) { return Bytes{p[2], p[1], p[0], p[3]}; }},
        {FORMAT_RGBA8888, 4, [](const std::uint8_t* v) { return Rgba{v[0], v[1], v[2], v[3]}; },
         [](const Rgba& p) { return Bytes{p[0], p[1], p[2], p[3]}; }},
        {FORMAT_R8, 1, [](const std::uint8_t* v) { return Rgba{v[0], 0, 0, 1}; },
         [](const Rgba& p) { return Bytes{p[0]}; }},
        {FORMAT_G8, 1, [](const std::uint8_t* v) { return Rgba{0, v[0], 0, 1}; },
         [](const Rgba& p) { return Bytes{p[1]}; }},
        {FORMAT_B8, 1, [](const std::uint8_t* v) { return Rgba{0, 0, v[0], 1}; },
         [](const Rgba& p) { return Bytes{p[2]}; }},
        {FORMAT_ALPHA8, 1, [](const std::uint8_t* v) { return Rgba{0, 0, 0, v[0]}; },
         [](const Rgba& p) { return Bytes{p[3]}; }},
        {FORMAT_INTENSITY8, 1, [](const std::uint8_t* v) { return Rgba{v[0], v[0], v[0], v[0]}; },
         [](const Rgba& p) { return Bytes{U8((p[0] + p[1] + p[2] + p[3]) / 4)}; }},
        {FORMAT_LUMINANCE8, 1, [](const std::uint8_t* v) { return Rgba{v[0], v[0], v[0], 1}; },
         [](const Rgba& p) { return Bytes{U8((p[0] + p[1] + p[2]) / 3)}; }},
    };
    return table;
}

// Draws ints and narrows them, because the standard distribution is not defined for byte types.
// The generator is passed by reference, so successive calls give different bytes while a fixed
// seed keeps the run repeatable.
Bytes RandomBytes(std::mt19937& random, std::size_t n) {
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes out(n);
    for (auto& b : out) b = static_cast<std::uint8_t>(byte(random));
    return out;
}

// ConvertPixelRun read straight off the table: copy for equal formats, else
// through R, G, B, A, with a zero hub pixel where the source expands to nothing.
Bytes ReferenceConvert(const Bytes& source, std::int32_t from, Bytes destination, std::int32_t to, int count) {
    // The destination came in by value: the caller's buffer stays as it was, and positions not
    // written below keep their old bytes in the result.
    const FormatRow& in = FormatTable()[from];
    const FormatRow& out = FormatTable()[to];
    for (int i = 0; i < count; ++i) {
        if (from == to) {
            for (int k = 0; k < in.bytes; ++k) destination[i * in.bytes + k] = source[i * in.bytes + k];
            continue;
        }
        // Format 0 as the target has no pack function, so the destination is left alone.
        if (!out.pack) continue;
        // Nothing is written when the source expands to nothing and the
        // destination is the hub itself.
        if (!in.expand && to == FORMAT_RGBA8888) continue;
        // A source that expands to nothing still writes to the other formats: to BGR888, for
        // instance, each pixel becomes 0, 0, 0.
        const Rgba hub = in.expand ? in.expand(&source[i * in.bytes]) : Rgba{0, 0, 0, 0};
        const Bytes packed = out.pack(hub);
        for (int k = 0; k < out.bytes; ++k) destination[i * out.bytes + k] = packed[k];
    }
    return destination;
}

TEST(PixelFormat, ByteSizesFollowTheTable) {
    for (const FormatRow& row : FormatTable()) EXPECT_EQ(FormatByteSize[row.code], row.bytes) << "format " << row.code;
}

// Every ordered pair of formats, random pixels and a random destination
// (unconverted bytes must survive), with a guard past the end of the run.
TEST(PixelFormat, ConvertPixelRunMatchesTheTableForEveryFormatPair) {
    std::mt19937 random(20240611);
    // 37 is no multiple of 4, 8 or 16, so a conversion working in blocks of such sizes would also
    // have to handle a remainder.
    constexpr int kCount = 37;
    constexpr std::size_t kGuard = 8;
    for (std::int32_t from = 0; from < kFormatCount; ++from) {
        for (std::int32_t to = 0; to < kFormatCount; ++to) {
            // Sized for the widest format, 4 bytes per pixel or 148 in all; narrower formats use
            // only the front.
            const Bytes source = RandomBytes(random, kCount * 4);
            const Bytes before = RandomBytes(random, kCount * 4 + kGuard);
            Bytes actual = before;
            ConvertPixelRun(source.data(), from, actual.data(), to, kCount);
            const Bytes expected = ReferenceConvert(source, from, before, to, kCount);
            // Compares all 156 bytes, so a write past the run fails here even when the pixels
            // themselves are right.
            EXPECT_EQ(actual, expected) << "from " << from << " to " << to;
        }
    }
}

TEST(PixelFormat, ExpandAndPackFollowTheTable) {
    std::mt19937 random(7);
    constexpr int kCount = 19;
    for (const FormatRow& row : FormatTable()) {
        // Serves twice: as pixels in the row's format for the expansion, and as R, G, B, A pixels
        // for the packing.
        const Bytes stored = RandomBytes(random, kCount * 4);
        const Bytes hubBefore = RandomBytes(random, kCount * 4);

        Bytes expanded = hubBefore;
        ExpandRunToRgba(stored.data(), expanded.data(), row.code, kCount);
        Bytes expectedExpanded = hubBefore;
        // Without an expand function the expected buffer stays equal to the old contents, so the
        // call must write nothing.
        if (row.expand) {
            for (int i = 0; i < kCount; ++i) {
                const Rgba p = row.expand(&stored[i * row.bytes]);
                // The expanded side always advances 4 bytes per pixel, the stored side by the
                // format's own size.
                std::copy(p.begin(), p.end(), expectedExpanded.begin() + i * 4);
            }
        }
        EXPECT_EQ(expanded, expectedExpanded) << "expand format " << row.code;

        Bytes packed = hubBefore;
        PackRunFromRgba(stored.data(), packed.data(), row.code, kCount);
        Bytes expectedPacked = hubBefore;
        if (row.pack) {
            for (int i = 0; i < kCount; ++i) {
                const Bytes p = row.pack(Rgba{stored[i * 4], stored[i * 4 + 1], stored[i * 4 + 2], stored[i * 4 + 3]});
                // Here the steps are reversed: 4 bytes per pixel are read and the format's size is
                // written.
                std::copy(p.begin(), p.end(), expectedPacked.begin() + i * row.bytes);
            }
        }
        EXPECT_EQ(packed, expectedPacked) << "pack format " << row.code;
    }
}

// Fixed values for the rows that are easy to get wrong: the alpha of 1 from
// the single-channel formats, white versus black for the two alpha formats,
// and rounding down in the averages.
TEST(PixelFormat, KnownConversions) {
    struct Case {
        std::int32_t from;
        Bytes source;
        std::int32_t to;
        Bytes expected;
    };
    // The rounding cases: 1 + 1 + 2 = 4 and 4 / 3 gives 1, while 1 + 1 + 2 + 3 = 7 and 7 / 4 gives
    // 1. R8 of 90 becomes 90, 0, 0, 1, whose average is 91 / 4 = 22. A8 turns into I8 as 255
    // whatever its alpha, because its color is white, and ALPHA8 as 0, because its color is black.
    const Case cases[] = {
        {FORMAT_LUMINANCE8, {200}, FORMAT_RGBA8888, {200, 200, 200, 1}},
        {FORMAT_R8, {200}, FORMAT_RGBA8888, {200, 0, 0, 1}},
        {FORMAT_G8, {200}, FORMAT_BGRA8888, {0, 200, 0, 1}},
        {FORMAT_B8, {200}, FORMAT_RGB888, {0, 0, 200}},
        {FORMAT_A8, {7}, FORMAT_RGBA8888, {255, 255, 255, 7}},
        {FORMAT_ALPHA8, {7}, FORMAT_RGBA8888, {0, 0, 0, 7}},
        {FORMAT_I8, {9}, FORMAT_A8, {255}},
        {FORMAT_A8, {9}, FORMAT_I8, {255}},
        {FORMAT_ALPHA8, {9}, FORMAT_I8, {0}},
        {FORMAT_RGBA8888, {1, 1, 2, 200}, FORMAT_I8, {1}},
        {FORMAT_RGBA8888, {1, 1, 2, 3}, FORMAT_INTENSITY8, {1}},
        {FORMAT_RGBA8888, {255, 255, 255, 255}, FORMAT_INTENSITY8, {255}},
        {FORMAT_BGR888, {10, 20, 30}, FORMAT_RGB888, {30, 20, 10}},
        {FORMAT_BGRA8888, {10, 20, 30, 40}, FORMAT_RGBA8888, {30, 20, 10, 40}},
        {FORMAT_R8, {90}, FORMAT_INTENSITY8, {U8((90 + 1) / 4)}},
    };
    for (const Case& c : cases) {
        // The fill value 0xEE is in none of the expected results, so a byte the conversion skipped
        // shows up as a mismatch.
        Bytes out(c.expected.size(), 0xEE);
        ConvertPixelRun(c.source.data(), c.from, out.data(), c.to, 1);
        EXPECT_EQ(out, c.expected) << "from " << c.from << " to " << c.to;
    }
}

// The pairs include equal formats, which are copied, and different ones, which are converted, so a
// count of zero is tried on both.
TEST(PixelFormat, EmptyRunsWriteNothing) {
    const Bytes source(16, 0x11);
    for (std::int32_t from : {FORMAT_I8, FORMAT_RGB888, FORMAT_RGBA8888}) {
        for (std::int32_t to : {FORMAT_I8, FORMAT_BGR888, FORMAT_RGBA8888}) {
            Bytes out(16, 0xEE);
            ConvertPixelRun(source.data(), from, out.data(), to, 0);
            EXPECT_EQ(out, Bytes(16, 0xEE)) << "from " << from << " to " << to;
        }
    }
}

TEST(PixelFormat, CopyPixelRunCopiesWholePixelsOnly) {
    const Bytes source = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    Bytes out(9, 0);
    // The count is in pixels, not bytes: 2 pixels of 3 bytes copy 6, and the third pixel stays
    // zero.
    CopyPixelRun(source.data(), out.data(), FORMAT_BGR888, 2);
    EXPECT_EQ(out, (Bytes{1, 2, 3, 4, 5, 6, 0, 0, 0}));
}

}  // namespace
}  // namespace pngbleed
