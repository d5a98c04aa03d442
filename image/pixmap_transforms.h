#pragma once

#include <cstdint>

#include "image/pixmap.h"

namespace pngbleed {

// Whole-image operations; each returns a new pixmap with owned storage and
// rows aligned to 4 bytes, and leaves its input unchanged.

// Columns in reverse order.
PixmapRef MirrorHorizontal(TPixmap& pixmap);
// Rows in reverse order.
PixmapRef MirrorVertical(TPixmap& pixmap);
// FORMAT_RGBA8888: pixels whose R, G, B equal the key become transparent with
// the average colour of their non-key 8-neighbours (0, 0, 0, 0 when there are
// none); every other pixel becomes opaque.
PixmapRef ApplyColourKey(const TPixmap& pixmap, std::int32_t red, std::int32_t green, std::int32_t blue);
// Bilinear resampling to width × height, in the pixmap's own format.
PixmapRef ScaleBilinear(const TPixmap& pixmap, std::int32_t width, std::int32_t height);

}  // namespace pngbleed
