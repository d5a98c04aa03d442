#pragma once

#include "image/codecs/png_idat_encoder.h"
#include "image/codecs/png_row_filter.h"

namespace pngbleed {

// How a libdeflate back end filters and compresses each segment.
struct LibdeflateSettings {
    int level = 6;  // libdeflate's level, 1 to 12, of the stream written
    // Without trials, every row takes the filter libpng's heuristic picks
    // among these (and libpng's default filters for the image).
    PngFilterSet filters = PNG_ALL_FILTERS;
    // With them, each band of rows tries every filter and the heuristic,
    // compressed at trialLevel, and keeps the smallest.
    bool filterTrials = false;
    int trialLevel = 1;
    unsigned zlibSpeed = 2;  // the zlib header's FLEVEL
    // Segments of this many times tuning.segmentBytes: each starts without
    // the history before it, which costs the densest level most.
    std::size_t segmentScale = 1;
};

// The image data of rows deflated by libdeflate in segments of whole rows,
// about segmentScale × options.tuning.segmentBytes filtered bytes each, on up to
// options.jobs threads. libdeflate has no preset dictionary and always ends
// a stream: each segment is a stream of its own, joined to the next (its
// final bit cleared, an empty stored block after it), under one zlib header
// and the Adler-32 of the whole, one IDAT chunk a segment. The cuts depend
// only on the image, so the file is the same for every number of jobs.
PngEncodeStatus EncodeWithLibdeflate(const PngRows& rows, const PngSaveOptions& options, PngIdatTarget& target,
                                     const LibdeflateSettings& settings);

// Whether a file of rows would take fewer bytes than one of than, two
// layouts of the same pixels: each estimated as its rows filtered by
// libpng's heuristic and compressed at level, plus PLTE and tRNS. Throws
// std::bad_alloc when memory runs out.
bool CompressesSmaller(const PngRows& rows, const PngRows& than, int level);

}  // namespace pngbleed
