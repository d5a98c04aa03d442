#pragma once

#include <memory>

#include "image/codecs/png/png_colour_chunks.h"
#include "image/codecs/png/png_rows.h"
#include "image/pixmap.h"
#include "image/sample_raster.h"

namespace pngbleed {

// The smallest layout that holds the pixmap's pixels exactly, as PNG
// optimisers choose it, and its rows: grey at the lowest bit depth when the
// image is opaque and R = G = B everywhere; otherwise a palette (with tRNS
// for its translucent entries) at the lowest bit depth when it has at most
// 256 colours; otherwise grey with alpha, RGB without alpha, or RGBA. An ICC
// profile for RGB data in colour keeps the image in colour, so the profile
// still fits it. The pixmap's format must be known and its sides at least 0;
// it must outlive the rows.
std::unique_ptr<PngRows> ReducedPngRows(const TPixmap& pixmap, const PngColourChunks* colour);

// The same for a raster, never losing a bit: when 8 bits hold every sample
// exactly (grey below 8 bits, 8-bit samples, or 16-bit samples whose two
// bytes are equal, as an 8-bit sample widened to 16 bits has them), the
// layouts above at 8 bits or fewer; otherwise 16 bits still, without the
// alpha channel when every pixel is opaque and as grey when R = G = B
// everywhere; otherwise the raster's own rows (PngRowsOfRaster). The raster
// must outlive the rows.
std::unique_ptr<PngRows> ReducedPngRows(const SampleRaster& raster, const PngColourChunks* colour);

}  // namespace pngbleed
