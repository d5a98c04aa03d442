#pragma once

#include <cstdint>
#include <functional>

#include "bleed/pixel_grid.h"
#include "image/pixmap.h"
#include "image/sample_raster.h"

namespace pngbleed {

// The bleed's passes over the tool's ArgbPixel grid: an image copied into a
// grid, a pass run over it, and the grid copied out again.

// A pass over a grid of w by h cells, in place.
using GridPass = std::function<void(PixelGrid& grid, std::int32_t w, std::int32_t h)>;

// A new pixmap of the source's size and format, rows aligned to 4 bytes,
// holding the source's pixels after pass ran over them in a grid. The
// source is left unchanged.
PixmapRef BleedPixmapWith(const TPixmap& source, const GridPass& pass);

// The same for a pixmap the caller gives up: it is released as soon as its
// pixels are in the grid, before the output exists, so at most two images
// are held at once.
PixmapRef BleedPixmapWith(PixmapRef&& source, const GridPass& pass);

// The pixels to write for a pixmap the caller gives up, and whether the
// pass changed any of them. An image the pass leaves as it was comes back
// itself, with no second image made; otherwise it is released before the
// output is made, so at most two images are held at once. The copies into
// and out of the grid run in bands of rows on up to jobs threads; the pass
// shares its own work.
struct BledImage {
    PixmapRef image;
    bool changed = false;
    SampleRasterRef samples;  // instead of image, for an image held at its file's depth
};
BledImage BleedPixmapIfChanged(PixmapRef&& source, const GridPass& pass, int jobs = 1);

}  // namespace pngbleed
