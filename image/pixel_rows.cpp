/*
 * Moves whole rows between a pixmap's byte layouts and ARGB words. The format is chosen once per
 * row and a tight loop then walks the pixels, which lie side by side, so the pitch matters only
 * for finding the row's start. The caller supplies room for width words and a y inside the pixmap.
 */
#include "image/pixel_rows.h"

#include <algorithm>

namespace pngbleed {

void ReadPixelRow(const TPixmap& pixmap, std::int32_t y, ArgbPixel* out) {
    const std::int32_t w = pixmap.width;
    if (w <= 0) return;
    const std::uint8_t* p = pixmap.PixelPtr(0, y);
    ArgbPixel* end = out + w;
    switch (pixmap.format) {
    case FORMAT_A8:
        // The byte is widened to 32 unsigned bits before the shift; as a promoted int, a value of
        // 128 or more would run into the sign bit. The colour reads as white.
        for (; out != end; ++out, ++p) *out = ArgbPixel{p[0]} << 24 | 0x00FFFFFFu;
        break;
    case FORMAT_I8:
        // The multiplication copies the grey into all three colour bytes: 0x40 * 0x010101 =
        // 0x404040.
        for (; out != end; ++out, ++p) *out = 0xFF000000u | ArgbPixel{p[0]} * 0x010101u;
        break;
    case FORMAT_RGB888:
        for (; out != end; ++out, p += 3) *out = 0xFF000000u | ArgbPixel{p[0]} << 16 | ArgbPixel{p[1]} << 8 | p[2];
        break;
    case FORMAT_BGR888:
        for (; out != end; ++out, p += 3) *out = 0xFF000000u | ArgbPixel{p[2]} << 16 | ArgbPixel{p[1]} << 8 | p[0];
        break;
    case FORMAT_RGBA8888:
        for (; out != end; ++out, p += 4)
            *out = ArgbPixel{p[3]} << 24 | ArgbPixel{p[0]} << 16 | ArgbPixel{p[1]} << 8 | p[2];
        break;
    case FORMAT_BGRA8888:
        for (; out != end; ++out, p += 4)
            *out = ArgbPixel{p[3]} << 24 | ArgbPixel{p[2]} << 16 | ArgbPixel{p[1]} << 8 | p[0];
        break;
    default:
        // Formats without a case read as 0, and the buffer is still filled, so the caller never
        // sees leftovers.
        std::fill(out, end, ArgbPixel{0});
        break;
    }
}

void WritePixelRow(TPixmap& pixmap, std::int32_t y, const ArgbPixel* in) {
    const std::int32_t w = pixmap.width;
    if (w <= 0) return;
    std::uint8_t* p = pixmap.PixelPtr(0, y);
    const ArgbPixel* end = in + w;
    // The narrowing cast keeps the low 8 bits, so no mask is needed: 0x80FF4020 splits into a
    // 0x80, r 0xFF, g 0x40, b 0x20.
    const auto a = [](ArgbPixel v) { return static_cast<std::uint8_t>(v >> 24); };
    const auto r = [](ArgbPixel v) { return static_cast<std::uint8_t>(v >> 16); };
    const auto g = [](ArgbPixel v) { return static_cast<std::uint8_t>(v >> 8); };
    const auto b = [](ArgbPixel v) { return static_cast<std::uint8_t>(v); };
    switch (pixmap.format) {
    case FORMAT_A8:
        for (; in != end; ++in, ++p) *p = a(*in);
        break;
    case FORMAT_I8:
        // Alpha is lost here: a pixel written with alpha 0 reads back opaque.
        for (; in != end; ++in, ++p) *p = static_cast<std::uint8_t>((r(*in) + g(*in) + b(*in)) / 3);
        break;
    case FORMAT_RGB888:
        for (; in != end; ++in, p += 3) { p[0] = r(*in); p[1] = g(*in); p[2] = b(*in); }
        break;
    case FORMAT_BGR888:
        for (; in != end; ++in, p += 3) { p[0] = b(*in); p[1] = g(*in); p[2] = r(*in); }
        break;
    case FORMAT_RGBA8888:
        for (; in != end; ++in, p += 4) { p[0] = r(*in); p[1] = g(*in); p[2] = b(*in); p[3] = a(*in); }
        break;
    case FORMAT_BGRA8888:
        for (; in != end; ++in, p += 4) { p[0] = b(*in); p[1] = g(*in); p[2] = r(*in); p[3] = a(*in); }
        break;
    default:
        // The row stays unchanged for the other formats.
        break;
    }
}

}  // namespace pngbleed
