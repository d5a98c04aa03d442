#pragma once

#include "bleed/colour_bleed.h"

namespace pngbleed {

// The one decision saving, replacing and checking share: the pixels to
// write for a loaded image, and whether they differ from it. An image
// without alpha reads as opaque everywhere, so it passes through untouched;
// any other goes through the ring bleed.
BledImage BleedOrPassThrough(PixmapRef&& loaded, int rings);

}  // namespace pngbleed
