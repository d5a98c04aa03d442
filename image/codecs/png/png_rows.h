#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "image/codecs/png/png_layout.h"
#include "image/pixmap.h"
#include "image/sample_raster.h"

namespace pngbleed {

// What a PNG file stores for an image: its layout and its rows as the file
// holds them before filtering (samples packed below 8 bits, big-endian at
// 16). Every encoder back end takes its input from here, so a new output
// layout is a new conversion into rows, not a new writer.
class PngRows {
public:
    PngRows(std::uint32_t width, std::uint32_t height, PngLayout layout);
    virtual ~PngRows() = default;
    PngRows(const PngRows&) = delete;
    PngRows& operator=(const PngRows&) = delete;

    std::uint32_t Width() const { return _width; }
    std::uint32_t Height() const { return _height; }
    const PngLayout& Layout() const { return _layout; }
    std::size_t RowBytes() const { return _rowBytes; }
    // Row and filter bytes of the whole image: what is deflated.
    std::size_t FilteredBytes() const { return (_rowBytes + 1) * _height; }

    // Row y (below Height()): in place when the source holds it as the file
    // does, otherwise written into scratch, RowBytes() bytes. It allocates
    // nothing and throws nothing, since it runs inside libpng's islands.
    virtual const std::uint8_t* Row(std::uint32_t y, std::uint8_t* scratch) const noexcept = 0;

private:
    std::uint32_t _width, _height;
    PngLayout _layout;
    std::size_t _rowBytes;
};

// The conversion of a pixmap into the rows the format table gives it: 8-bit
// grey for FORMAT_I8, RGB for FORMAT_RGB888 and FORMAT_BGR888, RGBA for
// FORMAT_RGBA8888, FORMAT_BGRA8888 and every other format (expanded as
// ConvertPixelRun expands it). The pixmap must outlive the rows; its format
// must be known and its sides at least 0.
std::unique_ptr<PngRows> PngRowsByFormat(const TPixmap& pixmap);

// The rows of a raster, at its own depth: grey, grey + alpha, RGB or RGBA as
// its channels say, 16-bit samples turned big-endian, grey below 8 bits
// packed. The raster must outlive the rows.
std::unique_ptr<PngRows> PngRowsOfRaster(const SampleRaster& raster);

}  // namespace pngbleed
