#pragma once

#include <cstdint>

#include "bleed/bleed_cells.h"
#include "bleed/bleed_settings.h"

namespace pngbleed {

// The two bleed passes over any pixel layout of bleed_cells.h, in place. A
// pixel is hidden when its alpha is at most threshold, in the layout's own
// units. Each gives true when a pixel changed. Alpha and visible pixels
// never change; a hidden pixel that no colour reaches becomes black when its
// alpha is 0 and keeps its colour otherwise.

// One ring: every hidden pixel takes the floor average of its visible
// 4-neighbours. A large image is worked on in bands of rows on up to jobs
// threads, with the same result.
template <class Cells>
bool BleedEdgesOf(const Cells& cells, std::uint32_t threshold, int jobs = 1);

// rings rings (kAllRings: until no hidden pixel touches a coloured one), each
// from the colours of the ring before. On the calling thread.
template <class Cells>
bool BleedRingsOf(const Cells& cells, int rings, std::uint32_t threshold);

// The pass the settings ask for.
template <class Cells>
bool BleedCells(const Cells& cells, const BleedSettings& settings, int jobs = 1) {
    if (settings.rings == 1) return BleedEdgesOf(cells, settings.alphaThreshold, jobs);
    return BleedRingsOf(cells, settings.rings, settings.alphaThreshold);
}

extern template bool BleedEdgesOf<ArgbCells>(const ArgbCells&, std::uint32_t, int);
extern template bool BleedEdgesOf<Rgba8Cells>(const Rgba8Cells&, std::uint32_t, int);
extern template bool BleedEdgesOf<Rgba16Cells>(const Rgba16Cells&, std::uint32_t, int);
extern template bool BleedEdgesOf<GreyAlpha8Cells>(const GreyAlpha8Cells&, std::uint32_t, int);
extern template bool BleedEdgesOf<GreyAlpha16Cells>(const GreyAlpha16Cells&, std::uint32_t, int);
extern template bool BleedRingsOf<ArgbCells>(const ArgbCells&, int, std::uint32_t);
extern template bool BleedRingsOf<Rgba8Cells>(const Rgba8Cells&, int, std::uint32_t);
extern template bool BleedRingsOf<Rgba16Cells>(const Rgba16Cells&, int, std::uint32_t);
extern template bool BleedRingsOf<GreyAlpha8Cells>(const GreyAlpha8Cells&, int, std::uint32_t);
extern template bool BleedRingsOf<GreyAlpha16Cells>(const GreyAlpha16Cells&, int, std::uint32_t);

}  // namespace pngbleed
