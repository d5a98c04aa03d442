/*
 * Appends a zlib header, high byte first.
 */
#include "image/codecs/png/png_zlib_header.h"

#include <zlib.h>

namespace pngbleed {

void AppendZlibHeader(std::vector<std::uint8_t>& out, unsigned speed) {
    unsigned header = (Z_DEFLATED + ((15 - 8) << 4)) << 8 | (speed & 3) << 6;
    // Rounds up to a multiple of 31, the header's check: speed 2 gives 0x7880, then 0x789C.
    header += 31 - header % 31;
    out.push_back(static_cast<std::uint8_t>(header >> 8));
    out.push_back(static_cast<std::uint8_t>(header));
}

}  // namespace pngbleed
