#pragma once

#include <cstddef>
#include <cstdint>

#include "image/pixel_format.h"
#include "image/pixmap.h"

namespace pngbleed {

// Whether grid rows, stored in the source's format, give back the bytes of
// the source's rows: the comparison is made in the image's own format, where a
// colour the format cannot hold leaves no trace.
class RowComparer {
public:
    explicit RowComparer(const TPixmap& source);

    // True when cells, stored in the format, are the bytes of row y.
    bool SameRow(std::int32_t y, const ArgbPixel* cells);

private:
    const TPixmap& _source;
    PixmapRef _scratch;
    std::size_t _rowBytes;
};

}  // namespace pngbleed
