/*
 * Creates pixmaps and gives access to their pixels. CreateCheckedWithSlack does the allocation for
 * the other creating functions, which differ in whether a failure is a null or an exception;
 * CreateStatic instead wraps memory it does not own. Access by position goes through PixelPtr, and
 * whole runs are copied or converted by the functions of pixel_format.h. Coordinates are not
 * checked, so callers must keep them inside the pixmap.
 */
#include "image/pixmap.h"

#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "image/large_buffer.h"

namespace pngbleed {

namespace {

// Held in 64 bits so that sizes are computed wide and compared before they are narrowed.
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// make_shared cannot reach the protected constructor.
struct PixmapAllocation : TPixmap {};

// Stores the bytes WritePixel stores for value; formats 1 to 6 only.
void StorePixel(std::uint8_t* p, std::int32_t format, ArgbPixel value) {
    const auto a = static_cast<std::uint8_t>(value >> 24);
    const auto r = static_cast<std::uint8_t>(value >> 16);
    const auto g = static_cast<std::uint8_t>(value >> 8);
    const auto b = static_cast<std::uint8_t>(value);
    switch (format) {
    case FORMAT_A8: p[0] = a; break;
    // The bytes are promoted to int before adding: 200, 100, 50 gives 350 / 3 = 116.
    case FORMAT_I8: p[0] = static_cast<std::uint8_t>((r + g + b) / 3); break;
    case FORMAT_RGB888: p[0] = r; p[1] = g; p[2] = b; break;
    case FORMAT_BGR888: p[0] = b; p[1] = g; p[2] = r; break;
    case FORMAT_RGBA8888: p[0] = r; p[1] = g; p[2] = b; p[3] = a; break;
    case FORMAT_BGRA8888: p[0] = b; p[1] = g; p[2] = r; p[3] = a; break;
    default: break;
    }
}

// Relies on the six codes from FORMAT_I8 to FORMAT_RGBA8888 being consecutive. Adding a code
// between them needs a case in StorePixel and in ReadPixel.
bool IsPixelAccessFormat(std::int32_t format) { return format >= FORMAT_I8 && format <= FORMAT_RGBA8888; }

}  // namespace

// The bytes from one row to the next, or -1 when the arguments are invalid or the result does not
// fit in 32 bits. A width of 0 is valid and gives 0.
std::int64_t CheckedPitch(std::int32_t width, std::int32_t format, std::int32_t align) {
    if (width < 0 || align < 1 || !IsKnownFormat(format)) return -1;
    const std::int64_t rowBytes = static_cast<std::int64_t>(width) * FormatByteSize[format];
    // Rounds up to a multiple of align, which need not be a power of two: 5 pixels of RGB888 are
    // 15 bytes, and with align 4 that is (15 + 3) / 4 * 4 = 16.
    const std::int64_t pitch = (rowBytes + align - 1) / align * align;
    return pitch > kInt32Max ? -1 : pitch;
}

PixmapRef CreateChecked(std::int32_t width, std::int32_t height, std::int32_t format, std::int32_t align) {
    return CreateCheckedWithSlack(width, height, format, align, 0);
}

PixmapRef CreateCheckedWithSlack(std::int32_t width, std::int32_t height, std::int32_t format, std::int32_t align,
                                 std::size_t slackBytes) {
    const std::int64_t pitch = CheckedPitch(width, format, align);
    // Both factors are at most the 32-bit maximum, so their product fits in 64 bits and the
    // comparison can be trusted to see the true size.
    if (pitch < 0 || height < 0 || pitch * height > kInt32Max) return nullptr;
    // The check above keeps the difference from going negative, which the cast would turn into a
    // huge allowance.
    if (slackBytes > static_cast<std::size_t>(kInt32Max - pitch * height)) return nullptr;
    // Covers the pixmap object as well as its pixels: running out of memory for either gives a
    // null.
    try {
        auto pixmap = std::make_shared<PixmapAllocation>();
        // Fits in 32 bits by the two checks above. It counts the slack, whereas pitch and height
        // describe only the image; an empty image has capacity 0 although one byte is allocated.
        const auto capacity = static_cast<std::int32_t>(pitch * height + static_cast<std::int64_t>(slackBytes));
        // Storage is left uninitialised, as the pixel bytes are written by the caller.
        pixmap->_storage.reset(new std::uint8_t[capacity > 0 ? capacity : 1]);
        AdviseLargeBuffer(pixmap->_storage.get(), static_cast<std::size_t>(capacity));
        pixmap->pixels = pixmap->_storage.get();
        pixmap->width = width;
        pixmap->height = height;
        pixmap->pitch = static_cast<std::int32_t>(pitch);
        pixmap->format = format;
        pixmap->capacity = capacity;
        return pixmap;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

PixmapRef TPixmap::Create(std::int32_t width, std::int32_t height, std::int32_t format, std::int32_t align) {
    const std::int64_t pitch = CheckedPitch(width, format, align);
    // The same test as in CreateCheckedWithSlack, repeated to tell the two failures apart. Once it
    // has passed, a null from CreateChecked can only mean that memory ran out.
    if (pitch < 0 || height < 0 || pitch * height > kInt32Max)
        throw std::length_error("pixmap size cannot be represented");
    PixmapRef pixmap = CreateChecked(width, height, format, align);
    if (!pixmap) throw std::bad_alloc();
    return pixmap;
}

PixmapRef TPixmap::CreateStatic(std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t pitch,
                                std::int32_t format) {
    // Only the object is allocated; the pixels stay the caller's and must outlive the pixmap.
    // Nothing is validated, so pitch and format must describe the memory truly.
    auto pixmap = std::make_shared<PixmapAllocation>();
    pixmap->pixels = pixels;
    pixmap->width = width;
    pixmap->height = height;
    pixmap->pitch = pitch;
    pixmap->format = format;
    // Stands where an allocated pixmap has its byte count; _storage is left unset.
    pixmap->capacity = -1;
    return pixmap;
}

std::int64_t TPixmap::RowBytes() const {
    // Pixel bytes only, without the padding that pitch includes.
    return IsKnownFormat(format) ? static_cast<std::int64_t>(width) * FormatByteSize[format] : 0;
}

std::uint8_t* TPixmap::PixelPtr(std::int32_t x, std::int32_t y) const {
    // The offsets are computed in pointer width, so a large y times pitch does not overflow 32
    // bits. With RGB888 at a pitch of 16, pixel (2, 3) lies at 3 * 16 + 2 * 3 = 54. The format
    // must be a known code, as it indexes the size table.
    return pixels + static_cast<std::ptrdiff_t>(y) * pitch + static_cast<std::ptrdiff_t>(x) * FormatByteSize[format];
}

PixmapRef TPixmap::Window(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    // The window shares the parent's bytes, so writes through it show in the parent. It keeps the
    // parent's pitch, since its next row starts one parent row further on.
    PixmapRef window = CreateStatic(PixelPtr(x, y), w, h, pitch, format);
    // Keeps the parent, and so the pixels, alive as long as the window. This needs a parent
    // already held by a shared_ptr, as the creating functions give.
    window->_source = shared_from_this();
    return window;
}

PixmapRef TPixmap::Copy() const {
    PixmapRef copy = Create(width, height, format, 4);
    // Row by row because the pitches can differ: a 100 pixel wide RGBA window into a larger image
    // copies to a pitch of 400. Padding is not copied.
    for (std::int32_t y = 0; y < height; ++y) CopyPixelRun(PixelPtr(0, y), copy->PixelPtr(0, y), format, width);
    return copy;
}

std::int32_t TPixmap::Paste(const TPixmap& source, std::int32_t x, std::int32_t y) {
    // Pixels are replaced, alpha included, with no blending or clipping. The source must fit at
    // (x, y), and must not overlap the target area, as the run converters require.
    for (std::int32_t r = 0; r < source.height; ++r)
        ConvertPixelRun(source.PixelPtr(0, r), source.format, PixelPtr(x, y + r), format, source.width);
    return 0;
}

PixmapRef TPixmap::Convert(std::int32_t newFormat) const {
    PixmapRef converted = Create(width, height, newFormat, 4);
    for (std::int32_t y = 0; y < height; ++y)
        ConvertPixelRun(PixelPtr(0, y), format, converted->PixelPtr(0, y), newFormat, width);
    return converted;
}

ArgbPixel TPixmap::ReadPixel(std::int32_t x, std::int32_t y) const {
    // Tested before PixelPtr, which would look up the size table with whatever code the pixmap
    // holds.
    if (!IsPixelAccessFormat(format)) return 0;
    const std::uint8_t* p = PixelPtr(x, y);
    const auto u = [p](int i) { return static_cast<ArgbPixel>(p[i]); };
    switch (format) {
    case FORMAT_A8: return u(0) << 24 | 0x00FFFFFFu;
    case FORMAT_I8: return 0xFF000000u | u(0) << 16 | u(0) << 8 | u(0);
    case FORMAT_RGB888: return 0xFF000000u | u(0) << 16 | u(1) << 8 | u(2);
    case FORMAT_BGR888: return 0xFF000000u | u(2) << 16 | u(1) << 8 | u(0);
    case FORMAT_RGBA8888: return u(3) << 24 | u(0) << 16 | u(1) << 8 | u(2);
    case FORMAT_BGRA8888: return u(3) << 24 | u(2) << 16 | u(1) << 8 | u(0);
    default: return 0;
    }
}

std::int32_t TPixmap::WritePixel(std::int32_t x, std::int32_t y, ArgbPixel value) {
    // Other formats are left unchanged, and the result is 0 either way.
    if (IsPixelAccessFormat(format)) StorePixel(PixelPtr(x, y), format, value);
    return 0;
}

std::int32_t TPixmap::ClearPixels(ArgbPixel value) {
    const std::int64_t rowBytes = RowBytes();
    // Without padding the rows form one block and a single fill does. In a window narrower than
    // its parent the row is shorter than the pitch, and filling by pitch would wipe the parent's
    // pixels beside it.
    if (value == 0 && rowBytes == pitch) {
        std::memset(pixels, 0, static_cast<std::size_t>(pitch) * static_cast<std::size_t>(height));
        return 0;
    }
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row = PixelPtr(0, y);
        // Zero bytes work for the single-channel formats too, which StorePixel does not write; a
        // nonzero value leaves those unchanged.
        if (value == 0) {
            std::memset(row, 0, static_cast<std::size_t>(rowBytes));
        } else if (IsPixelAccessFormat(format)) {
            const std::ptrdiff_t step = FormatByteSize[format];
            for (std::int32_t x = 0; x < width; ++x) StorePixel(row + x * step, format, value);
        }
    }
    return 0;
}

// The free functions from here on forward to the members or read a field. They add no checks, so
// the members' preconditions and exceptions hold for them too.
PixmapRef Create(std::int32_t width, std::int32_t height, std::int32_t format, std::int32_t align) {
    return TPixmap::Create(width, height, format, align);
}
PixmapRef CreateStatic(std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t pitch,
                       std::int32_t format) {
    return TPixmap::CreateStatic(pixels, width, height, pitch, format);
}
PixmapRef Copy(const TPixmap& pixmap) { return pixmap.Copy(); }
PixmapRef Convert(const TPixmap& pixmap, std::int32_t format) { return pixmap.Convert(format); }
std::uint8_t* PixelPtr(const TPixmap& pixmap, std::int32_t x, std::int32_t y) { return pixmap.PixelPtr(x, y); }
PixmapRef Window(TPixmap& pixmap, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    return pixmap.Window(x, y, w, h);
}
ArgbPixel ReadPixel(const TPixmap& pixmap, std::int32_t x, std::int32_t y) { return pixmap.ReadPixel(x, y); }
std::int32_t WritePixel(TPixmap& pixmap, std::int32_t x, std::int32_t y, ArgbPixel value) {
    return pixmap.WritePixel(x, y, value);
}
std::int32_t ClearPixels(TPixmap& pixmap, ArgbPixel value) { return pixmap.ClearPixels(value); }
std::int32_t Width(const TPixmap& pixmap) { return pixmap.width; }
std::int32_t Height(const TPixmap& pixmap) { return pixmap.height; }
std::int32_t Pitch(const TPixmap& pixmap) { return pixmap.pitch; }
std::int32_t Format(const TPixmap& pixmap) { return pixmap.format; }

}  // namespace pngbleed
