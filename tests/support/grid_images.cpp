/*
 * Exercises grid passes from two sides: one function copies rows of pixels into a PixelGrid, lets
 * the pass change it and copies the cells back, while the other works out the expected rings with
 * plain loops of its own. Both take the width from the first row, so an image needs at least one
 * row, and rows of equal length.
 */
#include "tests/support/grid_images.h"

#include "bleed/ring_bleed.h"

namespace pngbleed::testing {

GridImage RunGridPass(const GridImage& image, const GridPass& pass) {
    const auto h = static_cast<std::int32_t>(image.size()), w = static_cast<std::int32_t>(image[0].size());
    PixelGrid grid(w, h);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) grid.At(x, y) = image[y][x];
    pass(grid, w, h);
    GridImage out = image;
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) out[y][x] = grid.At(x, y);
    return out;
}

GridImage ReferenceRings(GridImage image, int rings) {
    const int h = static_cast<int>(image.size()), w = static_cast<int>(image[0].size());
    std::vector<std::vector<bool>> coloured(h, std::vector<bool>(w));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) coloured[y][x] = (image[y][x] >> 24) != 0;
    for (int ring = 1; rings == kAllRings || ring <= rings; ++ring) {
        const GridImage before = image;
        const auto colouredBefore = coloured;
        bool changed = false;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (colouredBefore[y][x]) continue;
                unsigned r = 0, g = 0, b = 0, n = 0;
                const int dx[] = {0, 0, 1, -1}, dy[] = {-1, 1, 0, 0};
                for (int k = 0; k < 4; ++k) {
                    const int nx = x + dx[k], ny = y + dy[k];
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h || !colouredBefore[ny][nx]) continue;
                    r += (before[ny][nx] >> 16) & 255, g += (before[ny][nx] >> 8) & 255, b += before[ny][nx] & 255;
                    ++n;
                }
                if (n == 0) continue;
                // Each channel's sum is divided on its own and rounds down, and alpha stays 0:
                // between 0xFFFF0000 and 0xFF0000FF the cell becomes 0x007F007F, as 255 / 2 gives
                // 127.
                image[y][x] = (r / n) << 16 | (g / n) << 8 | (b / n);
                coloured[y][x] = changed = true;
            }
        }
        // A ring that colours nothing leaves nothing for a later one to build on; with kAllRings
        // this is the loop's only way out.
        if (!changed) break;
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (!coloured[y][x]) image[y][x] = 0;
    return image;
}

}  // namespace pngbleed::testing
