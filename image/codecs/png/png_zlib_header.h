#pragma once

#include <cstdint>
#include <vector>

namespace pngbleed {

// The two bytes of a zlib stream's header (RFC 1950) for a 32 KiB window;
// speed is the FLEVEL field, 0 (fastest) to 3 (densest), which decoders ignore.
void AppendZlibHeader(std::vector<std::uint8_t>& out, unsigned speed);

}  // namespace pngbleed
