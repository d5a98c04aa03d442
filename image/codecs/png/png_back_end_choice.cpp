#include "image/codecs/png/png_back_end_choice.h"

#include "image/codecs/png/png_idat_encoder.h"
#include "image/codecs/png/png_segment_pipeline.h"

namespace pngbleed {

namespace {

// libdeflate's level for Default (chosen on the bench sets: with libpng's
// filter choice, level 10 took 0.6 to 0.8 of the CPU time of libpng's level
// 9 and wrote 0.93 to 0.98 of its bytes; level 9 was faster but larger than
// libpng's on palettes and small images, level 11 as slow as libpng's).
constexpr int kDefaultLevel = 10;

// libdeflate's level for Fast (chosen on the bench sets: at level 6, with
// Sub or Up per row, no sprite file was above 1.05 times libpng's level-9
// size).
constexpr int kFastLevel = 6;

// The back ends in segments, one a mode: a constant table, read by every encode.
constexpr SegmentBackEnd kSegmentBackEnds[] = {
    // Smaller than libpng's encode in less time: the rows filtered as libpng
    // filters them, then libdeflate's first near-optimal level. Segments of
    // twice the base size: a 512 x 512 RGBA image, just above 1 MiB, is one
    // segment instead of 511 rows and one (0.9 % fewer instructions on the
    // `pal` set, no join), and a 4 MiB image still has two to share among
    // threads. Four times the base size saved 0.4 % of the bytes on the
    // largest sets in the same time.
    {PngCompression::Default, kDefaultLevel, PNG_ALL_FILTERS, 0, 2, 3},
    // For speed: libpng's per-row filter choice between Sub and Up only (a
    // third of the work of trying all five, and files as small on sprites),
    // then libdeflate at a middle level.
    {PngCompression::Fast, kFastLevel, PNG_FILTER_SUB | PNG_FILTER_UP, 0, 1, 0},
    // For the smallest file: each band of rows tries every filter and keeps
    // the one that compresses smallest; then libdeflate's densest level, in
    // segments four times as large.
    {PngCompression::Smallest, 12, PNG_ALL_FILTERS, kSmallestTrialLevel, 4, 3},
};

// Images of less filtered data than this are so small that a file's fixed
// costs dominate and the time hardly matters: Default and Fast take libpng's
// full filter choice and denser levels. On small flat-colour icons (the
// bench's `icons` set, 16 to 64 pixels square) the levels above wrote up to
// 1.12 (level 10) and 1.36 (Fast's) times libpng's level-9 size:
// libdeflate's near-optimal parse at level 10 does poorly on such
// repetitive data. Measured there against libpng's level 9 (time, total
// size, largest file): level 9 0.39, 1.015, 1.09; level 10 1.1, 0.998,
// 1.12; level 11 2.5, 0.957, 1.08; level 12 4.8, 0.935, 1.007. Default
// keeps its promise of smaller files with level 12 (4 ms an icon); Fast
// keeps within 1.10 with level 9. A 128 x 128 RGBA sprite is above it.
constexpr std::size_t kTinyImageBytes = std::size_t{32} << 10;

constexpr SegmentBackEnd kTinyImageBackEnds[] = {
    {PngCompression::Default, 12, PNG_ALL_FILTERS, 0, 1, 3},
    {PngCompression::Fast, 9, PNG_ALL_FILTERS, 0, 1, 3},
};

}  // namespace

const SegmentBackEnd* ChooseSegmentBackEnd(const PngRows& rows, const PngSaveOptions& options) {
    if (options.compression == PngCompression::Libpng) return nullptr;
    if (rows.FilteredBytes() < kTinyImageBytes)
        for (const SegmentBackEnd& backEnd : kTinyImageBackEnds)
            if (backEnd.compression == options.compression) return &backEnd;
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
