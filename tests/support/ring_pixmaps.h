#pragma once

#include "image/pixmap.h"

namespace pngbleed::testing {

// A new pixmap of source bled over rings rings (kAllRings: every reachable
// transparent pixel) at threshold 0, as the command line's --rings bleeds an
// 8-bit image; source is left as it is.
PixmapRef BleedPixmapRings(const TPixmap& source, int rings);

}  // namespace pngbleed::testing
