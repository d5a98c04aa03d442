/*
 * Stores a grid row in a one-row scratch pixmap that the next call overwrites, so threads cannot
 * share a comparer.
 */
#include "bleed/row_comparer.h"

#include <cstring>

#include "image/pixel_rows.h"

namespace pngbleed {

RowComparer::RowComparer(const TPixmap& source)
    : _source(source), _scratch(Create(Width(source), 1, Format(source), 4)),
      _rowBytes(static_cast<std::size_t>(Width(source)) * static_cast<std::size_t>(FormatByteSize[Format(source)])) {}

bool RowComparer::SameRow(std::int32_t y, const ArgbPixel* cells) {
    WritePixelRow(*_scratch, 0, cells);
    // Row padding is left out: 5 three-byte pixels compare 15 bytes.
    return std::memcmp(_scratch->PixelPtr(0, 0), _source.PixelPtr(0, y), _rowBytes) == 0;
}

}  // namespace pngbleed
