#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "image/pixel_format.h"

namespace pngbleed {

class TPixmap;
using PixmapRef = std::shared_ptr<TPixmap>;

PixmapRef CreateCheckedWithSlack(std::int32_t width, std::int32_t height, std::int32_t format, std::int32_t align,
                                 std::size_t slackBytes);

// An in-memory raster image: one block of pixel bytes described by a width,
// a height, a row pitch and a pixel format code. Pixmaps are shared through
// counted references; a window keeps the pixmap it shows alive.
//
// Pixel access does not check coordinates: callers keep them in range.
class TPixmap : public std::enable_shared_from_this<TPixmap> {
public:
    std::uint8_t* pixels = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t pitch = 0;
    std::int32_t format = FORMAT_NONE;
    // Bytes of storage this pixmap owns, or -1 when the memory is someone else's.
    std::int32_t capacity = -1;
    PixmapRef _source;

    virtual ~TPixmap() = default;
    TPixmap(const TPixmap&) = delete;
    TPixmap& operator=(const TPixmap&) = delete;

    // Owned, uninitialised storage; pitch is the row size rounded up to a
    // multiple of align. Throws std::length_error when the sizes cannot be
    // represented (see CreateChecked) and std::bad_alloc when memory runs out.
    static PixmapRef Create(std::int32_t width, std::int32_t height, std::int32_t format, std::int32_t align);
    // Describes memory the caller owns and keeps valid while the pixmap lives.
    static PixmapRef CreateStatic(std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t pitch,
                                  std::int32_t format);

    virtual std::uint8_t* PixelPtr(std::int32_t x, std::int32_t y) const;
    virtual PixmapRef Window(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);
    virtual PixmapRef Copy() const;
    virtual std::int32_t Paste(const TPixmap& source, std::int32_t x, std::int32_t y);
    virtual PixmapRef Convert(std::int32_t newFormat) const;
    virtual ArgbPixel ReadPixel(std::int32_t x, std::int32_t y) const;
    virtual std::int32_t WritePixel(std::int32_t x, std::int32_t y, ArgbPixel value);
    virtual std::int32_t ClearPixels(ArgbPixel value);

    // Bytes of pixel data in one row (width × bytes per pixel).
    std::int64_t RowBytes() const;

protected:
    TPixmap() = default;

private:
    friend PixmapRef CreateCheckedWithSlack(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::size_t);
    std::unique_ptr<std::uint8_t[]> _storage;
};

// Pitch for a row of width pixels aligned to align bytes, or -1 when the
// width, format or alignment is invalid or the pitch exceeds 32 bits.
std::int64_t CheckedPitch(std::int32_t width, std::int32_t format, std::int32_t align);

// Create, but gives no pixmap (nullptr) instead of a pixmap whose storage
// would be smaller than its description: negative sizes, an unknown format,
// an alignment below 1, pitch × height beyond 32 bits, or no memory. Every
// reader sizes its pixmap through this.
PixmapRef CreateChecked(std::int32_t width, std::int32_t height, std::int32_t format, std::int32_t align);
// CreateChecked with slackBytes of storage after the last row (counted in
// capacity, which must stay within 32 bits): room for a reader that first
// places data of a larger layout in the pixmap's memory and then turns it
// into rows in place.
PixmapRef CreateCheckedWithSlack(std::int32_t width, std::int32_t height, std::int32_t format, std::int32_t align,
                                 std::size_t slackBytes);

// Free forms of the pixmap operations.
PixmapRef Create(std::int32_t width, std::int32_t height, std::int32_t format, std::int32_t align);
PixmapRef CreateStatic(std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t pitch,
                       std::int32_t format);
PixmapRef Copy(const TPixmap& pixmap);
PixmapRef Convert(const TPixmap& pixmap, std::int32_t format);
std::uint8_t* PixelPtr(const TPixmap& pixmap, std::int32_t x, std::int32_t y);
PixmapRef Window(TPixmap& pixmap, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);
ArgbPixel ReadPixel(const TPixmap& pixmap, std::int32_t x, std::int32_t y);
std::int32_t WritePixel(TPixmap& pixmap, std::int32_t x, std::int32_t y, ArgbPixel value);
std::int32_t ClearPixels(TPixmap& pixmap, ArgbPixel value);
std::int32_t Width(const TPixmap& pixmap);
std::int32_t Height(const TPixmap& pixmap);
std::int32_t Pitch(const TPixmap& pixmap);
std::int32_t Format(const TPixmap& pixmap);

}  // namespace pngbleed
