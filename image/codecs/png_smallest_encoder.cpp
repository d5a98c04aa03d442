#include "image/codecs/png_libdeflate_segments.h"

namespace pngbleed {

namespace {

// For the smallest file: each band of rows tries every filter, and keeps the
// one that compresses smallest; then libdeflate's densest level.
class SmallestEncoder final : public PngIdatEncoder {
public:
    PngEncodeStatus Encode(const PngRows& rows, const PngSaveOptions& options,
                           PngIdatTarget& target) const override {
        LibdeflateSettings settings;
        settings.level = 12;
        settings.filterTrials = true;
        settings.trialLevel = kSmallestTrialLevel;
        settings.zlibSpeed = 3;
        settings.segmentScale = 4;
        return EncodeWithLibdeflate(rows, options, target, settings);
    }
};

}  // namespace

const PngIdatEncoder& SmallestIdatEncoder() {
    static const SmallestEncoder encoder;
    return encoder;
}

}  // namespace pngbleed
