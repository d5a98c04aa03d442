#include "image/codecs/png_libdeflate_segments.h"

namespace pngbleed {

namespace {

// For speed: libpng's per-row filter choice between Sub and Up only (a
// third of the work of trying all five, and files as small on sprites),
// then libdeflate at a middle level, in segments on the jobs' threads.
class FastEncoder final : public PngIdatEncoder {
public:
    PngEncodeStatus Encode(const PngRows& rows, const PngSaveOptions& options,
                           PngIdatTarget& target) const override {
        LibdeflateSettings settings;
        settings.level = kFastLevel;
        settings.filters = PNG_FILTER_SUB | PNG_FILTER_UP;
        settings.zlibSpeed = 0;
        return EncodeWithLibdeflate(rows, options, target, settings);
    }
};

}  // namespace

const PngIdatEncoder& FastIdatEncoder() {
    static const FastEncoder encoder;
    return encoder;
}

}  // namespace pngbleed
