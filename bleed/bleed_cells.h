#pragma once

#include <cstddef>
#include <cstdint>

#include "image/pixel_format.h"

namespace pngbleed {

// The colour of a hidden pixel's neighbours, added up. Four samples of up to
// 16 bits fit in 32 bits.
struct NeighbourSum {
    std::uint32_t red = 0, green = 0, blue = 0, count = 0;
};

// The pixel layouts the bleed passes work on. Each says where a pixel's
// samples lie (kStep units from one pixel to the next, rows stride units
// apart), how its alpha and colour read, and how a new colour is stored. A
// pixel is visible when its alpha is above the threshold, tested against
// the layout's form of it (Limit(threshold)); a store keeps the pixel's alpha and tells whether the pixel changed, or
// gives false where the caller judges that itself.

// ArgbPixel cells, 8 bits a sample: the grid the tool's pixmaps go through.
// Whether a pixel changed is judged in the pixmap's own format once the
// grid is written back (a format may not hold every colour), so the stores
// do not track it and the tool's pass stays as lean as it was.
struct ArgbCells {
    using Unit = ArgbPixel;
    static constexpr std::size_t kStep = 1;

    Unit* first;
    std::size_t stride;
    std::int32_t width, height;

    Unit* Row(std::int32_t y) const { return first + static_cast<std::size_t>(y) * stride; }
    // Alpha above the threshold is the whole value above the threshold's
    // top byte followed by ones: one comparison, as the test for alpha 0 was.
    static Unit Limit(std::uint32_t threshold) { return threshold >= 0xFF ? 0xFFFFFFFFu : threshold << 24 | 0xFFFFFFu; }
    static bool Visible(const Unit* pixel, Unit limit) { return *pixel > limit; }
    static bool Transparent(const Unit* pixel) { return *pixel <= 0xFFFFFFu; }
    static void Add(NeighbourSum& sum, const Unit* pixel) {
        sum.red += (*pixel >> 16) & 0xFF;
        sum.green += (*pixel >> 8) & 0xFF;
        sum.blue += *pixel & 0xFF;
        ++sum.count;
    }
    // The floor average of sum, whose count is at least 1.
    static bool StoreAverage(Unit* pixel, const NeighbourSum& sum) {
        *pixel = (*pixel & 0xFF000000u) | (sum.red / sum.count) << 16 | (sum.green / sum.count) << 8 |
                 (sum.blue / sum.count);
        return false;
    }
    // For a fully transparent pixel only.
    static bool StoreBlack(Unit* pixel) {
        *pixel = 0;
        return false;
    }
};

// Colour samples then an alpha sample, in memory order, 8 or 16 bits each:
// R, G, B, A (kChannels 4) or grey, alpha (kChannels 2). A caller's buffer or
// a raster, worked on where it lies. Only the samples of the rows' pixels are
// read or written, never the padding between rows. A grey pixel's sums go
// into red alone.
template <class Sample, std::size_t kChannels>
struct InterleavedCells {
    static_assert(kChannels == 2 || kChannels == 4);
    using Unit = Sample;
    static constexpr std::size_t kStep = kChannels;
    static constexpr std::size_t kAlpha = kChannels - 1;

    Unit* first;
    std::size_t stride;
    std::int32_t width, height;

    Unit* Row(std::int32_t y) const { return first + static_cast<std::size_t>(y) * stride; }
    static std::uint32_t Limit(std::uint32_t threshold) { return threshold; }
    static bool Visible(const Unit* pixel, std::uint32_t limit) { return pixel[kAlpha] > limit; }
    static bool Transparent(const Unit* pixel) { return pixel[kAlpha] == 0; }
    static void Add(NeighbourSum& sum, const Unit* pixel) {
        sum.red += pixel[0];
        if constexpr (kChannels == 4) {
            sum.green += pixel[1];
            sum.blue += pixel[2];
        }
        ++sum.count;
    }
    static bool StoreAverage(Unit* pixel, const NeighbourSum& sum) {
        return Store(pixel, sum.red / sum.count, sum.green / sum.count, sum.blue / sum.count);
    }
    // For a fully transparent pixel only.
    static bool StoreBlack(Unit* pixel) { return Store(pixel, 0, 0, 0); }

private:
    static bool Store(Unit* pixel, std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
        bool changed = pixel[0] != red;
        if constexpr (kChannels == 4) changed = changed || pixel[1] != green || pixel[2] != blue;
        pixel[0] = static_cast<Unit>(red);
        if constexpr (kChannels == 4) {
            pixel[1] = static_cast<Unit>(green);
            pixel[2] = static_cast<Unit>(blue);
        }
        return changed;
    }
};

template <class Sample>
using RgbaCells = InterleavedCells<Sample, 4>;
template <class Sample>
using GreyAlphaCells = InterleavedCells<Sample, 2>;

using Rgba8Cells = RgbaCells<std::uint8_t>;
using Rgba16Cells = RgbaCells<std::uint16_t>;
using GreyAlpha8Cells = GreyAlphaCells<std::uint8_t>;
using GreyAlpha16Cells = GreyAlphaCells<std::uint16_t>;

}  // namespace pngbleed
