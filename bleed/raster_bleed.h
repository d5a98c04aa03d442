#pragma once

#include "bleed/bleed_settings.h"
#include "image/sample_raster.h"

namespace pngbleed {

// The bleed of an image held at its file's sample depth, in place, with the
// threshold in the raster's own units. Grey with alpha bleeds as grey: a
// hidden pixel takes the floor average of its neighbours' grey. True when a
// pixel changed; an image without alpha is left as it is. One ring runs in
// bands of rows on up to jobs threads, with the same result.
bool BleedRaster(SampleRaster& raster, const BleedSettings& settings, int jobs = 1);

}  // namespace pngbleed
