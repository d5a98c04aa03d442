#pragma once

#include <cstdint>

#include "image/pixmap_loader.h"

namespace pngbleed {

// The 18-byte Targa file header, in file order.
struct TTgaHeader {
    std::uint8_t idlen = 0;
    std::uint8_t colourmaptype = 0;
    std::uint8_t imgtype = 0;
    std::uint8_t indexlo = 0;
    std::uint8_t indexhi = 0;
    std::uint8_t lenlo = 0;
    std::uint8_t lenhi = 0;
    std::uint8_t cosize = 0;
    std::uint16_t x0 = 0;
    std::uint16_t y0 = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t psize = 0;
    std::uint8_t attbits = 0;
};

// Uncompressed (type 2) and run-length (type 10) true-colour Targa images of
// 15, 16, 24 or 32 bits with sides of at least 1 pixel. 16- and 32-bit
// images give FORMAT_RGBA8888, 15- and 24-bit ones FORMAT_RGB888.
class TPixmapLoaderTGA : public TPixmapLoader {
public:
    PixmapRef LoadPixmap(TStream& stream) override;
    void LoadPixels(TStream& stream, const LoadOptions& options, LoadResult& result) override;
};

}  // namespace pngbleed
