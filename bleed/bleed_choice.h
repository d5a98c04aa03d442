#pragma once

#include "bleed/bleed_settings.h"
#include "bleed/colour_bleed.h"

namespace pngbleed {

// The one decision saving, replacing and checking share: the pixels to
// write for a loaded image, and whether they differ from it. An image
// without alpha reads as opaque everywhere, so it passes through untouched;
// any other goes through the bleed the settings ask for (8-bit samples).
BledImage BleedOrPassThrough(PixmapRef&& loaded, const BleedSettings& settings);

}  // namespace pngbleed
