#include "image/codecs/png/png_reader.h"

#include <png.h>

#include <bit>
#include <cstring>

#include "image/codecs/png/png_colour_io.h"
#include "image/codecs/png/png_messages.h"
#include "image/codecs/png/png_stream.h"
#include "image/codecs/png/png_structs.h"
#include "image/stream_open.h"
#include "image/codecs/png/png_chunk_reader.h"

namespace pngbleed {

namespace {

// Ancillary chunks whose contents are never used. libpng would allocate each
// at its declared length before reading it (a kilobyte declaring a 1.5 GB
// sPLT asks for 1.5 GB); skipped unread instead. The colour chunks are read:
// libpng sizes an iCCP profile only after checking its inflated header
// against its limit of 8 MB. Each name is four letters and a terminating zero.
constexpr png_byte kSkippedChunks[] = "sPLT\0tEXt\0zTXt\0iTXt\0eXIf\0pCAL\0sCAL";
constexpr int kSkippedChunkCount = 7;

// The image as the transforms deliver it.
struct PngImageHeader {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colourType = 0;
    int interlace = 0;
    int compression = 0;
    int filter = 0;
    int passes = 1;
    std::size_t rowBytes = 0;
    // Delivered at the file's own sample depth, for a raster; grey below 8
    // bits then comes one sample a byte, and fileBitDepth says its depth.
    bool ownDepth = false;
    int fileBitDepth = 0;
};

// Holds the source in CurrentPngStream, and the call's state beside it, for
// one decode; on every way out the stream is closed (a stream handed in is
// only detached) and both are cleared.
class ReadSession {
public:
    explicit ReadSession(StreamRef stream) : _stream(std::move(stream)), _call(*_stream) {}
    ~ReadSession() {
        try {
            _stream->Close();
        } catch (const TStreamException&) {
            // Nothing was written, so nothing is lost.
        }
    }
    ReadSession(const ReadSession&) = delete;
    ReadSession& operator=(const ReadSession&) = delete;

    PngCallState& Call() { return _call.State(); }

private:
    StreamRef _stream;
    PngCallScope _call;
};

// The libpng islands: an error inside libpng, or a callback leaving it,
// longjmps back to the setjmp of the island it happened in. Nothing in
// their frames has a destructor and nothing they change after setjmp is
// read after a longjmp.

// Transforms that make every image 8-bit grey, RGB or RGBA: 16-bit samples
// keep their high byte, palettes, small bit depths and tRNS are expanded,
// and grey with alpha becomes RGBA.
void SetPixmapTransforms(png_structp png, png_infop info) {
    png_set_strip_16(png);
    png_set_expand(png);
    const png_byte type = png_get_color_type(png, info);
    if ((type & PNG_COLOR_MASK_COLOR) == 0 &&
        ((type & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0))
        png_set_gray_to_rgb(png);
}

// Transforms that keep the file's samples: a tRNS key becomes an alpha
// channel (grey below 8 bits then widens to 8 bits, since grey with alpha
// has no smaller depth), other grey below 8 bits comes one sample a byte,
// and 16-bit samples come in the machine's byte order.
void SetOwnDepthTransforms(png_structp png, png_infop info) {
    if (png_get_valid(png, info, PNG_INFO_tRNS) != 0)
        png_set_expand(png);
    else if (png_get_bit_depth(png, info) < 8)
        png_set_packing(png);
    if (png_get_bit_depth(png, info) == 16 && std::endian::native == std::endian::little) png_set_swap(png);
}

// The chunks before the image data, and the transforms: those of a raster
// when keepDepth asks for one and the image is grey or of 16-bit samples,
// those of a pixmap otherwise.
bool RunPngReadHeader(png_structp png, png_infop info, bool keepDepth, PngImageHeader* header) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_sig_bytes(png, 8);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks, kSkippedChunkCount);
    png_set_read_fn(png, nullptr, PngReadCallback);
    png_read_info(png, info);
    const png_byte type = png_get_color_type(png, info);
    header->fileBitDepth = png_get_bit_depth(png, info);
    header->ownDepth = keepDepth && type != PNG_COLOR_TYPE_PALETTE &&
                       (header->fileBitDepth == 16 || (type & PNG_COLOR_MASK_COLOR) == 0);
    if (header->ownDepth)
        SetOwnDepthTransforms(png, info);
    else
        SetPixmapTransforms(png, info);
    header->passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    png_get_IHDR(png, info, &header->width, &header->height, &header->bitDepth, &header->colourType,
                 &header->interlace, &header->compression, &header->filter);
    header->rowBytes = png_get_rowbytes(png, info);
    return true;
}

// The rows, straight into the pixmap's memory, and the chunks after them;
// rowsRead is set once every row is in.
bool RunPngReadRows(png_structp png, png_infop info, int passes, png_uint_32 height, std::uint8_t* firstRow,
                    std::size_t pitch, bool* rowsRead) {
    if (setjmp(png_jmpbuf(png))) return false;
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, firstRow + y * pitch, nullptr);
    *rowsRead = true;
    png_read_end(png, info);
    return true;
}

// libpng's error, or what a short read after the last row means: the image
// is whole and the file was cut before its end.
std::string DamageOf(const PngMessages& messages, bool rowsRead) {
    if (rowsRead && std::strcmp(messages.error, kPngShortReadError) == 0) return "ends before IEND";
    return messages.error;
}

