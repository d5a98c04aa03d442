#pragma once

#include <png.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/codecs/png/png_colour_chunks.h"

namespace pngbleed {

// The colour chunks libpng took from a file it has read, as plain values;
// only the chunk types in seen (PngCallState::chunksSeen) count. warnings holds
// libpng's warnings of the read: an ICC profile above kLargestIccProfile, or
// one libpng turned away, is dropped with a warning there. None when there
// are no chunks.
std::shared_ptr<const PngColourChunks> TakePngColourChunks(png_structp png, png_infop info, std::uint32_t seen,
                                                           std::vector<std::string>& warnings);

// Hands the chunks to libpng for an image of colourType; libpng writes them
// before the image data, in its own order. A profile whose colour space does
// not fit the colour type (a grey profile on an RGB image) is left out. May
// raise a libpng error: call inside a setjmp island.
void SetPngColourChunks(png_structp png, png_infop info, const PngColourChunks& colour, int colourType);

}  // namespace pngbleed
