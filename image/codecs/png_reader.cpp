#include "image/codecs/png_reader.h"

#include <png.h>

#include <cstring>
#include <limits>

#include "image/codecs/png_stream.h"
#include "image/stream_open.h"

namespace pngbleed {

namespace {

constexpr int kReadTransforms = PNG_TRANSFORM_STRIP_16 | PNG_TRANSFORM_EXPAND;
constexpr std::uint64_t kLargestPixmapBytes = std::numeric_limits<std::int32_t>::max();

// Ancillary chunks whose contents never reach a pixmap. libpng would
// allocate each at its declared length before reading it (a kilobyte
// declaring a 1.5 GB sPLT asks for 1.5 GB); skipped unread instead. Each
// name is four letters and a terminating zero.
constexpr png_byte kSkippedChunks[] = "sPLT\0iCCP\0tEXt\0zTXt\0iTXt\0eXIf\0pCAL\0sCAL";
constexpr int kSkippedChunkCount = 8;

struct PngImageHeader {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colourType = 0;
    int interlace = 0;
    int compression = 0;
    int filter = 0;
};

// Holds the source in CurrentPngStream for one decode; on every way out the
// stream is closed (a stream handed in is only detached) and the module
// state is cleared.
class ReadSession {
public:
    explicit ReadSession(StreamRef stream) : _stream(std::move(stream)) { CurrentPngStream = _stream.get(); }
    ~ReadSession() {
        ClearPngReadPrefix();
        CurrentPngStream = nullptr;
        try {
            _stream->Close();
        } catch (const TStreamException&) {
            // Nothing was written, so nothing is lost.
        }
    }
    ReadSession(const ReadSession&) = delete;
    ReadSession& operator=(const ReadSession&) = delete;

private:
    StreamRef _stream;
};

// libpng's read and info structures, and the row buffers they own.
class PngReadStructs {
public:
    PngReadStructs() {
        // No error or warning functions: libpng's defaults report on standard error.
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        if (png) info = png_create_info_struct(png);
    }
    ~PngReadStructs() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
    PngReadStructs(const PngReadStructs&) = delete;
    PngReadStructs& operator=(const PngReadStructs&) = delete;

    png_structp png = nullptr;
    png_infop info = nullptr;
};

// The libpng island: an error inside libpng, or a callback leaving it,
// longjmps back to the setjmp here. Nothing in this frame has a destructor
// and nothing is changed after setjmp.
bool RunPngRead(png_structp png, png_infop info, PngImageHeader* header) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_sig_bytes(png, 8);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks, kSkippedChunkCount);
    png_set_read_fn(png, nullptr, PngReadCallback);
    png_read_png(png, info, kReadTransforms, nullptr);
    png_get_IHDR(png, info, &header->width, &header->height, &header->bitDepth, &header->colourType,
                 &header->interlace, &header->compression, &header->filter);
    return true;
}

std::uint32_t BigEndian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// png_read_png allocates every row before decoding one, so a few hundred
// bytes declaring a huge image would cost gigabytes. The colour type does
// not yet say whether a tRNS chunk will add alpha, so every pixel is
// counted at four bytes, the most a pixmap of this reader uses.
bool FitsInPixmap(png_uint_32 width, png_uint_32 height) {
    return std::uint64_t{width} * height * 4 <= kLargestPixmapBytes;
}

PixmapRef CopyRows(png_structp png, png_infop info, const PngImageHeader& header) {
    if (header.bitDepth != 8) return nullptr;
    std::int32_t format = FORMAT_NONE;
    switch (header.colourType) {
    case PNG_COLOR_TYPE_GRAY: format = FORMAT_I8; break;
    case PNG_COLOR_TYPE_RGB: format = FORMAT_RGB888; break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
    case PNG_COLOR_TYPE_GRAY_ALPHA: format = FORMAT_RGBA8888; break;
    default: return nullptr;
    }
    if (!FitsInPixmap(header.width, header.height)) return nullptr;
    const auto width = static_cast<std::int32_t>(header.width);
    const auto height = static_cast<std::int32_t>(header.height);
    PixmapRef pixmap = CreateChecked(width, height, format, 4);
    png_bytepp rows = png_get_rows(png, info);
    if (!pixmap || !rows) return nullptr;
    for (std::int32_t y = 0; y < height; ++y) {
        if (header.colourType != PNG_COLOR_TYPE_GRAY_ALPHA) {
            CopyPixelRun(rows[y], pixmap->PixelPtr(0, y), format, width);
            continue;
        }
        const png_byte* in = rows[y];
        std::uint8_t* out = pixmap->PixelPtr(0, y);
        for (std::int32_t x = 0; x < width; ++x, in += 2, out += 4) {
            out[0] = out[1] = out[2] = in[0];
            out[3] = in[1];
        }
    }
    return pixmap;
}

}  // namespace

PixmapRef TPixmapLoaderPNG::LoadPixmap(TStream& stream) {
    // The registry owns the stream; the aliasing reference does not.
    return DecodePngStream(StreamRef(StreamRef(), &stream));
}

PixmapRef DecodePngStream(const StreamUrl& url) {
    StreamRef stream = OpenForReading(url);
    if (!stream) return nullptr;
    ReadSession session(stream);

    // A short source leaves zeros in the buffer and fails the comparison.
    png_byte signature[8] = {};
    stream->ReadBytes(signature, 8);
    if (png_sig_cmp(signature, 0, 8) != 0) return nullptr;

    // Length, type, width and height of the first chunk, checked before
    // libpng sizes anything by them; libpng then reads them from the prefix.
    std::uint8_t start[16] = {};
    if (!ReadExactly(*stream, start, sizeof start)) return nullptr;
    if (std::memcmp(start + 4, "IHDR", 4) == 0 && !FitsInPixmap(BigEndian32(start + 8), BigEndian32(start + 12)))
        return nullptr;
    SetPngReadPrefix(start, sizeof start);

    PngReadStructs structs;
    if (!structs.png || !structs.info) return nullptr;
    PngImageHeader header;
    if (!RunPngRead(structs.png, structs.info, &header)) {
        if (std::exception_ptr thrown = TakePendingPngException()) std::rethrow_exception(thrown);
        return nullptr;
    }
    return CopyRows(structs.png, structs.info, header);
}

}  // namespace pngbleed
