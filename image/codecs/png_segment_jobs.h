#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "image/codecs/png_idat_encoder.h"

namespace pngbleed {

// One piece of an image's compressed data, made from one segment of rows.
struct DeflatedSegment {
    std::vector<std::uint8_t> bytes;
    std::uint32_t adler = 1;  // Adler-32 of the segment's own filtered bytes
    std::size_t filteredBytes = 0;
};

// Makes segment index; false when it could not (no memory).
using SegmentWork = std::function<bool(std::size_t index, DeflatedSegment& out)>;
// Takes segment index, in order, on the calling thread; false when it could
// not write it.
using SegmentTaker = std::function<bool(std::size_t index, DeflatedSegment& segment)>;

// Runs work for the count segments on the calling thread and up to jobs - 1
// helper threads, and hands each to take in index order as soon as it is
// ready, so that finished pieces leave memory early. Helpers are borrowed
// from the count the process shares (image/helper_threads.h). Refused when
// take failed, OutOfMemory when work did.
PngEncodeStatus RunSegments(std::size_t count, int jobs, const SegmentWork& work, const SegmentTaker& take);

// RunSegments for segments that are pieces of one zlib stream: each is
// written as an IDAT chunk, the last followed by the Adler-32 of the whole,
// combined from the segments' own.
PngEncodeStatus WriteSegmentsAsIdat(std::size_t count, int jobs, const SegmentWork& work, PngIdatTarget& target);

}  // namespace pngbleed
