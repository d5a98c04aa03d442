/*
 * Presents a pixmap or a sample raster as the rows a PNG file stores before filtering. The two
 * factory functions choose a colour type and a conversion and hide them behind PngRows. Row then
 * either points straight into the source or converts into the caller's scratch, so a caller must
 * use the pointer it returns and not count on scratch being filled.
 */
#include "image/codecs/png/png_rows.h"

#include <bit>
#include <cstring>
#include <utility>

namespace pngbleed {

// The row size comes from the member _layout, since the parameter has been moved from by then;
// _layout must stay declared before _rowBytes.
PngRows::PngRows(std::uint32_t width, std::uint32_t height, PngLayout layout)
    : _width(width), _height(height), _layout(std::move(layout)), _rowBytes(_layout.RowBytes(width)) {}

namespace {

class PixmapRows final : public PngRows {
public:
    PixmapRows(const TPixmap& pixmap, PngColourType colourType, std::int32_t convertTo)
        : PngRows(static_cast<std::uint32_t>(pixmap.width), static_cast<std::uint32_t>(pixmap.height),
                  PngLayout{colourType, 8, {}}),
          _pixmap(pixmap),
          _convertTo(convertTo) {}

    const std::uint8_t* Row(std::uint32_t y, std::uint8_t* scratch) const noexcept override {
        const std::uint8_t* pixels = _pixmap.PixelPtr(0, static_cast<std::int32_t>(y));
        if (_convertTo == FORMAT_NONE) return pixels;
        // Cleared first: a format without pixels (code 0) converts to nothing.
        std::memset(scratch, 0, RowBytes());
        ConvertPixelRun(pixels, _pixmap.format, scratch, _convertTo, _pixmap.width);
        return scratch;
    }

private:
    const TPixmap& _pixmap;
    std::int32_t _convertTo;  // the format of the samples, when not the pixmap's own
};

PngColourType ColourTypeOf(const SampleRaster& raster) {
    switch (raster.Channels()) {
    case 1: return kPngGrey;
    case 2: return kPngGreyAlpha;
    case 3: return kPngRgb;
    default: return kPngRgba;
    }
}

class RasterRows final : public PngRows {
public:
    explicit RasterRows(const SampleRaster& raster)
        : PngRows(raster.Width(), raster.Height(), PngLayout{ColourTypeOf(raster), raster.BitDepth(), {}}),
          _raster(raster) {}

    const std::uint8_t* Row(std::uint32_t y, std::uint8_t* scratch) const noexcept override {
        const std::uint8_t* samples = _raster.Row(y);
        const int depth = _raster.BitDepth();
        if (depth == 8 || (depth == 16 && std::endian::native == std::endian::big)) return samples;
        if (depth == 16) {
            // On a little-endian machine the sample 0x1234 lies in memory as 34 12 and goes out as
            // 12 34.
            for (std::size_t i = 0; i < RowBytes(); i += 2) {
                scratch[i] = samples[i + 1];
                scratch[i + 1] = samples[i];
            }
            return scratch;
        }
        // Grey below 8 bits: the first pixel in the highest bits of a byte.
        const std::uint32_t perByte = 8 / static_cast<std::uint32_t>(depth);
        // Pixels are OR-ed in below, so old scratch bits would show through, also in the unused
        // low bits that end a row.
        std::memset(scratch, 0, RowBytes());
        for (std::uint32_t x = 0; x < Width(); ++x) {
            // At depth 2, perByte is 4 and pixel 5 goes to byte 1 with shift 8 - 2 * 2 = 4. A
            // sample must be below 1 << depth, or its high bits spill into the pixel before it.
            const std::uint32_t shift = 8 - static_cast<std::uint32_t>(depth) * (x % perByte + 1);
            scratch[x / perByte] |= static_cast<std::uint8_t>(samples[x] << shift);
        }
        return scratch;
    }

private:
    const SampleRaster& _raster;
};

}  // namespace

std::unique_ptr<PngRows> PngRowsOfRaster(const SampleRaster& raster) { return std::make_unique<RasterRows>(raster); }

// The colour type and the target format must agree in bytes per pixel: the type sizes the scratch
// row that the conversion fills.
std::unique_ptr<PngRows> PngRowsByFormat(const TPixmap& pixmap) {
    switch (pixmap.format) {
    case FORMAT_I8: return std::make_unique<PixmapRows>(pixmap, kPngGrey, FORMAT_NONE);
    case FORMAT_RGB888: return std::make_unique<PixmapRows>(pixmap, kPngRgb, FORMAT_NONE);
    case FORMAT_BGR888: return std::make_unique<PixmapRows>(pixmap, kPngRgb, FORMAT_RGB888);
    case FORMAT_RGBA8888: return std::make_unique<PixmapRows>(pixmap, kPngRgba, FORMAT_NONE);
    default: return std::make_unique<PixmapRows>(pixmap, kPngRgba, FORMAT_RGBA8888);
    }
}

}  // namespace pngbleed
