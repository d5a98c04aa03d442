/*
 * Compares BleedPixmap with a slow reference on a pixmap built from the input. The source's row
 * bytes are copied before the call, so the harness can tell afterwards that the bleed left its
 * argument alone. The reference is then computed from that same source and written through
 * WritePixel into a new pixmap of the same format, so both sides are compared as the bytes that
 * format can store.
 */
#include <cstring>
#include <vector>

#include "bleed/colour_bleed.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_targets.h"

namespace pngbleed::fuzz {

namespace {

constexpr const char* kBleed = "colour_bleed";
// The reference reads pixel by pixel: 4096 pixels (a row of 1024, a square
// of 64) take a few milliseconds under the sanitizers and reach every path.
constexpr std::int64_t kLargestBledPixels = std::int64_t{1} << 12;

// The formats with single-pixel access; the readers give only these.
constexpr std::int32_t kPixelFormats[] = {FORMAT_I8,     FORMAT_A8,       FORMAT_BGR888,
                                          FORMAT_RGB888, FORMAT_BGRA8888, FORMAT_RGBA8888};

// An alpha of 1 counts as much as 255: the average below is not weighted by alpha.
bool Visible(ArgbPixel pixel) { return (pixel >> 24) != 0; }

// The bleed written the plain way: from an untouched copy of the pixels, one
// pixel at a time, neighbours in a fixed list.
std::vector<ArgbPixel> ReferenceBleed(const TPixmap& source) {
    const std::int32_t w = source.width;
    const std::int32_t h = source.height;
    std::vector<ArgbPixel> before(static_cast<std::size_t>(w) * h);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) before[static_cast<std::size_t>(y) * w + x] = ReadPixel(source, x, y);

    std::vector<ArgbPixel> after(before);
    const std::int32_t dx[] = {0, 0, 1, -1};
    const std::int32_t dy[] = {-1, 1, 0, 0};
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            if (Visible(before[static_cast<std::size_t>(y) * w + x])) continue;
            std::uint32_t red = 0, green = 0, blue = 0, count = 0;
            for (int n = 0; n < 4; ++n) {
                const std::int32_t nx = x + dx[n];
                const std::int32_t ny = y + dy[n];
                if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                const ArgbPixel neighbour = before[static_cast<std::size_t>(ny) * w + nx];
                // A transparent neighbour may hold a leftover colour, which must enter neither the
                // sums nor the count.
                if (!Visible(neighbour)) continue;
                red += (neighbour >> 16) & 0xFF;
                green += (neighbour >> 8) & 0xFF;
                blue += neighbour & 0xFF;
                ++count;
            }
            // The division rounds down: two visible neighbours with red 255 and 0 give 255 / 2 =
            // 127. The top byte stays 0, so the pixel takes a colour but remains transparent. With
            // no visible neighbour it becomes 0 altogether, which drops any colour it hid and
            // avoids dividing by zero.
            after[static_cast<std::size_t>(y) * w + x] =
                count == 0 ? 0 : (red / count) << 16 | (green / count) << 8 | blue / count;
        }
    }
    return after;
}

// Copies the pixel bytes of each row and leaves out the padding, so pixmaps with different pitches
// can be compared.
std::vector<std::uint8_t> RowBytesOf(const TPixmap& pixmap) {
    std::vector<std::uint8_t> bytes;
    for (std::int32_t y = 0; y < pixmap.height; ++y) {
        const std::uint8_t* row = pixmap.PixelPtr(0, y);
        bytes.insert(bytes.end(), row, row + pixmap.RowBytes());
    }
    return bytes;
}

}  // namespace

int FuzzColourBleed(const std::uint8_t* data, std::size_t size) {
    InputReader input(data, size);
    PixmapRef source = FuzzedPixmap(input, kPixelFormats, std::size(kPixelFormats), kLargestBledPixels);
    if (!source) return 0;
    const std::vector<std::uint8_t> sourceBefore = RowBytesOf(*source);

    PixmapRef bled = BleedPixmap(*source);
    PNGBLEED_FUZZ_CHECK(kBleed, bled != nullptr);
    PNGBLEED_FUZZ_CHECK(kBleed, bled->width == source->width && bled->height == source->height);
    PNGBLEED_FUZZ_CHECK(kBleed, bled->format == source->format);
    // The result has rows aligned to 4 bytes whatever alignment the source was given, and also
    // when the source is a window with a wider pitch.
    PNGBLEED_FUZZ_CHECK(kBleed, bled->pitch == CheckedPitch(source->width, source->format, 4));
    PNGBLEED_FUZZ_CHECK(kBleed, RowBytesOf(*source) == sourceBefore);

    const std::vector<ArgbPixel> expected = ReferenceBleed(*source);
    PixmapRef reference = Create(source->width, source->height, source->format, 4);
    for (std::int32_t y = 0; y < source->height; ++y)
        for (std::int32_t x = 0; x < source->width; ++x)
            WritePixel(*reference, x, y, expected[static_cast<std::size_t>(y) * source->width + x]);
    PNGBLEED_FUZZ_CHECK(kBleed, RowBytesOf(*bled) == RowBytesOf(*reference));
    return 0;
}

}  // namespace pngbleed::fuzz
