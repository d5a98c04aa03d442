#include "bleed/ring_bleed.h"

#include <vector>

namespace pngbleed {

namespace {

constexpr ArgbPixel kAlphaMask = 0xFF000000u;
constexpr std::int32_t kUncoloured = -1;

}  // namespace

void BleedRings(PixelGrid& grid, std::int32_t w, std::int32_t h, int rings) {
    if (w <= 0 || h <= 0) return;
    const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    ArgbPixel* cells = grid.Row(0);
    // The ring that coloured each cell: 0 for visible cells.
    std::vector<std::int32_t> ring(count, kUncoloured);
    for (std::size_t i = 0; i < count; ++i)
        if (cells[i] & kAlphaMask) ring[i] = 0;

    // Calls visit(neighbour index) for the 4-neighbours of cell i inside the grid.
    const auto forNeighbours = [w, h](std::size_t i, auto&& visit) {
        const auto x = static_cast<std::int32_t>(i % static_cast<std::size_t>(w));
        const auto y = static_cast<std::int32_t>(i / static_cast<std::size_t>(w));
        if (y > 0) visit(i - static_cast<std::size_t>(w));
        if (y < h - 1) visit(i + static_cast<std::size_t>(w));
        if (x < w - 1) visit(i + 1);
        if (x > 0) visit(i - 1);
    };

    std::vector<std::size_t> frontier;
    for (std::size_t i = 0; i < count; ++i) {
        if (ring[i] != kUncoloured) continue;
        bool touches = false;
        forNeighbours(i, [&](std::size_t n) { touches = touches || ring[n] == 0; });
        if (touches) frontier.push_back(i);
    }

    std::vector<std::size_t> next;
    std::int32_t lastRing = 0;
    for (std::int32_t current = 1; !frontier.empty() && (rings == kAllRings || current <= rings); ++current) {
        for (std::size_t i : frontier) ring[i] = current;
        // Only cells of the ring before contribute, and they are final, so
        // every colour is taken from the state before this ring.
        for (std::size_t i : frontier) {
            std::uint32_t red = 0, green = 0, blue = 0, n = 0;
            forNeighbours(i, [&](std::size_t k) {
                if (ring[k] != current - 1) return;
                red += (cells[k] >> 16) & 0xFF;
                green += (cells[k] >> 8) & 0xFF;
                blue += cells[k] & 0xFF;
                ++n;
            });
            cells[i] = (red / n) << 16 | (green / n) << 8 | (blue / n);
        }
        lastRing = current;
        next.clear();
        for (std::size_t i : frontier) {
            forNeighbours(i, [&](std::size_t k) {
                if (ring[k] != kUncoloured) return;
                ring[k] = current + 1;  // queued once, coloured next ring
                next.push_back(k);
            });
        }
        frontier.swap(next);
    }
    // Cells no ring reached, and those queued for a ring that never ran.
    for (std::size_t i = 0; i < count; ++i)
        if (ring[i] == kUncoloured || ring[i] > lastRing) cells[i] = 0;
}

GridPass RingPass(int rings) {
    if (rings == 1) return BleedTransparentEdges;
    return [rings](PixelGrid& grid, std::int32_t w, std::int32_t h) { BleedRings(grid, w, h, rings); };
}

PixmapRef BleedPixmapRings(const TPixmap& source, int rings) { return BleedPixmapWith(source, RingPass(rings)); }

}  // namespace pngbleed
