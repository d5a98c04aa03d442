#include "image/codecs/png_writer.h"

#include <png.h>

#include <algorithm>
#include <vector>

#include "image/codecs/png_stream.h"
#include "image/stream_open.h"

namespace pngbleed {

namespace {

// Holds the destination in CurrentPngStream for one write. Unless Finish ran,
// the stream is discarded on the way out, so a file being replaced keeps its
// old contents.
class WriteSession {
public:
    explicit WriteSession(StreamRef stream) : _stream(std::move(stream)) { CurrentPngStream = _stream.get(); }
    ~WriteSession() {
        CurrentPngStream = nullptr;
        if (_finished) return;
        try {
            _stream->Discard();
        } catch (...) {
            // Already on a failure path; the first failure is the one reported.
        }
    }
    WriteSession(const WriteSession&) = delete;
    WriteSession& operator=(const WriteSession&) = delete;

    // Closes the stream; a stream failure here is raised to the caller.
    void Finish() {
        _stream->Close();
        _finished = true;
    }

private:
    StreamRef _stream;
    bool _finished = false;
};

class PngWriteStructs {
public:
    PngWriteStructs() {
        // No error or warning functions: libpng's defaults report on standard error.
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        if (png) info = png_create_info_struct(png);
    }
    ~PngWriteStructs() {
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    }
    PngWriteStructs(const PngWriteStructs&) = delete;
    PngWriteStructs& operator=(const PngWriteStructs&) = delete;

    png_structp png = nullptr;
    png_infop info = nullptr;
};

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

bool RunPngWrite(png_structp png, png_infop info, PngLayout layout, int level, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, nullptr, PngWriteCallback, PngFlushCallback);
    png_set_compression_level(png, level);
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
    const int level = std::clamp(compression, 0, 9);

    // Codes beyond the format table have no byte size to address pixels by.
    if (!IsKnownFormat(pixmap.format) || pixmap.width < 0 || pixmap.height < 0) return 0;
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
        if (!converted) return 0;
        image = converted.get();
        layout = {PNG_COLOR_TYPE_RGB_ALPHA, PNG_TRANSFORM_IDENTITY};
        break;
    }

    StreamRef stream = OpenForWriting(url);
    if (!stream) return 0;
    WriteSession session(std::move(stream));

    {
        PngWriteStructs structs;
        if (!structs.png || !structs.info) return 0;
        if (!SetPngHeader(structs.png, structs.info, image, layout)) return 0;
        // Rows go to libpng in place; it copies each before transforming it.
        std::vector<png_bytep> rows(static_cast<std::size_t>(image->height));
        for (std::int32_t y = 0; y < image->height; ++y) rows[static_cast<std::size_t>(y)] = image->PixelPtr(0, y);
        if (!RunPngWrite(structs.png, structs.info, layout, level, rows.data())) {
            if (std::exception_ptr thrown = TakePendingPngException()) std::rethrow_exception(thrown);
            return 0;
        }
    }
    session.Finish();
    return 1;
}

}  // namespace pngbleed
