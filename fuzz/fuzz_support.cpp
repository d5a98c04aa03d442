#include "fuzz/fuzz_support.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace pngbleed::fuzz {

void Fail(const char* harness, const char* what) {
    std::fprintf(stderr, "%s: check failed: %s\n", harness, what);
    std::abort();
}

std::shared_ptr<TMemoryStream> MemoryStreamOf(const std::uint8_t* data, std::size_t size) {
    return std::make_shared<TMemoryStream>(data, size);
}

namespace {

std::uint32_t Little32(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Large, yet small enough for the reader to accept.
bool IsLargeImage(std::int64_t width, std::int64_t height, std::int64_t largestAccepted) {
    const std::int64_t pixels = (width < 0 ? -width : width) * (height < 0 ? -height : height);
    return pixels > kLargestFuzzPixels && pixels <= largestAccepted;
}

}  // namespace

bool BmpDeclaresLargeImage(const std::uint8_t* data, std::size_t size) {
    std::uint8_t head[30] = {};
    std::memcpy(head, data, std::min(size, sizeof head));
    if (head[0] != 'B' || head[1] != 'M') return false;
    std::int64_t width = 0, height = 0, bits = 0;
    if (Little32(head + 14) == 12) {
        width = head[18] | head[19] << 8;
        height = head[20] | head[21] << 8;
        bits = head[24] | head[25] << 8;
    } else {
        width = static_cast<std::int32_t>(Little32(head + 18));
        height = static_cast<std::int32_t>(Little32(head + 22));
        bits = head[28] | head[29] << 8;
    }
    // The reader takes any size whose pixmap, rows padded to 4 bytes, fits in 2 GiB.
    const std::int64_t pitch = ((width < 0 ? -width : width) * (bits == 32 ? 4 : 3) + 3) / 4 * 4;
    const std::int64_t rows = height < 0 ? -height : height;
    const std::int64_t largest = pitch == 0 ? 0 : std::numeric_limits<std::int32_t>::max() / pitch;
    return rows <= largest && IsLargeImage(width, height, std::numeric_limits<std::int64_t>::max());
}

bool TgaDeclaresLargeImage(const std::uint8_t* data, std::size_t size) {
    std::uint8_t head[18] = {};
    std::memcpy(head, data, std::min(size, sizeof head));
    return IsLargeImage(head[12] | head[13] << 8, head[14] | head[15] << 8, std::int64_t{4096} * 4096);
}

bool JpegDeclaresLargeImage(const std::uint8_t* data, std::size_t size) {
    // Any start-of-frame marker (0xFFC0 to 0xFFCF but for DHT, JPG and DAC),
    // wherever it lies: libjpeg skips what it does not understand.
    for (std::size_t i = 0; i + 9 <= size; ++i) {
        if (data[i] != 0xFF || (data[i + 1] & 0xF0) != 0xC0) continue;
        const std::uint8_t kind = data[i + 1];
        if (kind == 0xC4 || kind == 0xC8 || kind == 0xCC) continue;
        const std::int64_t height = data[i + 5] << 8 | data[i + 6];
        const std::int64_t width = data[i + 7] << 8 | data[i + 8];
        const std::int64_t components = i + 9 < size && data[i + 9] > 0 ? data[i + 9] : 1;
        if (IsLargeImage(width, height, (std::int64_t{1} << 30) / components)) return true;
    }
    return false;
}

bool DeclaresLargeImage(const std::uint8_t* data, std::size_t size) {
    return BmpDeclaresLargeImage(data, size) || TgaDeclaresLargeImage(data, size) || JpegDeclaresLargeImage(data, size);
}

void CheckLoadedPixmap(const char* harness, const TPixmap& pixmap) {
    PNGBLEED_FUZZ_CHECK(harness, pixmap.width >= 0 && pixmap.height >= 0);
    const std::int32_t f = pixmap.format;
    PNGBLEED_FUZZ_CHECK(harness, f == FORMAT_I8 || f == FORMAT_BGR888 || f == FORMAT_RGB888 ||
                                     f == FORMAT_BGRA8888 || f == FORMAT_RGBA8888);
    PNGBLEED_FUZZ_CHECK(harness, pixmap.pitch >= pixmap.RowBytes());
    PNGBLEED_FUZZ_CHECK(harness, pixmap.pixels != nullptr);
    // Reading every byte lets AddressSanitizer see storage that is too short;
    // the sum keeps the reads from being optimised away.
    volatile std::uint32_t sum = 0;
    // A pixmap 0 pixels wide may have two billion rows and no bytes at all.
    if (pixmap.RowBytes() == 0) return;
    for (std::int32_t y = 0; y < pixmap.height; ++y) {
        const std::uint8_t* row = pixmap.PixelPtr(0, y);
        std::uint32_t rowSum = 0;
        for (std::int64_t i = 0; i < pixmap.RowBytes(); ++i) rowSum += row[i];
        sum = sum + rowSum;
    }
}

PixmapRef FuzzedPixmap(InputReader& input, const std::int32_t* formats, std::size_t formatCount,
                       std::int64_t maxPixels) {
    const std::int32_t format = formats[input.Byte() % formatCount];
    const std::uint8_t shape = input.Byte();
    // Alignments 1 to 16; the low bits of the shape byte pick one.
    const std::int32_t align = 1 + (shape & 0x0F);
    const bool windowed = (shape & 0x10) != 0;
    std::int32_t width = input.Short() % 1025;
    std::int32_t height = input.Short() % 1025;
    if (std::int64_t{width} * height > maxPixels) height = static_cast<std::int32_t>(maxPixels / (width ? width : 1));

    // A window starts one pixel in and leaves one pixel on every side.
    const std::int32_t margin = windowed ? 1 : 0;
    PixmapRef outer = CreateChecked(width + 2 * margin, height + 2 * margin, format, align);
    if (!outer) return nullptr;
    // Row padding and the window's margin hold a marker no pixel may pick up.
    std::memset(outer->pixels, 0xA5, static_cast<std::size_t>(outer->capacity));
    const std::uint8_t* source = input.Rest();
    const std::size_t sourceSize = input.RestSize();
    const std::int64_t rowBytes = outer->RowBytes();
    std::size_t next = 0;
    for (std::int32_t y = 0; y < outer->height; ++y) {
        std::uint8_t* row = outer->PixelPtr(0, y);
        for (std::int64_t i = 0; i < rowBytes; ++i) {
            row[i] = sourceSize ? source[next] : static_cast<std::uint8_t>(i);
            if (sourceSize && ++next == sourceSize) next = 0;
        }
    }
    if (!windowed) return outer;
    return outer->Window(margin, margin, width, height);
}

}  // namespace pngbleed::fuzz
