#include "image/codecs/png_writer.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "image/codecs/png_colour_io.h"
#include "image/codecs/png_messages.h"
#include "image/codecs/png_stream.h"
#include "image/codecs/png_write_session.h"
#include "image/stream_open.h"
#include "image/system_message.h"

namespace pngbleed {

namespace {

struct PngLayout {
    int colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    int transform = PNG_TRANSFORM_IDENTITY;
};

// The libpng islands: an error inside libpng, or a callback leaving it,
// longjmps back to the setjmp here. Nothing in these frames has a destructor
// and nothing is changed after setjmp.
//
// libpng checks the sides (none may be 0 or above its limits) when the
// header is set, which happens before the row table is built: a pixmap 0
// pixels wide may have two billion rows and no pixel storage at all.
bool SetPngHeader(png_structp png, png_infop info, const TPixmap* image, PngLayout layout) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, static_cast<png_uint_32>(image->width), static_cast<png_uint_32>(image->height), 8,
                 layout.colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    return true;
}

bool RunPngWrite(png_structp png, png_infop info, PngLayout layout, int level, png_bytepp rows,
                 const PngColourChunks* colour) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, nullptr, PngWriteCallback, PngFlushCallback);
    png_set_compression_level(png, level);
    if (colour) {
        // A chunk libpng finds wrong (a profile it rejects) is left out with a
        // warning instead of failing the whole image.
        png_set_benign_errors(png, 1);
        SetPngColourChunks(png, info, *colour, layout.colourType);
    }
    png_set_rows(png, info, rows);
    png_write_png(png, info, layout.transform, nullptr);
    return true;
}

// Convert(FORMAT_RGBA8888), but none instead of an exception when the copy
// cannot be held. Cleared first: a format without pixels (code 0) expands to
// nothing, and heap bytes must not reach the file.
PixmapRef ConvertToRgba(const TPixmap& pixmap) {
    PixmapRef rgba = CreateChecked(pixmap.width, pixmap.height, FORMAT_RGBA8888, 4);
    if (!rgba) return nullptr;
    rgba->ClearPixels(0);
    for (std::int32_t y = 0; y < pixmap.height; ++y)
        ConvertPixelRun(pixmap.PixelPtr(0, y), pixmap.format, rgba->PixelPtr(0, y), FORMAT_RGBA8888, pixmap.width);
    return rgba;
}

}  // namespace

int SavePixmapToPNG(const TPixmap& pixmap, const StreamUrl& url, int compression) {
    return SavePixmapToPNGWithReason(pixmap, url, compression).saved ? 1 : 0;
}

SaveResult SavePixmapToPNGWithReason(const TPixmap& pixmap, const StreamUrl& url, int compression,
                                     const PngColourChunks* colour) {
    const int level = std::clamp(compression, 0, 9);

    // Codes beyond the format table have no byte size to address pixels by.
    if (!IsKnownFormat(pixmap.format)) return Unsaved("unknown pixel format " + std::to_string(pixmap.format));
    if (pixmap.width < 0 || pixmap.height < 0) return Unsaved("negative size");
    PngLayout layout;
    const TPixmap* image = &pixmap;
    PixmapRef converted;
    switch (pixmap.format) {
    case FORMAT_I8: layout = {PNG_COLOR_TYPE_GRAY, PNG_TRANSFORM_IDENTITY}; break;
    case FORMAT_RGB888: layout = {PNG_COLOR_TYPE_RGB, PNG_TRANSFORM_IDENTITY}; break;
    case FORMAT_BGR888: layout = {PNG_COLOR_TYPE_RGB, PNG_TRANSFORM_BGR}; break;
    case FORMAT_RGBA8888: layout = {PNG_COLOR_TYPE_RGB_ALPHA, PNG_TRANSFORM_IDENTITY}; break;
    case FORMAT_BGRA8888: layout = {PNG_COLOR_TYPE_RGB_ALPHA, PNG_TRANSFORM_BGR}; break;
    default:
        converted = ConvertToRgba(pixmap);
        if (!converted) return Unsaved(SystemMessage(ENOMEM));
        image = converted.get();
        layout = {PNG_COLOR_TYPE_RGB_ALPHA, PNG_TRANSFORM_IDENTITY};
        break;
    }

    errno = 0;
    StreamRef stream = OpenForWriting(url);
    if (!stream) return Unsaved(WhyNotOpened(errno));
    WriteSession session(std::move(stream));

    {
        PngWriteStructs structs;
        if (!structs.png || !structs.info) return Unsaved(SystemMessage(ENOMEM));
        if (!SetPngHeader(structs.png, structs.info, image, layout)) return Unsaved(structs.messages.error);
        // Rows go to libpng in place; it copies each before transforming it.
        std::vector<png_bytep> rows(static_cast<std::size_t>(image->height));
        for (std::int32_t y = 0; y < image->height; ++y) rows[static_cast<std::size_t>(y)] = image->PixelPtr(0, y);
        if (!RunPngWrite(structs.png, structs.info, layout, level, rows.data(), colour)) {
            if (std::exception_ptr thrown = TakePendingPngException()) std::rethrow_exception(thrown);
            return Unsaved(structs.messages.error);
        }
    }
    session.Finish();
    return {true, ""};
}

}  // namespace pngbleed
