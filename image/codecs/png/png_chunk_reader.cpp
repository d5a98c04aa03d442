#include "image/codecs/png/png_chunk_reader.h"

#include <libdeflate.h>

#include <algorithm>
#include <new>

#include "image/large_buffer.h"

namespace pngbleed {

namespace {

constexpr std::uint32_t kLargestChunkLength = 0x7FFFFFFFu;
// TStream counts in 32 bits.
constexpr std::size_t kLargestPiece = std::size_t{1} << 30;

}  // namespace

PngChunkReader::PngChunkReader(TStream& stream, PngFileBytes alreadyRead, std::size_t byteCap)
    : _stream(stream), _bytes(std::move(alreadyRead)), _cap(byteCap) {}

void PngChunkReader::SetByteCap(std::size_t byteCap) {
    _cap = byteCap;
    // A file's size tells how much will be held: reserved at once, instead of in doublings.
    const std::int32_t size = _stream.Size(), position = _stream.Pos();
    if (size > 0 && position >= 0 && size >= position) {
        const std::size_t whole = _bytes.size() + static_cast<std::size_t>(size - position);
        try {
            Reserve(std::min(whole, _cap));
        } catch (const std::bad_alloc&) {
            // Grows as it reads instead.
        }
    }
}

void PngChunkReader::Reserve(std::size_t capacity) {
    _bytes.reserve(capacity);
    // A large file's bytes are read into fresh memory as the image is.
    AdviseLargeBuffer(_bytes.data(), _bytes.capacity());
}

bool PngChunkReader::Hold(std::size_t size) {
    if (_bytes.size() >= size) return true;
    std::size_t held = _bytes.size();
    try {
        // Grows geometrically, so that many small chunks cost linear time.
        if (_bytes.capacity() < size) Reserve(std::max(size, std::min(_cap, _bytes.capacity() * 2)));
        _bytes.resize(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Read rather than ReadBytes: the count of bytes that really came must
    // be known, since they are all handed on if the file is turned down.
    while (held < size) {
        const auto piece = static_cast<std::int32_t>(std::min(size - held, kLargestPiece));
        const std::int32_t got = _stream.Read(_bytes.data() + held, piece);
        if (got <= 0) break;
        held += static_cast<std::size_t>(got);
    }
    _bytes.resize(held);
    return held == size;
}

PngChunkReader::Step PngChunkReader::Next(PngChunk& chunk) {
    if (_cap < _next + 8) return Step::Refused;
    if (!Hold(_next + 8)) return Step::Ended;
    const std::uint32_t length = PngBigEndian32(_bytes.data() + _next);
    if (length > kLargestChunkLength) return Step::Refused;
    const std::size_t end = _next + 12 + length;
    if (end > _cap) return Step::Refused;
    if (!Hold(end)) return Step::Ended;
    const std::uint8_t* typeAndData = _bytes.data() + _next + 4;
    if (libdeflate_crc32(0, typeAndData, 4 + std::size_t{length}) != PngBigEndian32(typeAndData + 4 + length))
        return Step::Refused;
    chunk.type = PngBigEndian32(typeAndData);
    chunk.length = length;
    chunk.dataOffset = _next + 8;
    _next = end;
    return Step::Chunk;
}

}  // namespace pngbleed
