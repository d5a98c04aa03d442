#include "tests/support/deflate_join_reference.h"

#include <zlib.h>

#include <algorithm>

namespace pngbleed {

namespace {

class RawInflater {
public:
    RawInflater() { _live = inflateInit2(&stream, -15) == Z_OK; }
    ~RawInflater() {
        if (_live) inflateEnd(&stream);
    }
    RawInflater(const RawInflater&) = delete;
    RawInflater& operator=(const RawInflater&) = delete;
    bool Live() const { return _live; }

    z_stream stream{};

private:
    bool _live = false;
};

// zlib's data_type after an inflate with Z_BLOCK: the unused bits of the
// last byte read, whether the last block is being decoded, and whether
// inflate stopped at a block boundary.
constexpr int kUnusedBits = 7;
constexpr int kInLastBlock = 64;
constexpr int kAtBlockBoundary = 128;

}  // namespace

bool MakeDeflateJoinable(std::vector<std::uint8_t>& stream, std::size_t start) {
    RawInflater inflater;
    if (!inflater.Live() || start >= stream.size()) return false;
    z_stream& z = inflater.stream;
    z.next_in = stream.data() + start;
    const std::size_t size = stream.size() - start;
    if (size > (1u << 30)) return false;
    z.avail_in = static_cast<uInt>(size);
    std::uint8_t sink[1 << 15];
    // Bit offset of the last block's header, and of the stream's end.
    std::size_t lastBlock = 0, end = 0;
    for (;;) {
        z.next_out = sink;
        z.avail_out = sizeof sink;
        const int status = inflate(&z, Z_BLOCK);
        if (status == Z_STREAM_END) break;
        if (status != Z_OK && status != Z_BUF_ERROR) return false;
        if (status == Z_BUF_ERROR && z.avail_in == 0) return false;  // cut short
        // At a boundary: after a block before the last, the next header may
        // be the last's; after the last, the stream ends here (by the end
        // zlib drops the rest of the byte).
        const std::size_t bitsRead = (size - z.avail_in) * 8 - static_cast<std::size_t>(z.data_type & kUnusedBits);
        if (z.data_type & kAtBlockBoundary) (z.data_type & kInLastBlock ? end : lastBlock) = bitsRead;
    }
    if (z.avail_in != 0 || end == 0) return false;  // bytes after the stream

    // The final bit is the first bit of the last block's header (bits run
    // from the least significant).
    stream[start + lastBlock / 8] &= static_cast<std::uint8_t>(~(1u << (lastBlock % 8)));
    // An empty stored block: three zero header bits after the end, zeros to
    // the byte boundary, then LEN 0 and NLEN 0xFFFF. The bits after the end
    // in the last byte are made zero.
    const std::size_t usedInLastByte = end % 8;
    if (usedInLastByte != 0) stream.back() &= static_cast<std::uint8_t>((1u << usedInLastByte) - 1);
    if (usedInLastByte == 0 || usedInLastByte > 5) stream.push_back(0);
    stream.insert(stream.end(), {0x00, 0x00, 0xFF, 0xFF});
    return true;
}

}  // namespace pngbleed
