/*
 * Computes the expected result of a bleed with plain loops over 32-bit samples, and makes
 * repeatable random images to feed it. Which pixels count as coloured is kept apart from their
 * alpha, so a pixel filled by one ring can feed the next while its alpha stays unchanged.
 */
#include "tests/support/rgba_reference.h"

#include <random>

#include "bleed/bleed_settings.h"

namespace pngbleed::testing {

SampleImage ReferenceBleed(SampleImage image, int rings, std::uint32_t threshold) {
    const int w = image.width, h = image.height;
    const auto at = [w](int x, int y) { return static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + x; };
    std::vector<bool> coloured(image.pixels.size());
    for (std::size_t i = 0; i < coloured.size(); ++i) coloured[i] = image.pixels[i].alpha > threshold;
    for (int ring = 1; rings == kAllRings || ring <= rings; ++ring) {
        const std::vector<Samples> before = image.pixels;
        const std::vector<bool> colouredBefore = coloured;
        bool changed = false;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (colouredBefore[at(x, y)]) continue;
                // 64 bits wide, so four samples of any 32-bit value add up without overflow.
                std::uint64_t r = 0, g = 0, b = 0, n = 0;
                const int dx[] = {0, 0, 1, -1}, dy[] = {-1, 1, 0, 0};
                for (int k = 0; k < 4; ++k) {
                    const int nx = x + dx[k], ny = y + dy[k];
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h || !colouredBefore[at(nx, ny)]) continue;
                    const Samples& neighbour = before[at(nx, ny)];
                    r += neighbour.red, g += neighbour.green, b += neighbour.blue;
                    ++n;
                }
                if (n == 0) continue;
                Samples& pixel = image.pixels[at(x, y)];
                pixel.red = static_cast<std::uint32_t>(r / n);
                pixel.green = static_cast<std::uint32_t>(g / n);
                pixel.blue = static_cast<std::uint32_t>(b / n);
                coloured[at(x, y)] = changed = true;
            }
        }
        // Ends an unlimited run, and spares a limited one the rings that could change nothing.
        if (!changed) break;
    }
    for (std::size_t i = 0; i < coloured.size(); ++i)
        if (!coloured[i] && image.pixels[i].alpha == 0) image.pixels[i] = Samples{};
    return image;
}

SampleImage RandomSampleImage(unsigned seed, int width, int height, std::uint32_t top, int visibleOneIn,
                              std::uint32_t faintTop) {
    std::mt19937 random(seed);
    // Uses the generator's raw output, which the standard fixes, where its distributions may
    // differ between libraries. count must not be 0, so visibleOneIn has to be positive.
    const auto below = [&random](std::uint32_t count) { return static_cast<std::uint32_t>(random() % count); };
    SampleImage image{width, height, std::vector<Samples>(static_cast<std::size_t>(width) * height)};
    for (Samples& pixel : image.pixels) {
        pixel = {below(top + 1), below(top + 1), below(top + 1), 0};
        // With visibleOneIn 4, kind 0 is visible, 1 is faint, and 2 and 3 keep alpha 0; with 1, no
        // pixel is faint.
        const auto kind = below(static_cast<std::uint32_t>(visibleOneIn));
        if (kind == 0) pixel.alpha = 1 + below(top);
        else if (kind == 1) pixel.alpha = 1 + below(faintTop);
    }
    return image;
}

}  // namespace pngbleed::testing
