#include "bleed/bleed_choice.h"

#include "bleed/raster_bleed.h"
#include "bleed/ring_bleed.h"

namespace pngbleed {

namespace {

bool HasAlphaChannel(std::int32_t format) {
    return format != FORMAT_I8 && format != FORMAT_RGB888 && format != FORMAT_BGR888;
}

}  // namespace

BledImage BleedOrPassThrough(PixmapRef&& loaded, const BleedSettings& settings) {
    if (!HasAlphaChannel(loaded->format)) return {std::move(loaded), false, nullptr};
    return BleedPixmapIfChanged(std::move(loaded), BleedPass(settings));
}

BledImage BleedOrPassThrough(LoadResult& loaded, const BleedSettings& settings) {
    if (!loaded.samples) return BleedOrPassThrough(std::move(loaded.pixmap), settings);
    BledImage bled;
    bled.samples = std::move(loaded.samples);
    const int depth = bled.samples->BitDepth();
    bled.changed = BleedRaster(*bled.samples, {settings.rings, ThresholdAtDepth(settings.alphaThreshold, depth)});
    return bled;
}

}  // namespace pngbleed
