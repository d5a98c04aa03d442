/*
 * Reads and writes a byte vector through one shared position, which moves on by the bytes
 * transferred. Both return that count, and 0 when nothing was moved.
 */
#include "image/memory_stream.h"

#include <algorithm>
#include <cstring>

namespace pngbleed {

std::int32_t TMemoryStream::Read(void* buffer, std::int32_t count) {
    if (count <= 0 || _position >= Size()) return 0;
    // Subtracting from the size avoids the overflow that _position + count could give: at position
    // 8 of 10, a request for 5 takes 2.
    const std::int32_t take = std::min(count, Size() - _position);
    std::memcpy(buffer, _bytes.data() + _position, static_cast<std::size_t>(take));
    _position += take;
    return take;
}

std::int32_t TMemoryStream::Write(const void* buffer, std::int32_t count) {
    if (count <= 0) return 0;
    const std::size_t end = static_cast<std::size_t>(_position) + static_cast<std::size_t>(count);
    // A write that would pass the 32-bit size is refused whole, with nothing stored and the
    // position unmoved.
    if (end > static_cast<std::size_t>(INT32_MAX)) return 0;
    if (end > _bytes.size()) _bytes.resize(end);
    std::memcpy(_bytes.data() + _position, buffer, static_cast<std::size_t>(count));
    _position += count;
    return count;
}

std::int32_t TMemoryStream::Seek(std::int32_t offset) {
    // Out-of-range offsets land on the nearer end: with 10 bytes, 25 gives 10 and -3 gives 0. A
    // later Write therefore leaves no gap.
    _position = std::clamp(offset, 0, Size());
    return _position;
}

}  // namespace pngbleed
