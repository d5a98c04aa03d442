#include "bleed/grid_bleed.h"

#include <atomic>

#include "bleed/row_bands.h"
#include "bleed/row_comparer.h"
#include "image/pixel_format.h"
#include "image/pixel_rows.h"

namespace pngbleed {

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

BledImage BleedPixmapIfChanged(PixmapRef&& source, const GridPass& pass, int jobs) {
    const std::int32_t w = Width(*source);
    const std::int32_t h = Height(*source);
    const std::int32_t format = Format(*source);
    if (w == 0 || h == 0 || format <= 0 || format >= kFormatCount) return {std::move(source), false, nullptr};
    PixelGrid grid(w, h);
    const RowBands bands = RowBands::Cut(w, h, jobs);
    ForEachBand(bands, jobs, [&](std::int32_t top, std::int32_t end) {
        for (std::int32_t y = top; y < end; ++y) ReadPixelRow(*source, y, grid.Row(y));
    });
    pass(grid, w, h);
    std::atomic<bool> changed{false};
    ForEachBand(bands, jobs, [&](std::int32_t top, std::int32_t end) {
        RowComparer comparer(*source);
        for (std::int32_t y = top; y < end && !changed; ++y)
            if (!comparer.SameRow(y, grid.Row(y))) changed = true;
    });
    if (!changed) return {std::move(source), false, nullptr};
    source.reset();
    PixmapRef output = Create(w, h, format, 4);
    ForEachBand(bands, jobs, [&](std::int32_t top, std::int32_t end) {
        for (std::int32_t y = top; y < end; ++y) WritePixelRow(*output, y, grid.Row(y));
    });
    return {std::move(output), true, nullptr};
}

PixmapRef BleedPixmapWith(const TPixmap& source, const GridPass& pass) {
    return BleedThroughGrid(source, pass, nullptr);
}

PixmapRef BleedPixmapWith(PixmapRef&& source, const GridPass& pass) {
    return BleedThroughGrid(*source, pass, &source);
}

}  // namespace pngbleed
