#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/codecs/png/png_idat_encoder.h"
#include "image/codecs/png/png_libdeflate_compressor.h"
#include "image/codecs/png/png_segment_back_ends.h"

namespace pngbleed {

// A segment's filtered rows.
struct FilteredSegment {
    std::vector<std::uint8_t> bytes;
};

// One piece of the image's zlib stream, made from one segment of rows: the
// first starts with the zlib header; each but the last ends on a byte
// boundary where the next joins it. The joined stream's checksum is not
// included.
struct DeflatedSegment {
    std::vector<std::uint8_t> bytes;
    std::uint32_t adler = 1;  // Adler-32 of the segment's own filtered bytes
    std::size_t filteredBytes = 0;
};

// The image data of rows in segments of whole rows, about
// backEnd.segmentScale × options.tuning.segmentBytes filtered bytes each.
// The cuts depend only on the image, so the stream is the same whichever
// threads make the segments. Filter and Deflate may run on several threads
// at once; they throw std::bad_alloc when memory runs out.
class SegmentPipeline {
public:
    SegmentPipeline(const PngRows& rows, const PngSaveOptions& options, const SegmentBackEnd& backEnd);

    std::size_t Count() const { return _count; }
    FilteredSegment Filter(std::size_t index);
    // false when the back end could not deflate it (no memory).
    bool Deflate(const FilteredSegment& filtered, std::size_t index, DeflatedSegment& out);

    // Every segment filtered and deflated on the calling thread and up to
    // jobs - 1 helpers, and written in order as they are ready, one IDAT
    // chunk each, the last followed by the Adler-32 of the whole.
    PngEncodeStatus Write(int jobs, PngIdatTarget& target);

private:
    void FilterByTrials(std::uint32_t first, std::uint32_t end, std::vector<std::uint8_t>& scratch,
                        std::uint8_t* out);

    const PngRows& _rows;
    const SegmentBackEnd& _backEnd;
    PngFilterSet _filters;
    std::uint32_t _rowsPerSegment;
    std::size_t _count;
    CompressorPool _compressors;
};

// The pipeline of rows under options through backEnd, written.
PngEncodeStatus EncodeIdatInSegments(const PngRows& rows, const PngSaveOptions& options,
                                     const SegmentBackEnd& backEnd, PngIdatTarget& target);

}  // namespace pngbleed
