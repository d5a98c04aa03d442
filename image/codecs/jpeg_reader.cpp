#include "image/codecs/jpeg_reader.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <new>
#include <utility>

// jpeglib.h uses FILE and size_t without including their headers.
#include <jpeglib.h>
#include <jerror.h>

namespace pngbleed {

namespace {

constexpr std::int32_t kJpegReadBlock = 4096;

// The read function of the decode running on this thread, where the
// reader's design keeps it: libjpeg's source callbacks reach it here; it is
// per thread so decodes on different threads do not trample each other.
thread_local JpegReadFunction tJpegReadFunction = nullptr;

// The data source handed to libjpeg, allocated from the decompressor's
// permanent pool so it goes with the decompressor.
struct JpegStreamSource {
    jpeg_source_mgr pub;
    TStream* stream;
    JOCTET* buffer;
    boolean startOfFile;
};

// libjpeg's own text of the error that ended a decode and of its first
// warning (a damaged file may give one per block), and the sides of the image
// it was set to deliver.
struct JpegMessages {
    int errorCode = 0;
    char error[JMSG_LENGTH_MAX] = {};
    char warning[JMSG_LENGTH_MAX] = {};
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    bool outOfMemory = false;
};

// An error manager that prints nothing and keeps libjpeg's own text of the
// error that ended the decode and of its first warning. Its jmp_buf is the
// return point of error_exit: one per decode, reached through cinfo->err, so
// decodes can nest or run on several threads.
struct JpegSilentErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf returnPoint;
    // Where the source parks an exception raised by the read function, to be
    // raised again once libjpeg's frames have been left.
    std::exception_ptr* readFailure;
    JpegMessages* messages;
};

JpegSilentErrorManager& Errors(j_common_ptr cinfo) { return *reinterpret_cast<JpegSilentErrorManager*>(cinfo->err); }

JpegStreamSource& Source(j_decompress_ptr cinfo) { return *reinterpret_cast<JpegStreamSource*>(cinfo->src); }

[[noreturn]] void SilentErrorExit(j_common_ptr cinfo) {
    JpegSilentErrorManager& errors = Errors(cinfo);
    errors.messages->errorCode = errors.pub.msg_code;
    errors.pub.format_message(cinfo, errors.messages->error);
    std::longjmp(errors.returnPoint, 1);
}

// Level -1 is a warning (corrupt data libjpeg works around); higher levels
// are trace messages.
void SilentEmitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;
    JpegSilentErrorManager& errors = Errors(cinfo);
    if (errors.pub.num_warnings++ == 0) errors.pub.format_message(cinfo, errors.messages->warning);
}

void SilentOutputMessage(j_common_ptr) {}

jpeg_error_mgr* InitSilentErrorManager(JpegSilentErrorManager& errors, std::exception_ptr& readFailure,
                                       JpegMessages& messages) {
    // libjpeg's standard manager gives the message table and its formatting;
    // only what would print or exit is replaced.
    jpeg_std_error(&errors.pub);
    errors.pub.error_exit = SilentErrorExit;
    errors.pub.emit_message = SilentEmitMessage;
    errors.pub.output_message = SilentOutputMessage;
    errors.readFailure = &readFailure;
    errors.messages = &messages;
    return &errors.pub;
}

void InitSource(j_decompress_ptr cinfo) { Source(cinfo).startOfFile = TRUE; }

// This runs inside libjpeg's C frames, which an exception must not cross:
// an exception from the read function is kept and reported as -1.
std::int32_t ReadBlock(j_decompress_ptr cinfo, JpegStreamSource& source) noexcept {
    try {
        const std::int32_t got = tJpegReadFunction(source.buffer, kJpegReadBlock, *source.stream);
        if (got < 0) return 0;
        return got > kJpegReadBlock ? kJpegReadBlock : got;
    } catch (...) {
        *Errors(reinterpret_cast<j_common_ptr>(cinfo)).readFailure = std::current_exception();
        return -1;
    }
}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
    JpegStreamSource& source = Source(cinfo);
    std::int32_t count = ReadBlock(cinfo, source);
    // Leaves through error_exit only here, after the catch block has ended:
    // a longjmp out of a handler would leave the exception half handled.
    if (count < 0) ERREXIT(cinfo, JERR_FILE_READ);
    if (count == 0) {
        if (source.startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        // A made-up end-of-image marker lets libjpeg finish the image with
        // whatever data did arrive.
        source.buffer[0] = 0xFF;
        source.buffer[1] = JPEG_EOI;
        count = 2;
    }
    source.pub.next_input_byte = source.buffer;
    source.pub.bytes_in_buffer = static_cast<std::size_t>(count);
    source.startOfFile = FALSE;
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    jpeg_source_mgr& source = *cinfo->src;
    while (count > static_cast<long>(source.bytes_in_buffer)) {
        count -= static_cast<long>(source.bytes_in_buffer);
        source.fill_input_buffer(cinfo);
    }
    source.next_input_byte += count;
    source.bytes_in_buffer -= static_cast<std::size_t>(count);
}

