#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pngbleed {

// Joins whole raw deflate streams (RFC 1951), each made by itself, into one:
// every stream but the last has the final bit of its last block cleared and
// ends with an empty stored block, which brings the next stream to a byte
// boundary. The block boundaries are found with one pass of zlib's inflate.
// false when the bytes are not one whole deflate stream.
bool MakeDeflateJoinable(std::vector<std::uint8_t>& stream, std::size_t start);

// The two bytes of a zlib stream's header (RFC 1950) for a 32 KiB window;
// speed is the FLEVEL field, 0 (fastest) to 3 (densest), which decoders ignore.
void AppendZlibHeader(std::vector<std::uint8_t>& out, unsigned speed);

}  // namespace pngbleed
