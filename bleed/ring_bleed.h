#pragma once

#include <cstdint>

#include "bleed/colour_bleed.h"

namespace pngbleed {

// The ring count that grows colour until no transparent pixel touches a coloured one.
inline constexpr int kAllRings = -1;

// Colour bleed over several rings. Ring 1 is BleedTransparentEdges. Each
// further ring gives every still-transparent cell that touches a coloured
// cell (visible, or coloured by an earlier ring) the floor average of those
// neighbours' colours as they were before the ring. Cells beyond the last
// ring become transparent black; alpha never changes. rings = kAllRings
// goes on until no transparent cell touches a coloured one. The cost is
// proportional to the cell count whatever the number of rings: each ring
// works only on its own frontier of cells.
void BleedRings(PixelGrid& grid, std::int32_t w, std::int32_t h, int rings);

// The grid pass for a ring count: BleedTransparentEdges itself for one ring.
GridPass RingPass(int rings);

PixmapRef BleedPixmapRings(const TPixmap& source, int rings);

}  // namespace pngbleed
