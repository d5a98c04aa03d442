#include "image/codecs/png_libdeflate_segments.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "image/codecs/png_deflate_join.h"
#include "image/codecs/png_segment_jobs.h"

namespace pngbleed {

namespace {

class Compressor {
public:
    explicit Compressor(int level) : _level(level), _compressor(libdeflate_alloc_compressor(level)) {
        if (!_compressor) throw std::bad_alloc();
    }
    ~Compressor() { libdeflate_free_compressor(_compressor); }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;
    int Level() const { return _level; }

    // Appends the raw deflate stream of data to out.
    void Compress(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out) {
        const std::size_t at = out.size();
        out.resize(at + libdeflate_deflate_compress_bound(_compressor, size));
        out.resize(at + libdeflate_deflate_compress(_compressor, data, size, out.data() + at, out.size() - at));
    }
    // Bytes the raw deflate stream of data takes.
    std::size_t CompressedSize(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& room) {
        room.resize(libdeflate_deflate_compress_bound(_compressor, size));
        return libdeflate_deflate_compress(_compressor, data, size, room.data(), room.size());
    }

private:
    int _level;
    libdeflate_compressor* _compressor;
};

// The compressors of one encode, kept from segment to segment: libdeflate
// allocates megabytes for each, which cost more than a small segment's
// compression. A thread borrows one of each level it needs and gives it
// back for the next segment, so an encode holds at most one a level for
// each of its threads. Throws std::bad_alloc when memory runs out.
class CompressorPool {
public:
    class Lease {
    public:
        Lease(CompressorPool& pool, std::unique_ptr<Compressor> compressor)
            : _pool(pool), _compressor(std::move(compressor)) {}
        ~Lease() { _pool.Return(std::move(_compressor)); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Compressor* operator->() const { return _compressor.get(); }

    private:
        CompressorPool& _pool;
        std::unique_ptr<Compressor> _compressor;
    };

    Lease Borrow(int level) {
        {
            const std::lock_guard lock(_mutex);
            for (auto it = _idle.begin(); it != _idle.end(); ++it)
                if ((*it)->Level() == level) {
                    std::unique_ptr<Compressor> kept = std::move(*it);
                    _idle.erase(it);
                    return Lease(*this, std::move(kept));
                }
        }
        return Lease(*this, std::make_unique<Compressor>(level));
    }

private:
    void Return(std::unique_ptr<Compressor> compressor) noexcept {
        const std::lock_guard lock(_mutex);
        try {
            _idle.push_back(std::move(compressor));
        } catch (const std::bad_alloc&) {
            // Freed instead of kept.
        }
    }

