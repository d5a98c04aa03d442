#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/codecs/png/png_layout.h"
#include "image/codecs/png/png_rows.h"

namespace pngbleed {

// Row filtering as libpng does it when it writes an image with its default
// settings, so a stream deflated outside libpng holds the bytes libpng would
// have deflated.

// Bit set of filters, with libpng's PNG_FILTER_* values.
using PngFilterSet = unsigned;

// The filters libpng tries on an image of this size and layout: none alone
// for a palette or samples below 8 bits; otherwise all five, less those that
// look at a row above (one row) or a pixel to the left (one column), and
// none alone when nothing is left.
PngFilterSet DefaultPngFilters(std::uint32_t width, std::uint32_t height, const PngLayout& layout);

// Writes the filter type byte and the filtered bytes of row (rowBytes bytes,
// bytesPerPixel apart) to out, rowBytes + 1 bytes. above is the unfiltered
// row above, or rowBytes zeros for the top row. Among filters, the one whose bytes, read
// as signed, have the smallest sum of absolute values wins; the earlier one
// in the order none, sub, up, average, Paeth on a tie.
void FilterPngRow(const std::uint8_t* row, const std::uint8_t* above, std::size_t rowBytes, std::size_t bytesPerPixel,
                  PngFilterSet filters, std::uint8_t* out);

// Rows first to end - 1 of rows filtered into out, RowBytes() + 1 bytes each,
// each row by FilterPngRow among filters. scratch is the room the rows are
// converted in, kept between calls.
void FilterPngRows(const PngRows& rows, std::uint32_t first, std::uint32_t end, PngFilterSet filters,
                   std::vector<std::uint8_t>& scratch, std::uint8_t* out);

}  // namespace pngbleed
