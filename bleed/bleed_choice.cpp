#include "bleed/bleed_choice.h"

#include "bleed/ring_bleed.h"

namespace pngbleed {

namespace {

bool HasAlphaChannel(std::int32_t format) {
    return format != FORMAT_I8 && format != FORMAT_RGB888 && format != FORMAT_BGR888;
}

}  // namespace

BledImage BleedOrPassThrough(PixmapRef&& loaded, const BleedSettings& settings) {
    if (!HasAlphaChannel(loaded->format)) return {std::move(loaded), false};
    return BleedPixmapIfChanged(std::move(loaded), BleedPass(settings));
}

}  // namespace pngbleed
