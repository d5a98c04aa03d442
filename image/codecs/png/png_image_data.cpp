/*
 * Turns the zlib stream of a PNG's image data into a finished pixmap or raster. The whole stream
 * is inflated in one call, then the row filters are undone from the top down, since a row may be
 * predicted from the one above. When the file's rows already have the target's layout, both steps
 * run inside the target's own memory; otherwise the filtered rows get a buffer of their own and
 * are expanded into the target one by one. A failure at any stage gives an empty DecodedPngImage,
 * and the partly filled image is released.
 */
#include "image/codecs/png/png_image_data.h"

#include <libdeflate.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <new>
#include <vector>

#include "image/codecs/png/png_unfilter.h"

namespace pngbleed {

namespace {

struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* decompressor) const { libdeflate_free_decompressor(decompressor); }
};
using Decompressor = std::unique_ptr<libdeflate_decompressor, DecompressorDeleter>;

// Adds the time its scope lasts to a running total, in seconds, or does nothing when the total is
// null. The time is added on early returns too, since the destructor does it.
class StageClock {
public:
    explicit StageClock(double* total) : _total(total), _start(std::chrono::steady_clock::now()) {}
    ~StageClock() {
        if (_total) _total[0] += std::chrono::duration<double>(std::chrono::steady_clock::now() - _start).count();
    }
    // A copy would add the same span twice.
    StageClock(const StageClock&) = delete;
    StageClock& operator=(const StageClock&) = delete;

private:
    double* _total;
    std::chrono::steady_clock::time_point _start;
};

// zlib, as libpng runs it, takes the window size from the stream's header
// and refuses a distance reaching back beyond that window; libdeflate knows
// no window. The two agree whenever the window is the largest one, or holds
// the whole output.
bool WindowHoldsDistances(const std::uint8_t* zlib, std::size_t size, std::size_t outputBytes) {
    if (size < 2) return false;
    // The top four bits of the first byte hold the window's log2 less 8: 0x78 gives 15, a 32 KiB
    // window that always passes; 0x18 gives 9, which passes only for an output of at most 512
    // bytes.
    const unsigned windowBits = (zlib[0] >> 4) + 8u;
    return windowBits >= 15 || outputBytes <= (std::size_t{1} << windowBits);
}

// Exactly outputBytes from exactly the size bytes of the stream.
bool InflateExactly(const std::uint8_t* zlib, std::size_t size, std::uint8_t* out, std::size_t outputBytes) {
    if (!WindowHoldsDistances(zlib, size, outputBytes)) return false;
    const Decompressor decompressor(libdeflate_alloc_decompressor());
    if (!decompressor) return false;
    std::size_t consumed = 0;
    // With no place given for the output's real length, libdeflate reports a stream that inflates
    // to fewer bytes as an error. The test of consumed turns down bytes left over after the
    // stream's end.
    return libdeflate_zlib_decompress_ex(decompressor.get(), zlib, size, out, outputBytes, &consumed, nullptr) ==
               LIBDEFLATE_SUCCESS &&
           consumed == size;
}

// The rows are unfiltered in the target's own memory: the filtered data is
// inflated into the end of it, and each row is unfiltered down into its
// place. Row y's filtered bytes start at or past where its finished bytes
// go (see SlackFor), so the rows can be finished in order.
struct InPlaceLayout {
    std::uint8_t* base = nullptr;
    // Bytes from the start of one finished row to the next; the filtered rows lie 1 + rowBytes
    // apart instead.
    std::size_t pitch = 0;
    std::size_t filteredOffset = 0;
};

// Storage beyond height × pitch that the filtered rows need.
std::size_t SlackFor(const PngSourceImage& image, std::size_t pitch) {
    // The extra byte is the filter type before each row. With 400-byte rows, a pitch of 400 and 50
    // rows, 50 more bytes are needed; with 15-byte rows and a pitch of 16, the padding already
    // makes room.
    const std::size_t filteredPitch = 1 + image.rowBytes;
    return filteredPitch > pitch ? (filteredPitch - pitch) * image.height : 0;
}

// Input and output may overlap, with the output at least one byte before the input, so UnfilterRow
// must be able to work forwards over shared memory. A finished row ends before the next filtered
// row begins, so no unread data is overwritten.
bool UnfilterInPlace(const PngSourceImage& image, const InPlaceLayout& layout, bool swapSamples) {
    const std::size_t filteredPitch = 1 + image.rowBytes;
    std::uint8_t* previous = nullptr;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const std::uint8_t* filtered = layout.base + layout.filteredOffset + y * filteredPitch;
        std::uint8_t* row = layout.base + y * layout.pitch;
        if (!UnfilterRow(filtered[0], filtered + 1, row, previous, image.rowBytes, image.filterStep)) return false;
        // The row above is put in the machine's order once this one no longer reads it.
        if (swapSamples && previous) BigEndianSamplesToNative(previous, image.rowBytes);
        previous = row;
    }
    // The last row has no successor to trigger its swap in the loop. With a single row, this is
    // the only swap.
    if (swapSamples && previous) BigEndianSamplesToNative(previous, image.rowBytes);
    return true;
}

