/*
 * Picks the pixel layout from a raster's channel count and bit depth, then runs the shared bleed
 * passes straight over its samples.
 */
#include "bleed/raster_bleed.h"

#include "bleed/bleed_passes.h"

namespace pngbleed {

namespace {

template <class Cells>
bool BleedRows(typename Cells::Unit* first, SampleRaster& raster, const BleedSettings& settings, int jobs) {
    const auto width = static_cast<std::int32_t>(raster.Width());
    const auto height = static_cast<std::int32_t>(raster.Height());
    // Counted in samples, not bytes, with rows packed end to end: 10 pixels of 4 samples give 40
    // at either depth.
    const std::size_t stride = static_cast<std::size_t>(raster.Width()) * Cells::kStep;
    return BleedCells(Cells{first, stride, width, height}, settings, jobs);
}

}  // namespace

bool BleedRaster(SampleRaster& raster, const BleedSettings& settings, int jobs) {
    // An empty raster returns here, before its first row is asked for.
    if (raster.Width() == 0 || raster.Height() == 0) return false;
    const bool wide = raster.BitDepth() == 16;
    switch (raster.Channels()) {
    case 2:
        return wide ? BleedRows<GreyAlpha16Cells>(raster.Samples16(), raster, settings, jobs)
                    : BleedRows<GreyAlpha8Cells>(raster.Row(0), raster, settings, jobs);
    case 4:
        return wide ? BleedRows<Rgba16Cells>(raster.Samples16(), raster, settings, jobs)
                    : BleedRows<Rgba8Cells>(raster.Row(0), raster, settings, jobs);
    default: return false;
    }
}

}  // namespace pngbleed
