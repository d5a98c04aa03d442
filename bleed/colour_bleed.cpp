#include "bleed/colour_bleed.h"

#include <algorithm>
#include <vector>

#include "bleed/bleed_passes.h"
#include "bleed/grid_bleed.h"
#include "bleed/row_bands.h"

namespace pngbleed {

// The scan order is free: only hidden cells are written, a written cell
// keeps its alpha and so stays hidden, and only visible neighbours enter a
// sum. So each sum sees neighbours' values from before the pass, whatever
// was written so far, and the cells can be walked row by row, in memory
// order.
namespace {

// Inlined into each caller, so the tool's pass below compiles with its
// threshold of 0 as a constant. Rows top to end - 1; their neighbours may
// lie outside.
template <class Cells>
[[gnu::always_inline]] inline bool BleedEdgeRows(const Cells& cells, std::uint32_t threshold, std::int32_t top,
                                                 std::int32_t end) {
    constexpr std::size_t step = Cells::kStep;
    const std::int32_t w = cells.width;
    const std::int32_t h = cells.height;
    const auto limit = Cells::Limit(threshold);
    bool changed = false;
    for (std::int32_t y = top; y < end; ++y) {
        auto* row = cells.Row(y);
        const auto* above = y > 0 ? cells.Row(y - 1) : nullptr;
        const auto* below = y < h - 1 ? cells.Row(y + 1) : nullptr;
        for (std::int32_t x = 0; x < w; ++x) {
            auto* pixel = row + static_cast<std::size_t>(x) * step;
            if (Cells::Visible(pixel, limit)) continue;
            NeighbourSum sum;
            const auto addIfVisible = [&sum, limit](const auto* neighbour) {
                if (Cells::Visible(neighbour, limit)) Cells::Add(sum, neighbour);
            };
            if (above) addIfVisible(above + static_cast<std::size_t>(x) * step);
            if (below) addIfVisible(below + static_cast<std::size_t>(x) * step);
            if (x < w - 1) addIfVisible(pixel + step);
            if (x > 0) addIfVisible(pixel - step);
            if (sum.count != 0)
                changed |= Cells::StoreAverage(pixel, sum);
            else if (Cells::Transparent(pixel))
                changed |= Cells::StoreBlack(pixel);
        }
    }
    return changed;
}

// bleedRows(top, end) over every row, in bands on up to jobs threads. First
// each band's rows but its top one, while no thread writes the top rows: a
// band reads only its own rows and the top row of the band below, so no
// pixel is read on one thread while another writes it. Then, on this
// thread, the top rows, whose neighbours are final by then. The result is
// the one pass's, whatever the bands.
template <class Cells, class BleedRows>
bool InBands(const Cells& cells, int jobs, BleedRows&& bleedRows) {
    const RowBands bands = RowBands::Cut(cells.width, cells.height, jobs);
    if (bands.count == 1) return bleedRows(0, cells.height);
    std::vector<char> changed(bands.count, 0);  // a byte a band: no two threads store to one
    ForEachBand(bands, jobs, [&](std::int32_t top, std::int32_t end) {
        const std::size_t k = static_cast<std::size_t>(top / bands.rowsPerBand);
        changed[k] = bleedRows(top == 0 ? 0 : top + 1, end);
    });
    bool any = std::find(changed.begin(), changed.end(), 1) != changed.end();
    for (std::size_t k = 1; k < bands.count; ++k) any |= bleedRows(bands.Top(k), bands.Top(k) + 1);
    return any;
}

}  // namespace

template <class Cells>
bool BleedEdgesOf(const Cells& cells, std::uint32_t threshold, int jobs) {
    return InBands(cells, jobs, [&](std::int32_t top, std::int32_t end) {
        return BleedEdgeRows(cells, threshold, top, end);
    });
}

template bool BleedEdgesOf<ArgbCells>(const ArgbCells&, std::uint32_t, int);
template bool BleedEdgesOf<Rgba8Cells>(const Rgba8Cells&, std::uint32_t, int);
template bool BleedEdgesOf<Rgba16Cells>(const Rgba16Cells&, std::uint32_t, int);
template bool BleedEdgesOf<GreyAlpha8Cells>(const GreyAlpha8Cells&, std::uint32_t, int);
template bool BleedEdgesOf<GreyAlpha16Cells>(const GreyAlpha16Cells&, std::uint32_t, int);

void BleedTransparentEdges(PixelGrid& grid, std::int32_t w, std::int32_t h) {
    BleedEdgeRows(ArgbCells{grid.Row(0), static_cast<std::size_t>(w), w, h}, 0, 0, h);
}

PixmapRef BleedPixmap(const TPixmap& source) { return BleedPixmapWith(source, BleedTransparentEdges); }

}  // namespace pngbleed
