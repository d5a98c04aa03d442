#include "image/codecs/png/png_layout_choice.h"

#include <png.h>

#include <algorithm>
#include <vector>

#include "image/codecs/png/png_libdeflate_compressor.h"
#include "image/codecs/png/png_row_filter.h"

namespace pngbleed {

namespace {

// Filtered bytes compressed at once: about this many, whole rows.
constexpr std::size_t kBandBytes = std::size_t{64} << 10;

// About the bytes a file of rows takes: the rows filtered by libpng's
// heuristic, compressed band by band, plus PLTE and tRNS.
std::size_t EstimatePngSize(const PngRows& rows, LibdeflateCompressor& compressor) {
    const std::size_t filteredRow = rows.RowBytes() + 1;
    const auto bandRows = static_cast<std::uint32_t>(std::max<std::size_t>(1, kBandBytes / filteredRow));
    std::vector<std::uint8_t> band, room, scratch;
    std::size_t size = 0;
    for (std::uint32_t top = 0; top < rows.Height(); top += std::min(bandRows, rows.Height() - top)) {
        const std::uint32_t bottom = top + std::min(bandRows, rows.Height() - top);
        band.resize((bottom - top) * filteredRow);
        FilterPngRows(rows, top, bottom, PNG_ALL_FILTERS, scratch, band.data());
        size += compressor.CompressedSize(band.data(), band.size(), room);
    }
    const PngLayout& layout = rows.Layout();
    // PLTE and tRNS: their entries and two chunks' length, type and CRC.
    if (!layout.palette.empty()) size += 24 + 3 * layout.palette.size() + layout.PaletteAlphaCount();
    return size;
}

}  // namespace

bool CompressesSmaller(const PngRows& rows, const PngRows& than, int level) {
    LibdeflateCompressor compressor(level);
    return EstimatePngSize(rows, compressor) < EstimatePngSize(than, compressor);
}

}  // namespace pngbleed
