/*
 * Builds mirrored, colour-keyed and resized images, each in a freshly created pixmap. The mirrors
 * move strips one pixel thick in the source's own format, through Window and Paste. The colour key
 * and the scaler work on RGBA bytes instead: a pixmap in another format is converted first, and
 * that copy has to stay held until the last pixel is read. The scaler turns each finished row back
 * into the source's format, while the colour key's result stays RGBA.
 */
#include "image/pixmap_transforms.h"

#include <cmath>
#include <vector>

namespace pngbleed {

namespace {

// Null when the pixmap is already FORMAT_RGBA8888, else a converted copy that
// the caller holds while it works on it.
PixmapRef RgbaCopyUnlessRgba(const TPixmap& pixmap) {
    return pixmap.format == FORMAT_RGBA8888 ? nullptr : pixmap.Convert(FORMAT_RGBA8888);
}

}  // namespace

PixmapRef MirrorHorizontal(TPixmap& pixmap) {
    PixmapRef result = Create(pixmap.width, pixmap.height, pixmap.format, 4);
    // With a width of 5, x = 1 takes source column 3. The window is a temporary that lives until
    // Paste returns.
    for (std::int32_t x = 0; x < pixmap.width; ++x)
        result->Paste(*pixmap.Window(pixmap.width - 1 - x, 0, 1, pixmap.height), x, 0);
    return result;
}

PixmapRef MirrorVertical(TPixmap& pixmap) {
    PixmapRef result = Create(pixmap.width, pixmap.height, pixmap.format, 4);
    for (std::int32_t y = 0; y < pixmap.height; ++y)
        result->Paste(*pixmap.Window(0, pixmap.height - 1 - y, pixmap.width, 1), 0, y);
    return result;
}

PixmapRef ApplyColourKey(const TPixmap& pixmap, std::int32_t red, std::int32_t green, std::int32_t blue) {
    const PixmapRef converted = RgbaCopyUnlessRgba(pixmap);
    const TPixmap& s = converted ? *converted : pixmap;
    const std::int32_t w = s.width;
    const std::int32_t h = s.height;
    const auto isKey = [&](std::int32_t x, std::int32_t y) {
        const std::uint8_t* p = s.PixelPtr(x, y);
        // The key arrives as 32-bit numbers, so a component outside 0 to 255 matches no pixel and
        // the result is an opaque copy. Alpha plays no part in the match.
        return p[0] == red && p[1] == green && p[2] == blue;
    };
    PixmapRef result = Create(w, h, FORMAT_RGBA8888, 4);
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            std::uint8_t* out = result->PixelPtr(x, y);
            const std::uint8_t* in = s.PixelPtr(x, y);
            if (!isKey(x, y)) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                out[3] = 255;
                continue;
            }
            // Neighbours are read from the source, so the scan order cannot matter.
            std::uint32_t sum[3] = {0, 0, 0};
            std::uint32_t count = 0;
            for (std::int32_t ny = y - 1; ny <= y + 1; ++ny) {
                for (std::int32_t nx = x - 1; nx <= x + 1; ++nx) {
                    // The range tests come first because PixelPtr does not check coordinates. The
                    // centre pixel needs no test of its own: it has the key colour, so isKey drops
                    // it.
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h || isKey(nx, ny)) continue;
                    const std::uint8_t* n = s.PixelPtr(nx, ny);
                    sum[0] += n[0];
                    sum[1] += n[1];
                    sum[2] += n[2];
                    ++count;
                }
            }
            // Integer division rounds down: neighbours of 10, 20 and 25 give 55 / 3 = 18.
            for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(count ? sum[c] / count : 0);
            out[3] = 0;
        }
    }
    return result;
}

PixmapRef ScaleBilinear(const TPixmap& pixmap, std::int32_t width, std::int32_t height) {
    const PixmapRef converted = RgbaCopyUnlessRgba(pixmap);
    const TPixmap& s = converted ? *converted : pixmap;
    // Positions and weights are single precision and only the blend is
    // double: that combination decides which way each byte truncates.
    const float xs = static_cast<float>(s.width) / static_cast<float>(width);
    const float ys = static_cast<float>(s.height) / static_cast<float>(height);
    PixmapRef result = Create(width, height, pixmap.format, 4);
    std::vector<std::uint8_t> scratch(static_cast<std::size_t>(width) * 4, 0);
    // An empty source has no pixel to sample: the result is transparent black.
    const bool empty = s.width <= 0 || s.height <= 0;
    for (std::int32_t j = 0; j < height; ++j) {
        if (empty) {
            ConvertPixelRun(scratch.data(), FORMAT_RGBA8888, result->PixelPtr(0, j), result->format, width);
            continue;
        }
        // Lines up pixel centres: shrinking 4 rows to 2 makes ys 2, so row 0 falls at 0.5 and
        // blends source rows 0 and 1 equally.
        const float fy = (static_cast<float>(j) + 0.5f) * ys - 0.5f;
        // A plain cast would not do: enlarging 2 rows to 4 puts row 0 at -0.25, which a cast turns
        // into 0 with a negative weight. floor gives -1, which the clamp below catches.
        std::int32_t iy = static_cast<std::int32_t>(std::floor(fy));
        float ty = fy - static_cast<float>(iy);
        // Byte step to the row below, as dx is to the next pixel. Clamping zeroes the step, so
        // both samples are the same edge pixel.
        std::ptrdiff_t dy = s.pitch;
        // The clamps test the floored coordinate, so the last row is never
        // blended with a row beyond it.
        if (iy < 0) {
            iy = 0, ty = 0, dy = 0;
        } else if (iy >= s.height - 1) {
            iy = s.height - 1, ty = 0, dy = 0;
        }
        for (std::int32_t i = 0; i < width; ++i) {
            const float fx = (static_cast<float>(i) + 0.5f) * xs - 0.5f;
            std::int32_t ix = static_cast<std::int32_t>(std::floor(fx));
            float tx = fx - static_cast<float>(ix);
            std::ptrdiff_t dx = 4;
            if (ix < 0) {
                ix = 0, tx = 0, dx = 0;
            } else if (ix >= s.width - 1) {
                ix = s.width - 1, tx = 0, dx = 0;
            }
            const std::uint8_t* q = s.PixelPtr(ix, iy);
            for (int c = 0; c < 4; ++c) {
                const double a = q[c], b = q[c + dx], e = q[c + dy], g = q[c + dy + dx];
                const double top = a + (b - a) * tx;
                const double bottom = e + (g - e) * tx;
                const double value = top + (bottom - top) * ty;
                scratch[static_cast<std::size_t>(i) * 4 + c] = static_cast<std::uint8_t>(value);
            }
        }
        ConvertPixelRun(scratch.data(), FORMAT_RGBA8888, result->PixelPtr(0, j), result->format, width);
    }
    return result;
}

}  // namespace pngbleed
