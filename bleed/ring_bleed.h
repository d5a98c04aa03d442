#pragma once

#include <cstdint>

#include "bleed/bleed_settings.h"
#include "bleed/colour_bleed.h"
#include "bleed/grid_bleed.h"

namespace pngbleed {

// Colour bleed over several rings. Ring 1 is BleedTransparentEdges. Each
// further ring gives every still-transparent cell that touches a coloured
// cell (visible, or coloured by an earlier ring) the floor average of those
// neighbours' colours as they were before the ring. Cells beyond the last
// ring become transparent black; alpha never changes. rings = kAllRings
// goes on until no transparent cell touches a coloured one. The cost is
// proportional to the cell count whatever the number of rings: each ring
// works only on its own frontier of cells.
void BleedRings(PixelGrid& grid, std::int32_t w, std::int32_t h, int rings);

// The bleed the settings ask for on a grid, in place: hidden cells (alpha
// at most the threshold) take colour ring by ring as above; one no ring
// reaches becomes black when its alpha is 0 and keeps its colour otherwise.
// True when a cell changed. With threshold 0 it is BleedRings. One ring runs
// in bands on up to jobs threads; more rings run on the calling thread.
bool BleedGrid(PixelGrid& grid, std::int32_t w, std::int32_t h, const BleedSettings& settings, int jobs = 1);

// The grid pass for settings: BleedTransparentEdges itself for one ring at
// threshold 0 and one job.
GridPass BleedPass(const BleedSettings& settings, int jobs = 1);

}  // namespace pngbleed
