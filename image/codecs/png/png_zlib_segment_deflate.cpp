/*
 * Deflates one segment with zlib into raw deflate data, appended to what out already holds. The
 * segment's window, if it has one, is set as the dictionary before the first deflate call, so
 * matches can reach back into it. A segment that is not the last ends in a sync flush, on a byte
 * boundary, so the next one's bytes can follow directly; the last one ends the stream.
 */
#include <zlib.h>

#include <algorithm>

#include "image/codecs/png/png_segment_back_ends.h"

namespace pngbleed {

namespace {

constexpr int kWindowBits = 15;
constexpr int kMemoryLevel = 8;  // zlib's and libpng's default

class Deflater {
public:
    Deflater(int level, int strategy) {
        // Negative window bits make zlib leave out its own header and Adler-32.
        _live = deflateInit2(&stream, level, Z_DEFLATED, -kWindowBits, kMemoryLevel, strategy) == Z_OK;
    }
    ~Deflater() {
        if (_live) deflateEnd(&stream);
    }
    // zlib's internal state points back to the z_stream, so a copy would be unusable.
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    bool Live() const { return _live; }

    z_stream stream{};

private:
    bool _live = false;
};

}  // namespace

int ZlibHeaderSpeed(int level, PngFilterSet filters) {
    const int strategy = DefaultPngDeflateStrategy(filters);
    // Huffman-only, RLE and fixed strategies count as fastest at every level; otherwise level 5
    // gives 1 and 9 gives 3.
    return strategy >= Z_HUFFMAN_ONLY || level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
}

bool DeflateSegmentWithZlib(const SegmentToDeflate& segment, CompressorPool&, std::vector<std::uint8_t>& out) {
    Deflater deflater(segment.level, DefaultPngDeflateStrategy(segment.filters));
    if (!deflater.Live()) return false;
    z_stream& z = deflater.stream;
    if (segment.windowSize > 0 &&
        deflateSetDictionary(&z, segment.window, static_cast<uInt>(segment.windowSize)) != Z_OK)
        return false;

    const std::uint8_t* input = segment.data;
    std::size_t written = out.size();
    // Room for the worst case and the flush marker; grown if ever short.
    out.resize(written + deflateBound(&z, static_cast<uLong>(segment.size)) + 16);

    std::size_t left = segment.size;
    for (;;) {
        // avail_in is a uInt, so larger input goes in pieces of 1 GiB, and the flush waits for the
        // final piece.
        const auto piece = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
        z.next_in = const_cast<Bytef*>(input);
        z.avail_in = piece;
        const int flush = piece < left ? Z_NO_FLUSH : segment.last ? Z_FINISH : Z_SYNC_FLUSH;
        for (;;) {
            if (written == out.size()) out.resize(out.size() * 2);
            z.next_out = out.data() + written;
            z.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size() - written, 1u << 30));
            const uInt room = z.avail_out;
            const int status = deflate(&z, flush);
            written += room - z.avail_out;
            if (status == Z_STREAM_ERROR) return false;
            // A full output buffer may hide pending flush bytes, so deflate runs again until it
            // leaves room.
            if (flush == Z_FINISH ? status == Z_STREAM_END : z.avail_out > 0 && z.avail_in == 0) break;
        }
        input += piece;
        left -= piece;
        if (flush != Z_NO_FLUSH) break;
    }
    out.resize(written);
    return true;
}

}  // namespace pngbleed
