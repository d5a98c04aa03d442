#include "bleed/bleed_choice.h"

#include "bleed/bleed_passes.h"
#include "bleed/raster_bleed.h"
#include "bleed/ring_bleed.h"
#include "image/load_result.h"

namespace pngbleed {

namespace {

bool HasAlphaChannel(std::int32_t format) {
    return format != FORMAT_I8 && format != FORMAT_RGB888 && format != FORMAT_BGR888;
}

// An RGBA pixmap that nothing else holds and that owns its pixels is bled
// where it lies: it holds every colour the bleed writes, so whether it
// changed is known from the stores, and no grid, no conversions and no
// second image are needed.
bool BleedsInPlace(const PixmapRef& pixmap) {
    return pixmap.use_count() == 1 && pixmap->format == FORMAT_RGBA8888 && !pixmap->_source &&
           pixmap->capacity >= 0 && pixmap->width > 0 && pixmap->height > 0;
}

}  // namespace

BledImage BleedOrPassThrough(PixmapRef&& loaded, const BleedSettings& settings, int jobs) {
    if (!HasAlphaChannel(loaded->format)) return {std::move(loaded), false, nullptr};
    if (BleedsInPlace(loaded)) {
        const Rgba8Cells cells{loaded->pixels, static_cast<std::size_t>(loaded->pitch), loaded->width, loaded->height};
        const bool changed = BleedCells(cells, settings, jobs);
        return {std::move(loaded), changed, nullptr};
    }
    return BleedPixmapIfChanged(std::move(loaded), BleedPass(settings, jobs), jobs);
}

BledImage BleedOrPassThrough(LoadResult& loaded, const BleedSettings& settings, int jobs) {
    if (!loaded.samples) return BleedOrPassThrough(std::move(loaded.pixmap), settings, jobs);
    BledImage bled;
    bled.samples = std::move(loaded.samples);
    const int depth = bled.samples->BitDepth();
    bled.changed =
        BleedRaster(*bled.samples, {settings.rings, ThresholdAtDepth(settings.alphaThreshold, depth)}, jobs);
    return bled;
}

}  // namespace pngbleed
