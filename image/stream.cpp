/*
 * Builds exact-count transfers and little-endian numbers on the virtual Read and Write, which may
 * move fewer bytes than asked. Each loop repeats until the count is met; the reading loops also
 * stop quietly at the end of the data.
 */
#include "image/stream.h"

#include <cstring>

namespace pngbleed {

std::int32_t TStream::ReadBytes(void* buffer, std::int32_t count) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::int32_t done = 0;
    while (done < count && !Eof()) {
        const std::int32_t got = Read(out + done, count - done);
        // Eof was false just before, so an empty read here is a failure and not the end.
        if (got <= 0) throw TStreamReadException();
        done += got;
    }
    return count;
}

std::int32_t TStream::SkipBytes(std::int32_t count) {
    std::uint8_t scratch[1024];
    std::int32_t done = 0;
    while (done < count && !Eof()) {
        // Skipping 2500 bytes reads 1024, 1024 and 452.
        const std::int32_t want = count - done < 1024 ? count - done : 1024;
        const std::int32_t got = Read(scratch, want);
        if (got <= 0) throw TStreamReadException();
        done += got;
    }
    return count;
}

std::uint8_t TStream::ReadByte() {
    std::uint8_t value = 0;
    ReadBytes(&value, 1);
    return value;
}

std::uint16_t TStream::ReadShort() {
    // Zeroed because ReadBytes leaves missing bytes untouched: a lone final byte 5 reads as 5.
    std::uint8_t bytes[2] = {0, 0};
    ReadBytes(bytes, 2);
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

std::int32_t TStream::ReadInt() {
    std::uint8_t bytes[4] = {0, 0, 0, 0};
    ReadBytes(bytes, 4);
    // The top byte is widened to unsigned first, since 128 or more shifted by 24 does not fit an
    // int.
    const std::uint32_t value = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    return static_cast<std::int32_t>(value);
}

std::int32_t TStream::WriteBytes(const void* buffer, std::int32_t count) {
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    std::int32_t done = 0;
    while (done < count) {
        const std::int32_t put = Write(in + done, count - done);
        if (put <= 0) throw TStreamWriteException(WriteFailureMessage());
        done += put;
    }
    return count;
}

}  // namespace pngbleed
