/*
 * Checks that a deflate stream made for joining can be followed directly by another one, so that
 * segments compressed apart read back as one stream. One test compares CompressUnfinished byte for
 * byte with the plain stream of the same compressor after MakeDeflateJoinable, the reference, has
 * rewritten it. Another joins three pieces and lets zlib inflate the result. The last one shows
 * that the reference refuses streams that are cut, extended or empty. The inputs are built from
 * fixed seeds, so a failure can be repeated.
 */
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

#include <random>
#include <string>

#include "image/codecs/png/png_libdeflate_compressor.h"
#include "image/codecs/png/png_row_filter.h"
#include "tests/support/deflate_join_reference.h"

namespace pngbleed {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The data of a raw deflate stream, or nothing unless it is one whole stream.
Bytes RawInflate(const Bytes& stream, std::size_t expected) {
    z_stream z{};
    // The negative window size tells zlib to expect raw deflate with no header or checksum; 15 is
    // the full 32 KiB window.
    if (inflateInit2(&z, -15) != Z_OK) return {};
    // The spare byte lets a stream that yields one byte too many finish and return a longer
    // result, which then compares unequal; a still longer one does not reach its end and gives
    // nothing.
    Bytes out(expected + 1);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&z, Z_FINISH);
    const bool whole = status == Z_STREAM_END && z.avail_in == 0;
    out.resize(out.size() - z.avail_out);
    inflateEnd(&z);
    return whole ? out : Bytes{};
}

Bytes Noise(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes data(size);
    for (auto& byte : data) byte = static_cast<std::uint8_t>(random());
    return data;
}

// RGBA rows of a sprite (a gradient in a transparent margin, with some
// noise) filtered as the encoder filters them, every filter tried.
Bytes FilteredSpriteRows(std::size_t width, std::size_t height) {
    std::mt19937 random(3);
    const std::size_t rowBytes = width * 4;
    Bytes image(rowBytes * height), filtered;
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x) {
            std::uint8_t* pixel = &image[y * rowBytes + x * 4];
            // For 64 x 64 this leaves x from 9 to 55 and y from 9 to 53 drawn; the other pixels
            // keep their zeros and are transparent.
            const bool inside = x > width / 8 && x < width - width / 8 && y > height / 8 && y < height - height / 6;
            if (!inside) continue;
            pixel[0] = static_cast<std::uint8_t>(x * 3 + (random() & 3));
            pixel[1] = static_cast<std::uint8_t>(y * 2);
            pixel[2] = static_cast<std::uint8_t>((x ^ y) & 0x3F);
            pixel[3] = 255;
        }
    const Bytes zeros(rowBytes);
    Bytes row(rowBytes + 1);
    for (std::size_t y = 0; y < height; ++y) {
        // PNG filters treat the row above the first one as zeros. The output is one byte longer
        // than the row because the filter type comes first.
        FilterPngRow(&image[y * rowBytes], y ? &image[(y - 1) * rowBytes] : zeros.data(), rowBytes, 4,
                     PNG_ALL_FILTERS, row.data());
        filtered.insert(filtered.end(), row.begin(), row.end());
    }
    return filtered;
}

struct NamedInput {
    std::string name;
    Bytes data;
};

std::vector<NamedInput> Inputs() {
    Bytes runs;
    for (int run = 0; run < 40; ++run) runs.insert(runs.end(), 5000 + run * 97, static_cast<std::uint8_t>(run % 3));
    Bytes mixed = Noise(70000, 9);  // stored-worthy, then compressible
    const Bytes rows = FilteredSpriteRows(64, 64);
    mixed.insert(mixed.end(), rows.begin(), rows.end());
    return {
        {"empty", {}},
        {"one byte", {42}},
        {"tiny", {1, 2, 3, 1, 2, 3, 1, 2, 3, 9}},
        {"short noise", Noise(300, 1)},
        {"noise over one stored block's limit", Noise(150000, 2)},
        {"long runs", runs},
        {"small filtered rows", FilteredSpriteRows(16, 16)},
        {"filtered rows", FilteredSpriteRows(300, 200)},
        {"noise then rows", mixed},
    };
}

// The back ends' levels (6, 10, 12) and the rest of libdeflate's strategies:
// stored only (0), fastest (1), greedy (2-4), lazy (5-7), near-optimal (10-12).
constexpr int kLevels[] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 11, 12};

TEST(PngDeflateJoin, UnfinishedStreamIsThePlainStreamMadeJoinable) {
    for (const NamedInput& input : Inputs())
        for (int level : kLevels) {
            LibdeflateCompressor compressor(level);
            Bytes expected, unfinished;
            compressor.Compress(input.data.data(), input.data.size(), expected);
            ASSERT_FALSE(expected.empty());
            ASSERT_TRUE(MakeDeflateJoinable(expected, 0)) << input.name << ", level " << level;
            compressor.CompressUnfinished(input.data.data(), input.data.size(), unfinished);
            EXPECT_TRUE(unfinished == expected) << input.name << ", level " << level << ": " << unfinished.size()
                                                << " bytes against " << expected.size();
        }
}

TEST(PngDeflateJoin, UnfinishedSegmentsAndALastWholeOneInflateToTheirDataInOrder) {
    // Lengths that end the blocks at every bit of a byte.
    for (int level : {0, 1, 6, 12})
        for (std::size_t length = 0; length < 70; ++length) {
            LibdeflateCompressor compressor(level);
            Bytes all, joined;
            for (int piece = 0; piece < 3; ++piece) {
                // Length 5 gives noise of 5, 10 and 15 bytes; length 4 gives one, two and three
                // rows of 21 bytes. No piece is empty, so the empty result RawInflate gives for a
                // failure cannot pass as equal.
                Bytes data = length % 2 ? Noise(length * (piece + 1), static_cast<unsigned>(length))
                                        : FilteredSpriteRows(length + 1, piece + 1);
                // Inflate stops at a block marked final, so just the last piece may have one.
                // Pieces are appended as bytes, so each unfinished one must also end on a byte
                // boundary.
                if (piece < 2)
                    compressor.CompressUnfinished(data.data(), data.size(), joined);
                else
                    compressor.Compress(data.data(), data.size(), joined);
                all.insert(all.end(), data.begin(), data.end());
            }
            EXPECT_TRUE(RawInflate(joined, all.size()) == all) << "level " << level << ", length " << length;
        }
}

TEST(PngDeflateJoin, ReferenceRefusesWhatIsNotOneWholeStream) {
    const Bytes data(5000, 7);
    Bytes whole;
    LibdeflateCompressor(6).Compress(data.data(), data.size(), whole);
    Bytes cut(whole.begin(), whole.end() - 1), longer = whole, empty;
    longer.push_back(0);
    EXPECT_FALSE(MakeDeflateJoinable(cut, 0));
    EXPECT_FALSE(MakeDeflateJoinable(longer, 0));
    EXPECT_FALSE(MakeDeflateJoinable(empty, 0));
    Bytes prefixed = {1, 2};
    prefixed.insert(prefixed.end(), whole.begin(), whole.end());
    // The second argument is where the stream starts; the bytes before it must be left alone.
    EXPECT_TRUE(MakeDeflateJoinable(prefixed, 2));
    EXPECT_EQ(prefixed[0], 1);
}

}  // namespace
}  // namespace pngbleed
