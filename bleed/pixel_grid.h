#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "image/pixel_format.h"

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

}  // namespace pngbleed
