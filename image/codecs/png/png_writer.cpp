#include "image/codecs/png/png_writer.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <utility>

#include "image/codecs/png/png_back_end_choice.h"
#include "image/codecs/png/png_colour_io.h"
#include "image/codecs/png/png_idat_encoder.h"
#include "image/codecs/png/png_layout_choice.h"
#include "image/codecs/png/png_reduction.h"
#include "image/codecs/png/png_stream.h"
#include "image/codecs/png/png_structs.h"
#include "image/memory_stream.h"
#include "image/stream_open.h"
#include "image/system_message.h"

namespace pngbleed {

namespace {

// libpng's default limit on either side of an image it writes.
constexpr std::int32_t kLongestPngSide = 1000000;
// The smallest mode holds two candidate files in memory streams, whose
// positions are 32-bit: above this many filtered bytes it writes its own
// candidate straight away (deflate's output stays within a few bytes per
// 64 KiB of its input).
constexpr std::size_t kLargestComparedImage = std::size_t{1} << 30;
// Bytes handed to a stream at once.
constexpr std::int32_t kWriteBlock = 1 << 20;

// Holds the destination in CurrentPngStream, and the call's state beside
// it, for one write. Unless Finish ran, the stream is discarded on the way
// out, so a file being replaced keeps its old contents.
class WriteSession {
public:
    explicit WriteSession(StreamRef stream) : _stream(std::move(stream)), _call(*_stream) {}
    ~WriteSession() {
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
    PngCallScope _call;
    bool _finished = false;
};

SaveResult Unsaved(std::string reason) { return {false, std::move(reason)}; }

// Why OpenForWriting gave none: the system's message when it set errno.
std::string WhyNotOpened(int error) { return error ? SystemMessage(error) : "cannot be opened for writing"; }

// Writes one whole chunk (length, type, data, CRC) through libpng; false
// when libpng or the stream refused it. A libpng island.
bool WritePngChunk(png_structp png, const char* type, const std::uint8_t* data, std::size_t size) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_write_chunk(png, reinterpret_cast<png_const_bytep>(type), data, size);
    return true;
}

// The libpng island of the header: an error inside libpng, or the write
// callback leaving it, longjmps back to the setjmp here. Nothing in this
// frame has a destructor.
//
// libpng checks the sides (none may be 0 or above its limits) when the
// header is set, before any back end allocates for them: a pixmap 0 pixels
// wide may have two billion rows and no pixel storage at all.
bool WritePngHeader(png_structp png, png_infop info, const PngRows* rows, const PngColourChunks* colour) {
    png_color colours[256];
    png_byte alphas[256];
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, nullptr, PngWriteCallback, PngFlushCallback);
    const PngLayout& layout = rows->Layout();
    png_set_IHDR(png, info, rows->Width(), rows->Height(), layout.bitDepth, layout.colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (layout.colourType == kPngPalette) {
        const std::size_t count = std::min<std::size_t>(layout.palette.size(), 256);
        for (std::size_t i = 0; i < count; ++i) {
            colours[i] = {layout.palette[i].red, layout.palette[i].green, layout.palette[i].blue};
            alphas[i] = layout.palette[i].alpha;
        }
        png_set_PLTE(png, info, colours, static_cast<int>(count));
        const std::size_t alphaCount = std::min(layout.PaletteAlphaCount(), count);
        if (alphaCount > 0) png_set_tRNS(png, info, alphas, static_cast<int>(alphaCount), nullptr);
    }
    if (colour) {
        // A chunk libpng finds wrong (a profile it rejects) is left out with a
        // warning instead of failing the whole image.
        png_set_benign_errors(png, 1);
        SetPngColourChunks(png, info, *colour, layout.colourType);
    }
    png_write_info(png, info);
    return true;
}

// libpng's reason after a failure, or the stream failure that caused it, raised.
SaveResult Refused(const PngStructs& structs) {
    if (std::exception_ptr thrown = TakePendingPngException()) std::rethrow_exception(thrown);
    return Unsaved(structs.messages.error);
}

// The whole file rows make under options, in memory; its reason when none.
SaveResult WritePngToMemory(const PngRows& rows, const PngSaveOptions& options,
                            std::shared_ptr<TMemoryStream>& file) {
    file = std::make_shared<TMemoryStream>();
    return WritePng(rows, StreamRef(file), options);
}

// Writes bytes to url as a save does: a replaced file only once complete.
SaveResult WriteBytes(const std::vector<std::uint8_t>& bytes, const StreamUrl& url) {
    errno = 0;
    StreamRef stream = OpenForWriting(url);
    if (!stream) return Unsaved(WhyNotOpened(errno));
    WriteSession session(stream);
    for (std::size_t at = 0; at < bytes.size();) {
        const auto block = static_cast<std::int32_t>(std::min<std::size_t>(bytes.size() - at, kWriteBlock));
        stream->WriteBytes(bytes.data() + at, block);
        at += static_cast<std::size_t>(block);
    }
    session.Finish();
    return {true, ""};
}

// The smallest mode: the reduced rows, or the rows as they are where a
// palette's own chunks outweigh what it saves on a small image; then the
// whole file, chunks included, against what Default writes of the rows as
// they are, and the smaller of the two (Smallest's on a tie). The layout
// estimate can be wrong on a tiny image, and libdeflate's densest level is
// not always denser than level 10.
SaveResult WriteSmallest(std::unique_ptr<PngRows> asIs, const std::function<std::unique_ptr<PngRows>()>& reduce,
                         const StreamUrl& url, const PngSaveOptions& options) {
    // libpng's limits first: the reduction holds the image once more.
    const auto longest = static_cast<std::uint32_t>(kLongestPngSide);
    if (asIs->Width() == 0 || asIs->Height() == 0 || asIs->Width() > longest || asIs->Height() > longest)
        return Unsaved("Invalid IHDR data");
    std::unique_ptr<PngRows> reduced;
    try {
        reduced = reduce();
        if (reduced->Layout().colourType != asIs->Layout().colourType &&
            CompressesSmaller(*asIs, *reduced, kSmallestTrialLevel))
            reduced.reset();
        const PngRows& chosen = reduced ? *reduced : *asIs;
        if (asIs->FilteredBytes() > kLargestComparedImage) return WritePng(chosen, url, options);
        std::shared_ptr<TMemoryStream> smallest, byDefault;
        SaveResult made = WritePngToMemory(chosen, options, smallest);
        if (!made.saved) return made;
        PngSaveOptions defaultOptions = options;
        defaultOptions.compression = PngCompression::Default;
        made = WritePngToMemory(*asIs, defaultOptions, byDefault);
        if (!made.saved) return made;
        return WriteBytes(byDefault->Bytes().size() < smallest->Bytes().size() ? byDefault->Bytes() : smallest->Bytes(),
                          url);
    } catch (const std::bad_alloc&) {
        return Unsaved(SystemMessage(ENOMEM));
    }
}

}  // namespace

SaveResult SavePng(const TPixmap& pixmap, const StreamUrl& url, const PngSaveOptions& options) {
    // Codes beyond the format table have no byte size to address pixels by.
    if (!IsKnownFormat(pixmap.format)) return Unsaved("unknown pixel format " + std::to_string(pixmap.format));
    if (pixmap.width < 0 || pixmap.height < 0) return Unsaved("negative size");
    if (options.compression != PngCompression::Smallest) return WritePng(*PngRowsByFormat(pixmap), url, options);
    return WriteSmallest(
        PngRowsByFormat(pixmap), [&] { return ReducedPngRows(pixmap, options.colour); }, url, options);
}

SaveResult SavePng(const SampleRaster& raster, const StreamUrl& url, const PngSaveOptions& options) {
    if (options.compression != PngCompression::Smallest) return WritePng(*PngRowsOfRaster(raster), url, options);
    return WriteSmallest(
        PngRowsOfRaster(raster), [&] { return ReducedPngRows(raster, options.colour); }, url, options);
}

SaveResult WritePng(const PngRows& rows, const StreamUrl& url, const PngSaveOptions& options) {
    errno = 0;
    StreamRef stream = OpenForWriting(url);
    if (!stream) return Unsaved(WhyNotOpened(errno));
    WriteSession session(std::move(stream));
    {
        PngStructs structs(PngStructs::Kind::Write);
        if (!structs.Created()) return Unsaved(SystemMessage(ENOMEM));
        if (!WritePngHeader(structs.png, structs.info, &rows, options.colour)) return Refused(structs);
        PngIdatTarget target(structs.png);
        switch (EncodeIdat(rows, options, target)) {
        case PngEncodeStatus::Written: break;
        case PngEncodeStatus::Refused: return Refused(structs);
        case PngEncodeStatus::OutOfMemory: return Unsaved(SystemMessage(ENOMEM));
        }
        if (!WritePngChunk(structs.png, "IEND", nullptr, 0)) return Refused(structs);
    }
    session.Finish();
    return {true, ""};
}

bool PngIdatTarget::WriteIdat(const std::uint8_t* data, std::size_t size) {
    return WritePngChunk(_png, "IDAT", data, size);
}

int SavePixmapToPNG(const TPixmap& pixmap, const StreamUrl& url, int compression) {
    PngSaveOptions options;
    options.compression = PngCompression::Libpng;
    options.level = compression;
    return SavePng(pixmap, url, options).saved ? 1 : 0;
}

}  // namespace pngbleed
