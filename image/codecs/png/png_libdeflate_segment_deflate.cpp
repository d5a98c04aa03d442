#include "image/codecs/png/png_deflate_join.h"
#include "image/codecs/png/png_segment_back_ends.h"

namespace pngbleed {

bool DeflateSegmentWithLibdeflate(const SegmentToDeflate& segment, CompressorPool& compressors,
                                  std::vector<std::uint8_t>& out) {
    const CompressorPool::Lease compressor = compressors.Borrow(segment.level);
    const std::size_t start = out.size();
    compressor->Compress(segment.data, segment.size, out);
    if (out.size() == start) return false;
    return segment.last || MakeDeflateJoinable(out, start);
}

}  // namespace pngbleed
