#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "image/pixmap.h"
#include "image/sample_raster.h"

namespace pngbleed {

// w columns by h rows of ArgbPixel cells; cell (x, y) holds ReadPixel(x, y)
// of the image, x from the left and y from the top.
class PixelGrid {
public:
    // The cells are left uninitialised: every one is filled from the image
    // before it is read.
    PixelGrid(std::int32_t w, std::int32_t h)
        : _width(w), _cells(new ArgbPixel[static_cast<std::size_t>(w) * static_cast<std::size_t>(h)]) {}

    ArgbPixel& At(std::int32_t x, std::int32_t y) { return _cells[Index(x, y)]; }
    ArgbPixel At(std::int32_t x, std::int32_t y) const { return _cells[Index(x, y)]; }
    ArgbPixel* Row(std::int32_t y) { return _cells.get() + Index(0, y); }

private:
    // Rows lie one after another, so whole rows move in and out of a pixmap
    // in one go.
    std::size_t Index(std::int32_t x, std::int32_t y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(_width) + static_cast<std::size_t>(x);
    }

    std::int32_t _width;
    std::unique_ptr<ArgbPixel[]> _cells;
};

// Every cell whose alpha is 0 takes the unweighted average colour (rounded
// down) of its visible 4-neighbours, or 0 when it has none; alpha and
// visible cells never change. In place.
void BleedTransparentEdges(PixelGrid& grid, std::int32_t w, std::int32_t h);

// A new pixmap of the source's size and format, rows aligned to 4 bytes,
// holding the bled pixels. The source is left unchanged.
PixmapRef BleedPixmap(const TPixmap& source);

// The same with another pass over the grid in place of BleedTransparentEdges.
using GridPass = std::function<void(PixelGrid& grid, std::int32_t w, std::int32_t h)>;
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
