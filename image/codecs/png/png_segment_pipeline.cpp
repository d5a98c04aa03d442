/*
 * Cuts an image's rows into segments, filters and deflates each on its own, and joins the results
 * into one zlib stream. The constructor fixes the cuts; Write then runs Filter and Deflate for
 * each index and hands the pieces to the target in index order. Segments share only the rows, the
 * settings and the compressor pool. The running checksum and the status belong to the ordered
 * step, which is why each segment carries its own Adler-32 and length.
 */
#include "image/codecs/png/png_segment_pipeline.h"

#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "image/codecs/png/png_zlib_header.h"
#include "image/ordered_work.h"

namespace pngbleed {

namespace {

// Filtered bytes of trial bands: about this many, whole rows.
constexpr std::size_t kTrialBandBytes = std::size_t{64} << 10;

}  // namespace

SegmentPipeline::SegmentPipeline(const PngRows& rows, const PngSaveOptions& options, const SegmentBackEnd& backEnd)
    : _rows(rows), _backEnd(backEnd) {
    _filters = DefaultPngFilters(rows.Width(), rows.Height(), rows.Layout()) & backEnd.filters;
    if (_filters == 0) _filters = PNG_FILTER_NONE;
    const std::size_t segmentBytes = options.tuning.segmentBytes * backEnd.segmentScale;
    // With 1 MiB segments and rows of 4000 bytes, 1048576 / 4001 gives 262 rows, and a height of
    // 600 makes 3 segments of 262, 262 and 76 rows. A row longer than a segment still gets a
    // segment of its own, and the upper bound of at least 1 keeps the clamp valid for a height of
    // 0.
    const std::size_t perSegment =
        std::clamp<std::size_t>(segmentBytes / (rows.RowBytes() + 1), 1, std::max(rows.Height(), 1u));
    _rowsPerSegment = static_cast<std::uint32_t>(perSegment);
    _count = (rows.Height() + perSegment - 1) / perSegment;
}

FilteredSegment SegmentPipeline::Filter(std::size_t index) {
    const std::size_t filteredRow = _rows.RowBytes() + 1;
    const auto first = static_cast<std::uint32_t>(index * _rowsPerSegment);
    const std::uint32_t end = std::min(_rows.Height(), first + _rowsPerSegment);

    FilteredSegment segment;
    segment.bytes.resize((end - first) * filteredRow);
    // Local to the call, since several segments may be filtered at once.
    std::vector<std::uint8_t> scratch;
    std::uint8_t* own = segment.bytes.data();
    if (_backEnd.trialLevel > 0)
        FilterByTrials(first, end, scratch, own);
    else
        FilterPngRows(_rows, first, end, _filters, scratch, own);
    return segment;
}

// Rows first to end - 1 filtered band by band with the candidate that
// compresses smallest at the trial level.
void SegmentPipeline::FilterByTrials(std::uint32_t first, std::uint32_t end, std::vector<std::uint8_t>& scratch,
                                     std::uint8_t* out) {
    const CompressorPool::Lease trial = _compressors.Borrow(_backEnd.trialLevel);
    const std::size_t filteredRow = _rows.RowBytes() + 1;
    // Rows of 4001 filtered bytes make bands of 65536 / 4001 = 16 rows; longer rows than the band
    // size go one at a time.
    const auto bandRows = static_cast<std::uint32_t>(std::max<std::size_t>(1, kTrialBandBytes / filteredRow));
    // PNG_ALL_FILTERS leaves the choice to the heuristic row by row, the only way average takes
    // part; the others force one filter on the whole band. _filters is not consulted here.
    const PngFilterSet candidates[] = {PNG_ALL_FILTERS, PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP,
                                       PNG_FILTER_PAETH};
    std::vector<std::uint8_t> band, room;
    for (std::uint32_t top = first; top < end; top += std::min(bandRows, end - top)) {
        const std::uint32_t bottom = top + std::min(bandRows, end - top);
        const std::size_t bytes = (bottom - top) * filteredRow;
        band.resize(bytes);
        std::size_t least = static_cast<std::size_t>(-1);
        for (const PngFilterSet filters : candidates) {
            FilterPngRows(_rows, top, bottom, filters, scratch, band.data());
            const std::size_t size = trial->CompressedSize(band.data(), bytes, room);
            // A size of 0 never wins, and on a tie the earlier candidate stays.
            if (size != 0 && size < least) {
                least = size;
                // Copied at once because the next candidate overwrites band. The offset counts
                // from first, as out holds this segment only.
                std::memcpy(out + (top - first) * filteredRow, band.data(), bytes);
            }
        }
    }
}

bool SegmentPipeline::Deflate(const FilteredSegment& filtered, std::size_t index, DeflatedSegment& out) {
    SegmentToDeflate segment;
    segment.data = filtered.bytes.data();
    segment.size = filtered.bytes.size();
    segment.last = index + 1 == _count;
    segment.level = _backEnd.level;

    out.bytes.clear();
    // The header must come before the deflate data, which is appended to the same buffer.
    if (index == 0) AppendZlibHeader(out.bytes, static_cast<unsigned>(_backEnd.headerSpeed));
    if (!DeflateSegmentWithLibdeflate(segment, _compressors, out.bytes)) return false;
    // Starts from 1 as if the segment stood alone, so it needs nothing from the segments before
    // it; Write combines the values.
    out.adler = libdeflate_adler32(1, segment.data, segment.size);
    out.filteredBytes = segment.size;
    return true;
}

PngEncodeStatus SegmentPipeline::Write(int jobs, PngIdatTarget& target) {
    // Each segment in a slot of its own until its turn to be written.
    struct Slot {
        DeflatedSegment segment;
        bool made = false;
    };
    PngEncodeStatus status = PngEncodeStatus::Written;
    std::uint32_t adler = 1;
    try {
        std::vector<Slot> slots(_count);
        const auto make = [&](std::size_t index) {
            // Each call touches only the slot of its own index, so the slots need no lock.
            slots[index].made = Deflate(Filter(index), index, slots[index].segment);
        };
        const auto take = [&](std::size_t index) {
            // Moved out so that the segment's memory is released once it is written, not when the
            // whole image is done.
            Slot slot = std::move(slots[index]);
            if (!slot.made) {
                status = PngEncodeStatus::OutOfMemory;
                return false;
            }
            DeflatedSegment& segment = slot.segment;
            // The order of the operands matters: the sum so far comes first, then the next
            // segment's with its filtered length, not its deflated one.
            adler = static_cast<std::uint32_t>(
                adler32_combine(adler, segment.adler, static_cast<z_off_t>(segment.filteredBytes)));
            // The zlib trailer, highest byte first: 0x11E60398 is added as 11 E6 03 98. It goes in
            // before the write, so it shares the last segment's chunk.
            if (index + 1 == _count)
                for (int shift = 24; shift >= 0; shift -= 8)
                    segment.bytes.push_back(static_cast<std::uint8_t>(adler >> shift));
            if (!target.WriteIdat(segment.bytes.data(), segment.bytes.size())) {
                status = PngEncodeStatus::Refused;
                return false;
            }
            return true;
        };
        RunOrderedWork(_count, jobs, WorkThreads::CallerAndHelpers, make, take);
    } catch (const std::bad_alloc&) {
        return PngEncodeStatus::OutOfMemory;
    }
    return status;
}

PngEncodeStatus EncodeIdatInSegments(const PngRows& rows, const PngSaveOptions& options,
                                     const SegmentBackEnd& backEnd, PngIdatTarget& target) {
    // The pipeline keeps references to rows and backEnd, so both must last until Write returns;
    // options is read only while it is built and for jobs.
    SegmentPipeline pipeline(rows, options, backEnd);
    return pipeline.Write(options.jobs, target);
}

}  // namespace pngbleed