// The pixmap the transformed rows are decoded into: libpng's samples are
// the bytes of these formats. Null when memory runs out.
PixmapRef PixmapFor(const PngImageHeader& header) {
    if (header.bitDepth != 8) return nullptr;
    std::int32_t format = FORMAT_NONE;
    switch (header.colourType) {
    case PNG_COLOR_TYPE_GRAY: format = FORMAT_I8; break;
    case PNG_COLOR_TYPE_RGB: format = FORMAT_RGB888; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: format = FORMAT_RGBA8888; break;
    default: return nullptr;
    }
    PixmapRef pixmap =
        CreateChecked(static_cast<std::int32_t>(header.width), static_cast<std::int32_t>(header.height), format, 4);
    if (!pixmap || header.rowBytes > static_cast<std::size_t>(pixmap->pitch)) return nullptr;
    return pixmap;
}

// The raster the rows are decoded into when they keep the file's depth.
// Null when memory runs out.
SampleRasterRef RasterFor(const PngImageHeader& header) {
    int channels = 0;
    switch (header.colourType) {
    case PNG_COLOR_TYPE_GRAY: channels = 1; break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: channels = 2; break;
    case PNG_COLOR_TYPE_RGB: channels = 3; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: channels = 4; break;
    default: return nullptr;
    }
    // Packed grey arrives one sample a byte and stays at its depth.
    const int depth = header.bitDepth == 8 && header.fileBitDepth < 8 && channels == 1 ? header.fileBitDepth
                                                                                         : header.bitDepth;
    SampleRasterRef raster = SampleRaster::Create(header.width, header.height, channels, depth);
    if (!raster || header.rowBytes != raster->RowBytes()) return nullptr;
    return raster;
}

}  // namespace

PixmapRef TPixmapLoaderPNG::LoadPixmap(TStream& stream) { return PixmapWithDefaultOptions(stream); }

void TPixmapLoaderPNG::LoadPixels(TStream& stream, const LoadOptions& options, LoadResult& result) {
    // The registry owns the stream; the aliasing reference does not.
    DecodePngPixels(StreamRef(StreamRef(), &stream), options, result);
}

PixmapRef DecodePngStream(const StreamUrl& url) {
    LoadResult result;
    DecodePngPixels(url, LoadOptions{}, result);
    return result.pixmap;
}

PngDecodeRoute DecodePngPixels(const StreamUrl& url, const LoadOptions& options, LoadResult& result,
                               OwnPngDecodeTimes* times) {
    constexpr PngDecodeRoute kLibpng = PngDecodeRoute::Libpng;
    StreamRef stream = OpenForReading(url);
    if (!stream) return kLibpng;
    ReadSession session(stream);

    // A short source leaves zeros in the buffer and fails the comparison.
    png_byte signature[8] = {};
    stream->ReadBytes(signature, 8);
    if (png_sig_cmp(signature, 0, 8) != 0) return kLibpng;
    result.Recognise();

    // Length, type, width, height and bit depth of the first chunk, checked
    // before anything is sized by them: the whole pixmap is allocated before
    // the first row is decoded, so a few hundred bytes declaring a huge image
    // would cost gigabytes. libpng then reads them from the prefix.
    std::uint8_t start[17] = {};
    if (!ReadExactly(*stream, start, sizeof start)) {
        result.Refuse(LoadProblem::Damaged, "file ends inside the header");
        return kLibpng;
    }
    if (std::memcmp(start + 4, "IHDR", 4) == 0) {
        const std::uint32_t width = PngBigEndian32(start + 8), height = PngBigEndian32(start + 12);
        if (!options.Fits(width, height)) {
            result.RefuseTooLarge(width, height, options);
            return kLibpng;
        }
    }
    if (options.ownPngDecode) {
        PngFileBytes bytesRead;
        if (DecodeOwnPng(*stream, start, options, result, bytesRead, times) == OwnPngDecode::Decoded)
            return PngDecodeRoute::Own;
        session.Call().SetReadPrefix(std::move(bytesRead));
    } else {
        session.Call().SetReadPrefix(start, sizeof start);
    }

    PngStructs structs(PngStructs::Kind::Read);
    if (!structs.Created()) {
        result.RefuseForWantOfMemory();
        return kLibpng;
    }
    PngImageHeader header;
    PixmapRef pixmap;
    SampleRasterRef samples;
    bool rowsRead = false;
    bool read = RunPngReadHeader(structs.png, structs.info, options.keepSampleDepth, &header);
    if (read) {
        if (header.ownDepth)
            samples = RasterFor(header);
        else
            pixmap = PixmapFor(header);
        if (!pixmap && !samples)
            result.RefuseForWantOfMemory();
        else if (samples)
            read = RunPngReadRows(structs.png, structs.info, header.passes, header.height, samples->Row(0),
                                  samples->RowBytes(), &rowsRead);
        else
            read = RunPngReadRows(structs.png, structs.info, header.passes, header.height, pixmap->PixelPtr(0, 0),
                                  static_cast<std::size_t>(pixmap->pitch), &rowsRead);
    }
    if (!read) {
        pixmap = nullptr;
        samples = nullptr;
        if (std::exception_ptr thrown = TakePendingPngException()) std::rethrow_exception(thrown);
        result.Refuse(LoadProblem::Damaged, DamageOf(structs.messages, rowsRead));
    }
    if (pixmap || samples) {
        result.pixmap = std::move(pixmap);
        result.samples = std::move(samples);
        result.fromPng = true;
        result.sourceBitDepth = start[16];
        result.colour = TakePngColourChunks(structs.png, structs.info, session.Call().chunksSeen,
                                            structs.messages.warnings);
        result.damaged = structs.messages.damaged;
    }
    for (std::string& warning : structs.messages.warnings) result.warnings.push_back(std::move(warning));
    return kLibpng;
}

}  // namespace pngbleed
