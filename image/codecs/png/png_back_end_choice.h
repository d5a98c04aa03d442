#pragma once

#include "image/codecs/png/png_rows.h"
#include "image/codecs/png/png_save_options.h"
#include "image/codecs/png/png_segment_back_ends.h"

namespace pngbleed {

// The level at which the smallest mode compares its filter candidates, and
// two layouts of an image (png_reduction.h).
inline constexpr int kSmallestTrialLevel = 4;

// The back end in segments that encodes rows under options, or none where
// libpng's own encode does: every image in Libpng mode.
const SegmentBackEnd* ChooseSegmentBackEnd(const PngRows& rows, const PngSaveOptions& options);

}  // namespace pngbleed