DecodedPngImage DecodeInPlace(const PngSourceImage& image, const PngTargetLayout& target, const std::uint8_t* zlib,
                              std::size_t size, OwnPngDecodeTimes* times) {
    DecodedPngImage decoded;
    InPlaceLayout layout;
    const std::size_t filteredBytes = image.height * (1 + image.rowBytes);
    if (target.raster) {
        decoded.samples = SampleRaster::Create(image.width, image.height, target.channels, target.bitDepth,
                                               SlackFor(image, image.rowBytes));
        // The rows are finished where they lie, so the target's row must be exactly as long as the
        // file's.
        if (!decoded.samples || decoded.samples->RowBytes() != image.rowBytes) return {};
        layout.base = decoded.samples->Row(0);
        layout.pitch = image.rowBytes;
    } else {
        const std::int64_t pitch = CheckedPitch(static_cast<std::int32_t>(image.width), target.pixmapFormat, 4);
        if (pitch < 0) return {};
        decoded.pixmap = CreateCheckedWithSlack(static_cast<std::int32_t>(image.width),
                                                static_cast<std::int32_t>(image.height), target.pixmapFormat, 4,
                                                SlackFor(image, static_cast<std::size_t>(pitch)));
        if (!decoded.pixmap || static_cast<std::size_t>(decoded.pixmap->RowBytes()) != image.rowBytes) return {};
        layout.base = decoded.pixmap->pixels;
        layout.pitch = static_cast<std::size_t>(pitch);
    }
    // Placing the filtered data at the very end keeps it ahead of the finished rows. For 10 rows
    // of 13 bytes at pitch 16, the total is 160, the filtered data 140 and the offset 20: row 9 is
    // read from 146 and written to 144. Where the pitch is below the filtered row's length, the
    // offset is 0 and the slack makes up the difference.
    const std::size_t totalBytes = std::max(image.height * layout.pitch, filteredBytes);
    layout.filteredOffset = totalBytes - filteredBytes;
    {
        const StageClock clock(times ? &times->inflateSeconds : nullptr);
        if (!InflateExactly(zlib, size, layout.base + layout.filteredOffset, filteredBytes)) return {};
    }
    const StageClock clock(times ? &times->unfilterSeconds : nullptr);
    // PNG stores 16-bit samples with the high byte first. The filters work on those stored bytes,
    // so swapping has to wait until a row is no longer needed for prediction.
    if (!UnfilterInPlace(image, layout, image.bitDepth == 16)) return {};
    return decoded;
}

DecodedPngImage DecodeWithExpansion(const PngSourceImage& image, const PngTargetLayout& target,
                                    const std::uint8_t* zlib, std::size_t size, OwnPngDecodeTimes* times) {
    const std::size_t filteredPitch = 1 + image.rowBytes;
    std::vector<std::uint8_t> filtered;
    try {
        filtered.resize(image.height * filteredPitch);
    } catch (const std::bad_alloc&) {
        return {};
    }
    {
        const StageClock clock(times ? &times->inflateSeconds : nullptr);
        // Inflating comes before the target is created, so a damaged stream costs no image
        // allocation.
        if (!InflateExactly(zlib, size, filtered.data(), filtered.size())) return {};
    }
    const StageClock clock(times ? &times->unfilterSeconds : nullptr);
    DecodedPngImage decoded;
    std::uint8_t* firstRow = nullptr;
    std::size_t pitch = 0;
    if (target.raster) {
        decoded.samples = SampleRaster::Create(image.width, image.height, target.channels, target.bitDepth);
        if (!decoded.samples) return {};
        firstRow = decoded.samples->Row(0);
        pitch = decoded.samples->RowBytes();
    } else {
        decoded.pixmap = CreateChecked(static_cast<std::int32_t>(image.width), static_cast<std::int32_t>(image.height),
                                       target.pixmapFormat, 4);
        if (!decoded.pixmap) return {};
        firstRow = decoded.pixmap->pixels;
        pitch = static_cast<std::size_t>(decoded.pixmap->pitch);
    }
    const std::uint8_t* previous = nullptr;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        // Points past the filter type, which is therefore row[-1]. The row is unfiltered onto
        // itself.
        std::uint8_t* row = filtered.data() + y * filteredPitch + 1;
        if (!UnfilterRow(row[-1], row, row, previous, image.rowBytes, image.filterStep)) return {};
        // Checked on the unfiltered indexes and before ExpandRow, which is thus not given a row
        // that failed the check.
        if (image.colourType == 3 && !PaletteIndexesInRange(image, row)) return {};
        ExpandRow(image, target, row, firstRow + y * pitch);
        // The next row is predicted from the unexpanded bytes, so this points into the buffer and
        // not into the target.
        previous = row;
    }
    return decoded;
}

}  // namespace

DecodedPngImage DecodePngImageData(const PngSourceImage& image, const PngTargetLayout& target,
                                   const std::uint8_t* zlib, std::size_t size, OwnPngDecodeTimes* times) {
    if (RowsNeedNoExpansion(image, target)) return DecodeInPlace(image, target, zlib, size, times);
    return DecodeWithExpansion(image, target, zlib, size, times);
}

}  // namespace pngbleed
