#pragma once

#include <vector>

#include "bleed/colour_bleed.h"
#include "bleed/grid_bleed.h"

namespace pngbleed::testing {

// Cells as rows, top row first.
using GridImage = std::vector<std::vector<ArgbPixel>>;

// Runs a grid pass over a copy of image.
GridImage RunGridPass(const GridImage& image, const GridPass& pass);

// The bleed rule read plainly: each ring is a full pass over an untouched
// copy of the state before it, and every cell no ring reached ends as
// transparent black. rings = 1 is the one-ring bleed.
GridImage ReferenceRings(GridImage image, int rings);

}  // namespace pngbleed::testing
