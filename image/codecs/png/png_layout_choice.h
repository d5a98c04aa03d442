#pragma once

#include "image/codecs/png/png_rows.h"

namespace pngbleed {

// Whether a file of rows would take fewer bytes than one of than, two
// layouts of the same pixels (the smallest mode's reduction against the
// image as it is): each estimated as its rows filtered by libpng's
// heuristic and compressed by libdeflate at level, plus PLTE and tRNS.
// Throws std::bad_alloc when memory runs out.
bool CompressesSmaller(const PngRows& rows, const PngRows& than, int level);

}  // namespace pngbleed
