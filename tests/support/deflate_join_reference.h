#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pngbleed {

// The reference for libdeflate's unfinished segments: a whole raw deflate
// stream (RFC 1951) made into one that another can follow, the final bit of
// its last block cleared and an empty stored block appended, which brings
// the next stream to a byte boundary (as zlib's sync flush ends). The block
// boundaries are found with one pass of zlib's inflate. false when the
// bytes from start on are not one whole deflate stream.
bool MakeDeflateJoinable(std::vector<std::uint8_t>& stream, std::size_t start);

}  // namespace pngbleed
