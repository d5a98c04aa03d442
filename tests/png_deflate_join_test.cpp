#include "image/codecs/png/png_deflate_join.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <random>

namespace pngbleed {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes RawDeflate(const Bytes& data, int level) {
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
    Bytes out(libdeflate_deflate_compress_bound(compressor, data.size()));
    out.resize(libdeflate_deflate_compress(compressor, data.data(), data.size(), out.data(), out.size()));
    libdeflate_free_compressor(compressor);
    return out;
}

// The data of a raw deflate stream, or nothing unless it is one whole stream.
Bytes RawInflate(const Bytes& stream, std::size_t expected) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return {};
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

TEST(PngDeflateJoin, StreamsJoinedDecodeToTheirDataInOrder) {
    std::mt19937 random(5);
    // Lengths and levels that end the streams at every bit of a byte, and
    // stored, fixed and dynamic blocks (level 0 stores, noise stays stored).
    for (int level : {0, 1, 4, 12}) {
        for (std::size_t length = 0; length < 70; ++length) {
            Bytes all, joined;
            for (int piece = 0; piece < 3; ++piece) {
                Bytes data(length * (piece + 1) + (length % 7 == 0 ? 70000 : 0));
                for (std::size_t i = 0; i < data.size(); ++i)
                    data[i] = static_cast<std::uint8_t>(length % 2 ? random() : i % 13 + piece);
                Bytes stream = RawDeflate(data, level);
                if (piece < 2) {
                    ASSERT_TRUE(MakeDeflateJoinable(stream, 0)) << level << " " << length;
                }
                joined.insert(joined.end(), stream.begin(), stream.end());
                all.insert(all.end(), data.begin(), data.end());
            }
            EXPECT_TRUE(RawInflate(joined, all.size()) == all) << "level " << level << ", length " << length;
        }
    }
}

TEST(PngDeflateJoin, RefusesWhatIsNotOneWholeStream) {
    const Bytes data(5000, 7);
    const Bytes whole = RawDeflate(data, 6);
    Bytes cut(whole.begin(), whole.end() - 1), longer = whole, empty;
    longer.push_back(0);
    EXPECT_FALSE(MakeDeflateJoinable(cut, 0));
    EXPECT_FALSE(MakeDeflateJoinable(longer, 0));
    EXPECT_FALSE(MakeDeflateJoinable(empty, 0));
    Bytes prefixed = {1, 2};
    prefixed.insert(prefixed.end(), whole.begin(), whole.end());
    EXPECT_TRUE(MakeDeflateJoinable(prefixed, 2));
    EXPECT_EQ(prefixed[0], 1);
}

}  // namespace
}  // namespace pngbleed
