#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/codecs/png/png_libdeflate_compressor.h"
#include "image/codecs/png/png_row_filter.h"
#include "image/codecs/png/png_save_options.h"

namespace pngbleed {

// One segment of an image's filtered rows, as a back end deflates it.
struct SegmentToDeflate {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    bool last = false;  // the stream ends with it
    int level = 9;
};

// A back end that deflates an image's rows in segments on several threads;
// the segment pipeline does the rest.
struct SegmentBackEnd {
    PngCompression compression;  // the mode it serves
    int level;                   // libdeflate's, of the stream written
    // The filters every row chooses among with libpng's heuristic, less those
    // libpng leaves out for the image (none alone when nothing is left).
    PngFilterSet filters;
    // Above 0: each band of rows tries every filter and the heuristic,
    // compressed at this level, and keeps the smallest.
    int trialLevel;
    // Segments of this many times tuning.segmentBytes: each starts without
    // the history before it, which costs the densest level most.
    std::size_t segmentScale;
    int headerSpeed;  // the zlib header's FLEVEL, 0 to 3
};

// Appends the segment's raw deflate stream (RFC 1951) to out: unless it is
// the last, ending on a byte boundary with no final block, so that the next
// segment's stream joins it into one. libdeflate has no preset dictionary:
// each segment is a stream of its own, every one but the last left
// unfinished (png_libdeflate_compressor.h). false when it could not (no
// memory).
bool DeflateSegmentWithLibdeflate(const SegmentToDeflate& segment, CompressorPool& compressors,
                                  std::vector<std::uint8_t>& out);

}  // namespace pngbleed
