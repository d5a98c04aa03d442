#pragma once

#include "bleed/bleed_settings.h"
#include "bleed/grid_bleed.h"
#include "image/pixmap.h"

namespace pngbleed {

struct LoadResult;  // image/load_result.h: what the caller loaded

// The one decision saving, replacing and checking share: the pixels to
// write for a loaded image, and whether they differ from it. An image
// without alpha reads as opaque everywhere, so it passes through untouched;
// any other goes through the bleed the settings ask for (8-bit samples), on
// up to jobs threads for a large image, with the same pixels for every
// count. The image that comes back may be the one given, bled in place.
BledImage BleedOrPassThrough(PixmapRef&& loaded, const BleedSettings& settings, int jobs = 1);

// The same for what a load gave, which it takes over: its pixmap as above,
// or its raster bled in place at its own depth, where the settings'
// threshold, given for 8-bit samples, is scaled to the raster's
// (ThresholdAtDepth).
BledImage BleedOrPassThrough(LoadResult& loaded, const BleedSettings& settings, int jobs = 1);

}  // namespace pngbleed
