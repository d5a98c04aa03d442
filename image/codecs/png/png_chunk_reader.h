#pragma once

#include <cstddef>
#include <cstdint>

#include "image/codecs/png/png_file_bytes.h"
#include "image/stream.h"

namespace pngbleed {

// A four-byte number as PNG stores it, most significant byte first.
constexpr std::uint32_t PngBigEndian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

constexpr std::uint32_t PngChunkType(const char (&name)[5]) {
    return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
           std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint8_t(name[3]);
}

// One chunk whose bytes the reader holds: its data starts at dataOffset in
// PngChunkReader::Bytes().
struct PngChunk {
    std::uint32_t type = 0;
    std::uint32_t length = 0;
    std::size_t dataOffset = 0;
};

// Reads a PNG's chunks, after its signature, one at a time from a stream,
// checking each CRC. It keeps every byte it took, so that a reader that
// turns the file down can hand libpng exactly the bytes already read and
// let it read on from the stream; it reads no byte past the chunk asked for.
class PngChunkReader {
public:
    // alreadyRead: bytes the caller took from the stream after the
    // signature. byteCap: the most bytes the reader holds; a chunk that
    // would pass it is not read.
    PngChunkReader(TStream& stream, PngFileBytes alreadyRead, std::size_t byteCap);

    enum class Step {
        Chunk,     // chunk is whole and its CRC right
        Ended,     // the data ends before the chunk does
        Refused,   // a length above 2^31 - 1, a wrong CRC, or the cap reached
    };
    Step Next(PngChunk& chunk);
    // Changes the cap, for a reader that knows the image's size once it has read its header.
    void SetByteCap(std::size_t byteCap);

    // Every byte read so far, from the first after the signature.
    const PngFileBytes& Bytes() const { return _bytes; }
    // The same, for a caller that rearranges them (and puts them back before TakeBytes).
    std::uint8_t* MutableBytes() { return _bytes.data(); }
    PngFileBytes TakeBytes() { return std::move(_bytes); }
    const std::uint8_t* Data(const PngChunk& chunk) const { return _bytes.data() + chunk.dataOffset; }

private:
    // Grows the storage to capacity bytes (std::bad_alloc when it cannot).
    void Reserve(std::size_t capacity);
    // Reads until Bytes() holds at least size bytes; false when the data ends first.
    bool Hold(std::size_t size);

    TStream& _stream;
    PngFileBytes _bytes;
    std::size_t _next = 0;  // offset of the next chunk
    std::size_t _cap;
};

}  // namespace pngbleed
