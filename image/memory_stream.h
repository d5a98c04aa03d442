/*
 * Presents a byte vector as a TStream that starts at position 0 and grows when written past its
 * end.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "image/stream.h"

namespace pngbleed {

// A stream over bytes held in memory: fixtures, fuzzers and in-memory writes.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<std::uint8_t> bytes) : _bytes(std::move(bytes)) {}
    TMemoryStream(const std::uint8_t* data, std::size_t size) : _bytes(data, data + size) {}

    std::int32_t Read(void* buffer, std::int32_t count) override;
    std::int32_t Write(const void* buffer, std::int32_t count) override;
    std::int32_t Pos() override { return _position; }
    std::int32_t Size() override { return static_cast<std::int32_t>(_bytes.size()); }
    std::int32_t Seek(std::int32_t offset) override;
    // Write has already put the bytes in the vector, so nothing is pending; Close likewise leaves
    // them readable.
    std::int32_t Flush() override { return 0; }
    std::int32_t Close() override { return 0; }

    // The reference shows later writes too, but a data pointer taken from it can dangle once Write
    // grows the vector.
    const std::vector<std::uint8_t>& Bytes() const { return _bytes; }

private:
    std::vector<std::uint8_t> _bytes;
    std::int32_t _position = 0;
};

}  // namespace pngbleed
