#pragma once

#include <cstdint>

#include "bleed/pixel_grid.h"
#include "image/pixmap.h"

namespace pngbleed {

// Every cell whose alpha is 0 takes the unweighted average colour (rounded
// down) of its visible 4-neighbours, or 0 when it has none; alpha and
// visible cells never change. In place.
void BleedTransparentEdges(PixelGrid& grid, std::int32_t w, std::int32_t h);

// A new pixmap of the source's size and format, rows aligned to 4 bytes,
// holding the bled pixels. The source is left unchanged.
PixmapRef BleedPixmap(const TPixmap& source);

}  // namespace pngbleed