void TermSource(j_decompress_ptr) {}

void InstallStreamSource(j_decompress_ptr cinfo, TStream& stream) {
    if (!cinfo->src) {
        const auto common = reinterpret_cast<j_common_ptr>(cinfo);
        auto* source = static_cast<JpegStreamSource*>(
            cinfo->mem->alloc_small(common, JPOOL_PERMANENT, sizeof(JpegStreamSource)));
        source->buffer = static_cast<JOCTET*>(cinfo->mem->alloc_small(common, JPOOL_PERMANENT, kJpegReadBlock));
        cinfo->src = &source->pub;
    }
    JpegStreamSource& source = Source(cinfo);
    source.pub.init_source = InitSource;
    source.pub.fill_input_buffer = FillInputBuffer;
    source.pub.skip_input_data = SkipInputData;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = TermSource;
    source.stream = &stream;
    source.pub.bytes_in_buffer = 0;
    source.pub.next_input_byte = nullptr;
}

// Bytes of the packed image libjpeg is set to deliver, or -1 when that is
// empty or above the size limit. A few header bytes can declare an image of
// gigabytes, and libjpeg fills in missing data, so a tiny hostile file would
// otherwise make us allocate and touch all of it.
std::int64_t DecodedBytes(const jpeg_decompress_struct& cinfo, const LoadOptions& options) {
    if (!options.Fits(cinfo.output_width, cinfo.output_height)) return -1;
    const std::int64_t bytes = std::int64_t{cinfo.output_width} * cinfo.output_height * cinfo.output_components;
    return bytes > 0 ? bytes : -1;
}

struct DecodedBuffer {
    std::int32_t width;
    std::int32_t height;
    std::int32_t components;
    std::uint8_t* pixels;
};

std::int32_t AbandonDecode(jpeg_decompress_struct& cinfo, std::uint8_t* pixels) {
    jpeg_destroy_decompress(&cinfo);
    delete[] pixels;
    return -1;
}

// Every libjpeg call of one decode. error_exit longjmps back into this frame,
// so nothing here has a destructor and the buffer pointer, which changes
// after setjmp, is volatile.
std::int32_t DecodeJpegInto(TStream& stream, const LoadOptions& options, DecodedBuffer& out,
                            std::exception_ptr& readFailure, JpegMessages& messages) {
    jpeg_decompress_struct cinfo{};
    JpegSilentErrorManager errors{};
    std::uint8_t* volatile pixels = nullptr;
    cinfo.err = InitSilentErrorManager(errors, readFailure, messages);
    if (setjmp(errors.returnPoint)) return AbandonDecode(cinfo, pixels);

    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = kJpegMaxWorkingMemory;
    InstallStreamSource(&cinfo, stream);
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) return AbandonDecode(cinfo, pixels);
    // Sizes the output with the default settings, so a huge image is turned
    // away before libjpeg or we allocate for it.
    jpeg_calc_output_dimensions(&cinfo);
    messages.width = cinfo.output_width;
    messages.height = cinfo.output_height;
    if (DecodedBytes(cinfo, options) < 0) return AbandonDecode(cinfo, pixels);
    jpeg_start_decompress(&cinfo);
    const std::int64_t bytes = DecodedBytes(cinfo, options);
    if (bytes < 0) return AbandonDecode(cinfo, pixels);

    pixels = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(bytes)];
    if (!pixels) {
        messages.outOfMemory = true;
        return AbandonDecode(cinfo, pixels);
    }
    const std::size_t rowBytes = std::size_t{cinfo.output_width} * static_cast<std::size_t>(cinfo.output_components);
    for (JDIMENSION y = 0; y < cinfo.output_height; ++y) {
        JSAMPROW row = pixels + y * rowBytes;
        // The source never suspends, so a row not delivered means trouble.
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) return AbandonDecode(cinfo, pixels);
    }
    jpeg_finish_decompress(&cinfo);

    out.width = static_cast<std::int32_t>(cinfo.output_width);
    out.height = static_cast<std::int32_t>(cinfo.output_height);
    out.components = cinfo.output_components;
    out.pixels = pixels;
    jpeg_destroy_decompress(&cinfo);
    return 0;
}

