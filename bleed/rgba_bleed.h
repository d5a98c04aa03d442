#pragma once

#include <cstddef>
#include <cstdint>

#include "bleed/bleed_settings.h"

namespace pngbleed {

// The bleed on pixels the caller holds, in place: width × height pixels of
// R, G, B, A samples in memory order (16-bit samples in the machine's own
// byte order), rows stride bytes apart. Only the rows' pixels are read and
// written; the bytes between rows stay as they are. True when a pixel
// changed. The caller keeps the sizes in range: stride at least the bytes of
// a row (even for 16 bits), and pixels at least as large as the rows.
// Throws std::bad_alloc when the ring bookkeeping finds no memory.
bool BleedRgba8(std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::size_t stride,
                const BleedSettings& settings);
bool BleedRgba16(std::uint16_t* pixels, std::int32_t width, std::int32_t height, std::size_t stride,
                 const BleedSettings& settings);

}  // namespace pngbleed
