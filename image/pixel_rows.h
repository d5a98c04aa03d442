#pragma once

#include <cstdint>

#include "image/pixmap.h"

namespace pngbleed {

// A whole row at a time, the same values ReadPixel and WritePixel give and
// store for each pixel of row y, without a call per pixel.
void ReadPixelRow(const TPixmap& pixmap, std::int32_t y, ArgbPixel* out);
void WritePixelRow(TPixmap& pixmap, std::int32_t y, const ArgbPixel* in);

}  // namespace pngbleed
