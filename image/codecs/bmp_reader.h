#pragma once

#include "image/pixmap_loader.h"

namespace pngbleed {

// Uncompressed Windows and OS/2 bitmaps of 1, 4, 8, 24 or 32 bits (32 bits
// also with bit fields, or alpha bit fields, whose masks are whole bytes). Palette and 24-bit images
// give FORMAT_BGR888, 32-bit ones FORMAT_BGRA8888. Reads strictly forward.
class TPixmapLoaderBMP : public TPixmapLoader {
public:
    PixmapRef LoadPixmap(TStream& stream) override;
    void LoadPixels(TStream& stream, const LoadOptions& options, LoadResult& result) override;
};

}  // namespace pngbleed
