/*
 * Deflates one segment onto the end of out with a pooled compressor of its level, ending the
 * deflate stream only at the last segment.
 */
#include "image/codecs/png/png_segment_back_ends.h"

namespace pngbleed {

bool DeflateSegmentWithLibdeflate(const SegmentToDeflate& segment, CompressorPool& compressors,
                                  std::vector<std::uint8_t>& out) {
    const CompressorPool::Lease compressor = compressors.Borrow(segment.level);
    const std::size_t start = out.size();
    if (segment.last)
        compressor->Compress(segment.data, segment.size, out);
    else
        compressor->CompressUnfinished(segment.data, segment.size, out);
    // An unchanged length means libdeflate produced nothing.
    return out.size() != start;
}

}  // namespace pngbleed
