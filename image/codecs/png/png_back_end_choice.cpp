#include "image/codecs/png/png_back_end_choice.h"

#include "image/codecs/png/png_idat_encoder.h"
#include "image/codecs/png/png_segment_pipeline.h"

namespace pngbleed {

namespace {

// libdeflate's level for Fast (chosen on the bench sets: at level 6, with
// Sub or Up per row, no sprite file was above 1.05 times libpng's level-9
// size).
constexpr int kFastLevel = 6;

// The back ends in segments, one a mode: a constant table, read by every encode.
constexpr SegmentBackEnd kSegmentBackEnds[] = {
    // libpng's encode done the way parallel gzip compressors work: the rows
    // filtered as libpng filters them, each segment primed with the 32 KiB
    // before it, so that the file decodes to what libpng's own stores.
    {PngCompression::Default, kSaveOptionsLevel, PNG_ALL_FILTERS, 0, 1, true, kZlibHeaderSpeed,
     DeflateSegmentWithZlib},
    // For speed: libpng's per-row filter choice between Sub and Up only (a
    // third of the work of trying all five, and files as small on sprites),
    // then libdeflate at a middle level.
    {PngCompression::Fast, kFastLevel, PNG_FILTER_SUB | PNG_FILTER_UP, 0, 1, false, 0,
     DeflateSegmentWithLibdeflate},
    // For the smallest file: each band of rows tries every filter and keeps
    // the one that compresses smallest; then libdeflate's densest level, in
    // segments four times as large.
    {PngCompression::Smallest, 12, PNG_ALL_FILTERS, kSmallestTrialLevel, 4, false, 3,
     DeflateSegmentWithLibdeflate},
};

}  // namespace

const SegmentBackEnd* ChooseSegmentBackEnd(const PngRows& rows, const PngSaveOptions& options) {
    if (options.compression == PngCompression::Libpng) return nullptr;
    if (options.compression == PngCompression::Default && rows.FilteredBytes() < options.tuning.segmentedFrom)
        return nullptr;
    for (const SegmentBackEnd& backEnd : kSegmentBackEnds)
        if (backEnd.compression == options.compression) return &backEnd;
    return nullptr;
}

PngEncodeStatus EncodeIdat(const PngRows& rows, const PngSaveOptions& options, PngIdatTarget& target) {
    const SegmentBackEnd* backEnd = ChooseSegmentBackEnd(rows, options);
    return backEnd ? EncodeIdatInSegments(rows, options, *backEnd, target)
                   : EncodeIdatWithLibpng(rows, options, target);
}

}  // namespace pngbleed
