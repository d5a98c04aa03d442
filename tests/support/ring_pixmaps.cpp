/*
 * Makes a pass from the ring count and threshold 0 and applies it to source.
 */
#include "tests/support/ring_pixmaps.h"

#include "bleed/colour_bleed.h"
#include "bleed/ring_bleed.h"

namespace pngbleed::testing {

PixmapRef BleedPixmapRings(const TPixmap& source, int rings) {
    return BleedPixmapWith(source, BleedPass(BleedSettings{rings, 0}));
}

}  // namespace pngbleed::testing
