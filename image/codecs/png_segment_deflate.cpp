/*
 * Cuts an image's rows into segments that can be filtered and deflated apart from each other, yet
 * join into one zlib stream. PlanSegments fixes the cuts, FilterSegment filters a segment's rows
 * again together with enough rows before them to fill the window, and DeflateSegment primes a
 * fresh raw deflate stream with those and compresses the rest. No state passes between segments
 * here and the plan is only read, so their order of making does not matter, only the order of
 * joining.
 */
#include "image/codecs/png_segment_deflate.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace pngbleed {

namespace {

// deflate's window: the bytes of the rows before a segment that a match may
// reach back into, given to its stream as the dictionary.
constexpr int kWindowBits = 15;
constexpr std::size_t kWindowBytes = std::size_t{1} << kWindowBits;
constexpr int kMemoryLevel = 8;  // zlib's and libpng's default

// zlib's own header for these settings (RFC 1950), as deflate would write it.
void AppendZlibHeader(std::vector<std::uint8_t>& out, int level, int strategy) {
    const unsigned speed = strategy >= Z_HUFFMAN_ONLY || level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned header = (Z_DEFLATED + ((kWindowBits - 8) << 4)) << 8 | speed << 6;
    // Rounds the header up to a multiple of 31, which inflaters check. Level 6 gives speed 2 and
    // 0x7880, remainder 3, so 28 is added and the bytes are 78 9C.
    header += 31 - header % 31;
    out.push_back(static_cast<std::uint8_t>(header >> 8));
    out.push_back(static_cast<std::uint8_t>(header));
}

// Owns one zlib stream and ends it only if it started. A copy would make two destructors free the
// same zlib state.
class Deflater {
public:
    Deflater(int level, int strategy) {
        // Negative window bits select raw deflate, without header or trailer, since either would
        // break the joined stream in the middle.
        _live = deflateInit2(&stream, level, Z_DEFLATED, -kWindowBits, kMemoryLevel, strategy) == Z_OK;
    }
    ~Deflater() {
        if (_live) deflateEnd(&stream);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    bool Live() const { return _live; }

    z_stream stream{};

private:
    bool _live = false;
};

std::uint32_t Adler32(const std::uint8_t* data, std::size_t size) {
    uLong adler = adler32(0, nullptr, 0);
    while (size > 0) {
        // zlib counts in uInt, so larger input goes in pieces; empty input gives 1.
        const auto piece = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
        adler = adler32(adler, data, piece);
        data += piece;
        size -= piece;
    }
    return static_cast<std::uint32_t>(adler);
}

}  // namespace

SegmentPlan PlanSegments(const PngRows& rows, int level, std::size_t segmentBytes) {
    SegmentPlan plan;
    plan.width = rows.Width();
    plan.height = rows.Height();
    plan.filterUnit = rows.Layout().FilterUnit();
    plan.rowBytes = rows.RowBytes();
    plan.level = level;
    plan.filters = DefaultPngFilters(rows.Width(), rows.Height(), rows.Layout());
    // At least one row, even when a row is longer than segmentBytes. With 4000-byte rows and 1 MiB
    // segments, 1048576 / 4001 gives 262 rows, so 1000 rows make 4 segments, the last of 214. A
    // height of 0 makes none.
    const std::size_t perSegment =
        std::clamp<std::size_t>(segmentBytes / (plan.rowBytes + 1), 1, std::max(plan.height, 1u));
    plan.rowsPerSegment = static_cast<std::uint32_t>(perSegment);
    plan.segmentCount = (plan.height + perSegment - 1) / perSegment;
    return plan;
}

FilteredSegment FilterSegment(const SegmentPlan& plan, const PngRows& rows, std::size_t index) {
    const std::size_t filteredRow = plan.rowBytes + 1;
    const auto first = static_cast<std::uint32_t>(index * plan.rowsPerSegment);
    const std::uint32_t end = std::min(plan.height, first + plan.rowsPerSegment);
    // Rounded up so that whole rows cover the window: 4001-byte filtered rows need 9.
    const auto windowRows = static_cast<std::uint32_t>((kWindowBytes + filteredRow - 1) / filteredRow);
    // The min keeps the unsigned subtraction from wrapping near the top of the image.
    const std::uint32_t start = first - std::min(first, windowRows);

    FilteredSegment segment;
    segment.ownStart = (first - start) * filteredRow;
    segment.bytes.resize((end - start) * filteredRow);
    // Two rows of conversion room, for a row and the row above it, and the
    // zeros the top row is filtered against.
    std::vector<std::uint8_t> scratch(2 * plan.rowBytes), zeros(plan.rowBytes);
    // Neighbouring rows differ in parity, so converting a row never overwrites the one above it,
    // which its filter still needs.
    const auto slot = [&](std::uint32_t y) { return scratch.data() + (y & 1) * plan.rowBytes; };
    // Filters work on the unfiltered row above, so the row before start is fetched though it is
    // not output.
    const std::uint8_t* above = start == 0 ? zeros.data() : rows.Row(start - 1, slot(start - 1));
    std::uint8_t* out = segment.bytes.data();
    for (std::uint32_t y = start; y < end; ++y, out += filteredRow) {
        const std::uint8_t* row = rows.Row(y, slot(y));
        FilterPngRow(row, above, plan.rowBytes, plan.filterUnit, plan.filters, out);
        above = row;
    }
    return segment;
}

bool DeflateSegment(const SegmentPlan& plan, const FilteredSegment& filtered, std::size_t index,
                    DeflatedSegment& out) {
    const int strategy = DefaultPngDeflateStrategy(plan.filters);
    Deflater deflater(plan.level, strategy);
    if (!deflater.Live()) return false;
    z_stream& z = deflater.stream;
    // Whole rows may exceed the window, so only the last 32 KiB before the segment's own bytes are
    // given, and they must be set before the first deflate call.
    const std::size_t window = std::min(filtered.ownStart, kWindowBytes);
    if (window > 0 && deflateSetDictionary(&z, filtered.bytes.data() + filtered.ownStart - window,
                                           static_cast<uInt>(window)) != Z_OK)
        return false;

    const std::uint8_t* input = filtered.bytes.data() + filtered.ownStart;
    const std::size_t size = filtered.bytes.size() - filtered.ownStart;
    out.filteredBytes = size;
    out.adler = Adler32(input, size);
    out.bytes.clear();
    if (index == 0) AppendZlibHeader(out.bytes, plan.level, strategy);
    const bool last = index + 1 == plan.segmentCount;
    std::size_t written = out.bytes.size();
    // Room for the worst case and the flush marker; grown if ever short.
    out.bytes.resize(written + deflateBound(&z, static_cast<uLong>(size)) + 16);

    std::size_t left = size;
    // Runs once even for no input, so the closing flush is still written.
    for (;;) {
        const auto piece = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
        z.next_in = const_cast<Bytef*>(input);
        z.avail_in = piece;
        // Only the last piece of input flushes. A sync flush ends on a byte boundary without a
        // final block, so the next segment's bytes can follow directly; Z_FINISH marks the end of
        // the stream.
        const int flush = piece < left ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
        for (;;) {
            if (written == out.bytes.size()) out.bytes.resize(out.bytes.size() * 2);
            z.next_out = out.bytes.data() + written;
            z.avail_out = static_cast<uInt>(std::min<std::size_t>(out.bytes.size() - written, 1u << 30));
            const uInt room = z.avail_out;
            const int status = deflate(&z, flush);
            written += room - z.avail_out;
            if (status == Z_STREAM_ERROR) return false;
            // Finishing is done only at Z_STREAM_END; otherwise spare output room shows that zlib
            // holds nothing back for this call.
            if (flush == Z_FINISH ? status == Z_STREAM_END : z.avail_out > 0 && z.avail_in == 0) break;
        }
        input += piece;
        left -= piece;
        if (flush != Z_NO_FLUSH) break;
    }
    out.bytes.resize(written);
    return true;
}

}  // namespace pngbleed
