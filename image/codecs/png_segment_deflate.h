#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/codecs/png_row_filter.h"
#include "image/pixmap.h"

namespace pngbleed {

// The rows of a pixmap as the samples a PNG stores: grey, RGB or RGBA, 8 bits.
class PngSampleRows {
public:
    explicit PngSampleRows(const TPixmap& pixmap);

    int ColourType() const { return _colourType; }
    std::size_t BytesPerPixel() const { return _bytesPerPixel; }
    std::size_t RowBytes() const;
    // Row y's samples: in place when the pixmap holds them as they are,
    // otherwise converted into scratch (RowBytes() bytes).
    const std::uint8_t* Row(std::uint32_t y, std::uint8_t* scratch) const;

private:
    const TPixmap& _pixmap;
    int _colourType;
    std::size_t _bytesPerPixel;
    std::int32_t _convertTo;  // the format of the samples, when not the pixmap's own
};

// How the filtered image data is cut: whole rows per segment, about
// segmentBytes each. It depends on the image alone, so the stream is the
// same whichever threads deflate it.
struct SegmentPlan {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t bytesPerPixel = 0;
    std::size_t rowBytes = 0;  // unfiltered
    std::uint32_t rowsPerSegment = 1;
    std::size_t segmentCount = 0;
    PngFilterSet filters = 0;
    int level = 9;
};
SegmentPlan PlanSegments(std::uint32_t width, std::uint32_t height, std::size_t bytesPerPixel, int level,
                         std::size_t segmentBytes);

// A segment's filtered rows, after the filtered rows before it that fill
// deflate's window.
struct FilteredSegment {
    std::vector<std::uint8_t> bytes;
    std::size_t ownStart = 0;
};
FilteredSegment FilterSegment(const SegmentPlan& plan, const PngSampleRows& rows, std::size_t index);

// One piece of the image's zlib stream: the first starts with the zlib
// header; each but the last ends on a byte boundary after a sync flush, the
// last with the final block. adler is the Adler-32 of the segment's own
// filtered bytes; the joined stream's checksum is not included.
struct DeflatedSegment {
    std::vector<std::uint8_t> bytes;
    std::uint32_t adler = 1;
    std::size_t filteredBytes = 0;
};
// false when zlib cannot start (no memory).
bool DeflateSegment(const SegmentPlan& plan, const FilteredSegment& filtered, std::size_t index,
                    DeflatedSegment& out);

}  // namespace pngbleed
