#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/codecs/png_row_filter.h"
#include "image/codecs/png_rows.h"
#include "image/codecs/png_segment_jobs.h"

namespace pngbleed {

// How the filtered image data is cut: whole rows per segment, about
// segmentBytes each. It depends on the image alone, so the stream is the
// same whichever threads deflate it.
struct SegmentPlan {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t filterUnit = 1;  // the filters' bytes per pixel
    std::size_t rowBytes = 0;  // unfiltered
    std::uint32_t rowsPerSegment = 1;
    std::size_t segmentCount = 0;
    PngFilterSet filters = 0;
    int level = 9;
};
SegmentPlan PlanSegments(const PngRows& rows, int level, std::size_t segmentBytes);

// A segment's filtered rows, after the filtered rows before it that fill
// deflate's window.
struct FilteredSegment {
    std::vector<std::uint8_t> bytes;
    std::size_t ownStart = 0;
};
FilteredSegment FilterSegment(const SegmentPlan& plan, const PngRows& rows, std::size_t index);

// One piece of the image's zlib stream: the first starts with the zlib
// header; each but the last ends on a byte boundary after a sync flush, the
// last with the final block. adler is the Adler-32 of the segment's own
// filtered bytes; the joined stream's checksum is not included.
// false when zlib cannot start (no memory).
bool DeflateSegment(const SegmentPlan& plan, const FilteredSegment& filtered, std::size_t index,
                    DeflatedSegment& out);

}  // namespace pngbleed
