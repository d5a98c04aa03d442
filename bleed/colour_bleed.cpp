#include "bleed/colour_bleed.h"

#include <cstring>

#include "image/pixel_format.h"
#include "image/pixel_rows.h"

namespace pngbleed {

namespace {

constexpr ArgbPixel kAlphaMask = 0xFF000000u;

struct ColourSum {
    std::uint32_t red = 0, green = 0, blue = 0, count = 0;

    void AddIfVisible(ArgbPixel neighbour) {
        if ((neighbour & kAlphaMask) == 0) return;
        red += (neighbour >> 16) & 0xFF;
        green += (neighbour >> 8) & 0xFF;
        blue += neighbour & 0xFF;
        ++count;
    }

    ArgbPixel Average() const {
        if (count == 0) return 0;
        return (red / count) << 16 | (green / count) << 8 | (blue / count);
    }
};

}  // namespace

// The scan order is free: only cells with alpha 0 are written, every value
// written has alpha 0, and only visible neighbours enter a sum. So each sum
// sees neighbours' values from before the pass, whatever was written so far,
// and the grid can be walked row by row, in memory order.
void BleedTransparentEdges(PixelGrid& grid, std::int32_t w, std::int32_t h) {
    for (std::int32_t y = 0; y < h; ++y) {
        ArgbPixel* row = grid.Row(y);
        const ArgbPixel* above = y > 0 ? grid.Row(y - 1) : nullptr;
        const ArgbPixel* below = y < h - 1 ? grid.Row(y + 1) : nullptr;
        for (std::int32_t x = 0; x < w; ++x) {
            if ((row[x] & kAlphaMask) != 0) continue;
            ColourSum sum;
            if (above) sum.AddIfVisible(above[x]);
            if (below) sum.AddIfVisible(below[x]);
            if (x < w - 1) sum.AddIfVisible(row[x + 1]);
            if (x > 0) sum.AddIfVisible(row[x - 1]);
            row[x] = sum.Average();
        }
    }
}

PixmapRef BleedPixmap(const TPixmap& source) { return BleedPixmapWith(source, BleedTransparentEdges); }

namespace {

// Copies the image into a grid, runs the pass and copies the grid into a new
// pixmap of the same format. The owner, when given, is released as soon as
// the pixels are in the grid, before the output exists.
PixmapRef BleedThroughGrid(const TPixmap& source, const GridPass& pass, PixmapRef* owner) {
    const std::int32_t w = Width(source);
    const std::int32_t h = Height(source);
    const std::int32_t format = Format(source);
    // An image without pixels may still declare a billion empty rows.
    if (w == 0 || h == 0) return Create(w, h, format, 4);
    PixelGrid grid(w, h);
    for (std::int32_t y = 0; y < h; ++y) ReadPixelRow(source, y, grid.Row(y));
    if (owner) owner->reset();
    pass(grid, w, h);
    PixmapRef output = Create(w, h, format, 4);
    for (std::int32_t y = 0; y < h; ++y) WritePixelRow(*output, y, grid.Row(y));
    return output;
}

}  // namespace

// True when a grid row stored in format gives back the bytes of the
// source's row: the comparison is made in the image's own format, where a
// colour the format cannot hold leaves no trace.
class RowComparer {
public:
    explicit RowComparer(const TPixmap& source)
        : _source(source), _scratch(Create(Width(source), 1, Format(source), 4)),
          _rowBytes(static_cast<std::size_t>(Width(source)) * static_cast<std::size_t>(FormatByteSize[Format(source)])) {}

    bool SameRow(std::int32_t y, const ArgbPixel* cells) {
        WritePixelRow(*_scratch, 0, cells);
        return std::memcmp(_scratch->PixelPtr(0, 0), _source.PixelPtr(0, y), _rowBytes) == 0;
    }

private:
    const TPixmap& _source;
    PixmapRef _scratch;
    std::size_t _rowBytes;
};

BledImage BleedPixmapIfChanged(PixmapRef&& source, const GridPass& pass) {
    const std::int32_t w = Width(*source);
    const std::int32_t h = Height(*source);
    const std::int32_t format = Format(*source);
    if (w == 0 || h == 0 || format <= 0 || format >= kFormatCount) return {std::move(source), false};
    PixelGrid grid(w, h);
    for (std::int32_t y = 0; y < h; ++y) ReadPixelRow(*source, y, grid.Row(y));
    pass(grid, w, h);
    bool changed = false;
    {
        RowComparer comparer(*source);
        for (std::int32_t y = 0; y < h && !changed; ++y) changed = !comparer.SameRow(y, grid.Row(y));
    }
    if (!changed) return {std::move(source), false};
    source.reset();
    PixmapRef output = Create(w, h, format, 4);
    for (std::int32_t y = 0; y < h; ++y) WritePixelRow(*output, y, grid.Row(y));
    return {std::move(output), true};
}

PixmapRef BleedPixmapWith(const TPixmap& source, const GridPass& pass) {
    return BleedThroughGrid(source, pass, nullptr);
}

PixmapRef BleedPixmapWith(PixmapRef&& source, const GridPass& pass) {
    return BleedThroughGrid(*source, pass, &source);
}

}  // namespace pngbleed