    std::mutex _mutex;
    std::vector<std::unique_ptr<Compressor>> _idle;
};

// Whole rows per segment, about segmentBytes filtered bytes each.
struct Cuts {
    std::uint32_t rowsPerSegment = 1;
    std::size_t count = 0;
};

Cuts CutRows(const PngRows& rows, std::size_t segmentBytes) {
    const std::size_t perSegment =
        std::clamp<std::size_t>(segmentBytes / (rows.RowBytes() + 1), 1, std::max(rows.Height(), 1u));
    return {static_cast<std::uint32_t>(perSegment), (rows.Height() + perSegment - 1) / perSegment};
}

// Filters rows first to end - 1 into out with filters chosen per row by
// libpng's heuristic among filters.
void FilterRows(const PngRows& rows, std::uint32_t first, std::uint32_t end, PngFilterSet filters,
                std::vector<std::uint8_t>& scratch, std::uint8_t* out) {
    const std::size_t rowBytes = rows.RowBytes(), unit = rows.Layout().FilterUnit();
    // Room for a row and the row above it, and the zeros above the top row.
    scratch.assign(3 * rowBytes, 0);
    const auto slot = [&](std::uint32_t y) { return scratch.data() + (y & 1) * rowBytes; };
    const std::uint8_t* above = first == 0 ? scratch.data() + 2 * rowBytes : rows.Row(first - 1, slot(first - 1));
    for (std::uint32_t y = first; y < end; ++y, out += rowBytes + 1) {
        const std::uint8_t* row = rows.Row(y, slot(y));
        FilterPngRow(row, above, rowBytes, unit, filters, out);
        above = row;
    }
}

// Filtered bytes of trial bands: about this many, whole rows.
constexpr std::size_t kTrialBandBytes = std::size_t{64} << 10;

// The segment's rows filtered band by band with the candidate that
// compresses smallest at the trial level.
void FilterByTrials(const PngRows& rows, std::uint32_t first, std::uint32_t end, const LibdeflateSettings& settings,
                    CompressorPool& compressors, std::vector<std::uint8_t>& scratch, std::uint8_t* out) {
    const CompressorPool::Lease trial = compressors.Borrow(settings.trialLevel);
    const std::size_t filteredRow = rows.RowBytes() + 1;
    const auto bandRows = static_cast<std::uint32_t>(std::max<std::size_t>(1, kTrialBandBytes / filteredRow));
    const PngFilterSet candidates[] = {PNG_ALL_FILTERS, PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP,
                                       PNG_FILTER_PAETH};
    std::vector<std::uint8_t> band, room;
    for (std::uint32_t top = first; top < end; top += std::min(bandRows, end - top)) {
        const std::uint32_t bottom = top + std::min(bandRows, end - top);
        const std::size_t bytes = (bottom - top) * filteredRow;
        band.resize(bytes);
        std::size_t least = static_cast<std::size_t>(-1);
        for (const PngFilterSet filters : candidates) {
            FilterRows(rows, top, bottom, filters, scratch, band.data());
            const std::size_t size = trial->CompressedSize(band.data(), bytes, room);
            if (size != 0 && size < least) {
                least = size;
                std::memcpy(out + (top - first) * filteredRow, band.data(), bytes);
            }
        }
    }
}

}  // namespace

PngEncodeStatus EncodeWithLibdeflate(const PngRows& rows, const PngSaveOptions& options, PngIdatTarget& target,
                                     const LibdeflateSettings& settings) {
    const Cuts cuts = CutRows(rows, options.tuning.segmentBytes * settings.segmentScale);
    const std::size_t filteredRow = rows.RowBytes() + 1;
    PngFilterSet filters = DefaultPngFilters(rows.Width(), rows.Height(), rows.Layout()) & settings.filters;
    if (filters == 0) filters = PNG_FILTER_NONE;
    CompressorPool compressors;
    const SegmentWork work = [&](std::size_t index, DeflatedSegment& out) {
        const auto first = static_cast<std::uint32_t>(index * cuts.rowsPerSegment);
        const std::uint32_t end = std::min(rows.Height(), first + cuts.rowsPerSegment);
        std::vector<std::uint8_t> filtered((end - first) * filteredRow), scratch;
        if (settings.filterTrials)
            FilterByTrials(rows, first, end, settings, compressors, scratch, filtered.data());
        else
            FilterRows(rows, first, end, filters, scratch, filtered.data());
        const CompressorPool::Lease compressor = compressors.Borrow(settings.level);
        out.bytes.clear();
        if (index == 0) AppendZlibHeader(out.bytes, settings.zlibSpeed);
        const std::size_t start = out.bytes.size();
        compressor->Compress(filtered.data(), filtered.size(), out.bytes);
        if (out.bytes.size() == start) return false;
        if (index + 1 < cuts.count && !MakeDeflateJoinable(out.bytes, start)) return false;
        out.adler = libdeflate_adler32(1, filtered.data(), filtered.size());
        out.filteredBytes = filtered.size();
        return true;
    };
    return WriteSegmentsAsIdat(cuts.count, options.jobs, work, target);
}

namespace {

// About the bytes a file of rows takes: the rows filtered by libpng's
// heuristic, compressed band by band, plus PLTE and tRNS.
std::size_t EstimatePngSize(const PngRows& rows, Compressor& compressor) {
    const std::size_t filteredRow = rows.RowBytes() + 1;
    const auto bandRows = static_cast<std::uint32_t>(std::max<std::size_t>(1, kTrialBandBytes / filteredRow));
    std::vector<std::uint8_t> band, room, scratch;
    std::size_t size = 0;
    for (std::uint32_t top = 0; top < rows.Height(); top += std::min(bandRows, rows.Height() - top)) {
        const std::uint32_t bottom = top + std::min(bandRows, rows.Height() - top);
        band.resize((bottom - top) * filteredRow);
        FilterRows(rows, top, bottom, PNG_ALL_FILTERS, scratch, band.data());
        size += compressor.CompressedSize(band.data(), band.size(), room);
    }
    const PngLayout& layout = rows.Layout();
    // PLTE and tRNS: their entries and two chunks' length, type and CRC.
    if (!layout.palette.empty()) size += 24 + 3 * layout.palette.size() + layout.PaletteAlphaCount();
    return size;
}

}  // namespace

bool CompressesSmaller(const PngRows& rows, const PngRows& than, int level) {
    Compressor compressor(level);
    return EstimatePngSize(rows, compressor) < EstimatePngSize(than, compressor);
}

}  // namespace pngbleed
