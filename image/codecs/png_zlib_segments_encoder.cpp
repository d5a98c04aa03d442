#include <algorithm>

#include "image/codecs/png_idat_encoder.h"
#include "image/codecs/png_segment_deflate.h"

namespace pngbleed {

namespace {

// libpng's encode done the way parallel gzip compressors work: the rows are
// filtered as libpng filters them, cut into segments of about
// tuning.segmentBytes filtered bytes, and each segment is deflated by
// itself, primed with the 32 KiB before it. Each segment but the last ends
// in a sync flush, so the pieces join into one zlib stream, one IDAT chunk
// each. The cuts depend only on the image, so the file is the same for
// every number of jobs; it decodes to the pixels libpng's own encode stores.
class ZlibSegmentsEncoder final : public PngIdatEncoder {
public:
    PngEncodeStatus Encode(const PngRows& rows, const PngSaveOptions& options,
                           PngIdatTarget& target) const override {
        const SegmentPlan plan = PlanSegments(rows, std::clamp(options.level, 0, 9), options.tuning.segmentBytes);
        const SegmentWork work = [&](std::size_t index, DeflatedSegment& out) {
            return DeflateSegment(plan, FilterSegment(plan, rows, index), index, out);
        };
        return WriteSegmentsAsIdat(plan.segmentCount, options.jobs, work, target);
    }
};

}  // namespace

const PngIdatEncoder& ZlibSegmentsIdatEncoder() {
    static const ZlibSegmentsEncoder encoder;
    return encoder;
}

}  // namespace pngbleed