// Installs a decode's read function for this thread and puts back the one of
// any decode it runs inside.
class ReadFunctionScope {
public:
    explicit ReadFunctionScope(JpegReadFunction read) : _previous(std::exchange(tJpegReadFunction, read)) {}
    ~ReadFunctionScope() { tJpegReadFunction = _previous; }
    ReadFunctionScope(const ReadFunctionScope&) = delete;
    ReadFunctionScope& operator=(const ReadFunctionScope&) = delete;

private:
    JpegReadFunction _previous;
};

// Tells the load why a decode failed, and what it mended in one that did not.
void NoteOutcome(const JpegMessages& messages, bool decoded, const LoadOptions& options, LoadResult& result) {
    if (messages.warning[0]) result.warnings.emplace_back(messages.warning);
    if (decoded) return;
    // Without the start-of-image marker, or without any data, it is not a JPEG.
    if (messages.errorCode == JERR_NO_SOI || messages.errorCode == JERR_INPUT_EMPTY) return;
    // libjpeg's working memory is capped, so a large progressive image can run out of it.
    if (messages.outOfMemory || messages.errorCode == JERR_OUT_OF_MEMORY)
        result.RefuseForWantOfMemory();
    else if (messages.errorCode == 0 && !options.Fits(messages.width, messages.height))
        result.RefuseTooLarge(messages.width, messages.height, options);
    else
        result.Refuse(LoadProblem::Damaged, messages.error[0] ? messages.error : "no image in the data");
}

}  // namespace

std::int32_t JpegReadCallback(void* buffer, std::int32_t count, TStream& stream) { return stream.Read(buffer, count); }

std::int32_t DecodeJpegStream(TStream& stream, JpegReadFunction read, JpegDecodedImage& image) {
    LoadResult unsaid;
    return DecodeJpegStream(stream, read, image, LoadOptions{}, unsaid);
}

std::int32_t DecodeJpegStream(TStream& stream, JpegReadFunction read, JpegDecodedImage& image,
                              const LoadOptions& options, LoadResult& result) {
    image = JpegDecodedImage{};
    if (!read) return -1;
    ReadFunctionScope scope(read);
    std::exception_ptr readFailure;
    DecodedBuffer decoded{};
    JpegMessages messages;
    const std::int32_t status = DecodeJpegInto(stream, options, decoded, readFailure, messages);
    if (readFailure) std::rethrow_exception(readFailure);
    NoteOutcome(messages, status == 0, options, result);
    if (status != 0) return -1;
    image.width = decoded.width;
    image.height = decoded.height;
    image.components = decoded.components;
    image.pixels.reset(decoded.pixels);
    return 0;
}

PixmapRef TPixmapLoaderJPG::LoadPixmap(TStream& stream) { return PixmapWithDefaultOptions(stream); }

void TPixmapLoaderJPG::LoadPixels(TStream& stream, const LoadOptions& options, LoadResult& result) {
    JpegDecodedImage image;
    if (DecodeJpegStream(stream, JpegReadCallback, image, options, result) != 0 || image.width == 0) return;
    std::int32_t format = FORMAT_NONE;
    switch (image.components) {
        case 1: format = FORMAT_I8; break;
        case 3: format = FORMAT_RGB888; break;
        default:
            result.Refuse(LoadProblem::Unsupported, "CMYK JPEG");
            return;
    }
    PixmapRef pixmap = CreateChecked(image.width, image.height, format, 4);
    if (!pixmap) {
        result.RefuseForWantOfMemory();
        return;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.components);
    for (std::int32_t y = 0; y < image.height; ++y)
        CopyPixelRun(image.pixels.get() + static_cast<std::size_t>(y) * rowBytes, pixmap->PixelPtr(0, y), format,
                     image.width);
    result.pixmap = std::move(pixmap);
}

}  // namespace pngbleed
