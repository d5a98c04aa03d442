#include "bleed/ring_bleed.h"

#include <vector>

#include "bleed/bleed_passes.h"

namespace pngbleed {

namespace {

constexpr std::int32_t kUncoloured = -1;

// A pixel by its index (y × width + x), with its place in the rows.
template <class Cells>
struct PixelPlace {
    std::size_t index;
    std::int32_t x, y;
    typename Cells::Unit* pixel;
};

template <class Cells>
PixelPlace<Cells> PlaceOf(const Cells& cells, std::size_t i) {
    const auto x = static_cast<std::int32_t>(i % static_cast<std::size_t>(cells.width));
    const auto y = static_cast<std::int32_t>(i / static_cast<std::size_t>(cells.width));
    return {i, x, y, cells.Row(y) + static_cast<std::size_t>(x) * Cells::kStep};
}

// Calls visit(index, pixel) for the 4-neighbours of a pixel inside the image.
template <class Cells, class Visit>
void ForNeighbours(const Cells& cells, const PixelPlace<Cells>& at, Visit&& visit) {
    const auto w = static_cast<std::size_t>(cells.width);
    if (at.y > 0) visit(at.index - w, at.pixel - cells.stride);
    if (at.y < cells.height - 1) visit(at.index + w, at.pixel + cells.stride);
    if (at.x < cells.width - 1) visit(at.index + 1, at.pixel + Cells::kStep);
    if (at.x > 0) visit(at.index - 1, at.pixel - Cells::kStep);
}

}  // namespace

template <class Cells>
bool BleedRingsOf(const Cells& image, int rings, std::uint32_t threshold) {
    // A copy of its own: no store into the pixels or the rings can change
    // the sizes, so they stay in registers.
    const Cells cells = image;
    const std::int32_t w = cells.width;
    const std::int32_t h = cells.height;
    if (w <= 0 || h <= 0) return false;
    constexpr std::size_t step = Cells::kStep;
    const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    // The ring that coloured each pixel: 0 for visible pixels.
    std::vector<std::int32_t> ring(count, kUncoloured);
    const auto limit = Cells::Limit(threshold);
    for (std::int32_t y = 0; y < h; ++y) {
        const auto* row = cells.Row(y);
        std::int32_t* rowRings = ring.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        for (std::int32_t x = 0; x < w; ++x)
            if (Cells::Visible(row + static_cast<std::size_t>(x) * step, limit)) rowRings[x] = 0;
    }

    std::vector<std::size_t> frontier;
    for (std::size_t i = 0; i < count; ++i) {
        if (ring[i] != kUncoloured) continue;
        bool touches = false;
        ForNeighbours(cells, PlaceOf(cells, i), [&](std::size_t n, const auto*) { touches = touches || ring[n] == 0; });
        if (touches) frontier.push_back(i);
    }

    bool changed = false;
    std::vector<std::size_t> next;
    std::int32_t lastRing = 0;
    for (std::int32_t current = 1; !frontier.empty() && (rings == kAllRings || current <= rings); ++current) {
        for (std::size_t i : frontier) ring[i] = current;
        // Only pixels of the ring before contribute, and they are final, so
        // every colour is taken from the state before this ring.
        for (std::size_t i : frontier) {
            const PixelPlace<Cells> at = PlaceOf(cells, i);
            NeighbourSum sum;
            ForNeighbours(cells, at, [&](std::size_t k, const auto* neighbour) {
                if (ring[k] == current - 1) Cells::Add(sum, neighbour);
            });
            changed |= Cells::StoreAverage(at.pixel, sum);
        }
        lastRing = current;
        next.clear();
        for (std::size_t i : frontier) {
            ForNeighbours(cells, PlaceOf(cells, i), [&](std::size_t k, const auto*) {
                if (ring[k] != kUncoloured) return;
                ring[k] = current + 1;  // queued once, coloured next ring
                next.push_back(k);
            });
        }
        frontier.swap(next);
    }
    // Hidden pixels no ring reached, and those queued for a ring that never
    // ran: black when fully transparent, as they were otherwise.
    for (std::int32_t y = 0; y < h; ++y) {
        auto* row = cells.Row(y);
        const std::int32_t* rowRings = ring.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        for (std::int32_t x = 0; x < w; ++x) {
            const std::int32_t reached = rowRings[x];
            auto* pixel = row + static_cast<std::size_t>(x) * step;
            if ((reached == kUncoloured || reached > lastRing) && Cells::Transparent(pixel))
                changed |= Cells::StoreBlack(pixel);
        }
    }
    return changed;
}

template bool BleedRingsOf<ArgbCells>(const ArgbCells&, int, std::uint32_t);
template bool BleedRingsOf<Rgba8Cells>(const Rgba8Cells&, int, std::uint32_t);
template bool BleedRingsOf<Rgba16Cells>(const Rgba16Cells&, int, std::uint32_t);
template bool BleedRingsOf<GreyAlpha8Cells>(const GreyAlpha8Cells&, int, std::uint32_t);
template bool BleedRingsOf<GreyAlpha16Cells>(const GreyAlpha16Cells&, int, std::uint32_t);

void BleedRings(PixelGrid& grid, std::int32_t w, std::int32_t h, int rings) {
    BleedRingsOf(ArgbCells{grid.Row(0), static_cast<std::size_t>(w), w, h}, rings, 0);
}

GridPass BleedPass(const BleedSettings& settings, int jobs) {
    if (settings.rings == 1 && settings.alphaThreshold == 0 && jobs <= 1) return BleedTransparentEdges;
    return [settings, jobs](PixelGrid& grid, std::int32_t w, std::int32_t h) {
        BleedGrid(grid, w, h, settings, jobs);
    };
}

bool BleedGrid(PixelGrid& grid, std::int32_t w, std::int32_t h, const BleedSettings& settings, int jobs) {
    return BleedCells(ArgbCells{grid.Row(0), static_cast<std::size_t>(w), w, h}, settings, jobs);
}

}  // namespace pngbleed
