#include "image/codecs/png_write_session.h"

#include "image/codecs/png_stream.h"
#include "image/system_message.h"

namespace pngbleed {

WriteSession::WriteSession(StreamRef stream) : _stream(std::move(stream)) { CurrentPngStream = _stream.get(); }

WriteSession::~WriteSession() {
    CurrentPngStream = nullptr;
    if (_finished) return;
    try {
        _stream->Discard();
    } catch (...) {
        // Already on a failure path; the first failure is the one reported.
    }
}

void WriteSession::Finish() {
    _stream->Close();
    _finished = true;
}

PngWriteStructs::PngWriteStructs() {
    // Our error and warning functions keep libpng's messages instead of printing them.
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &messages, PngErrorHandler, PngWarningHandler);
    if (png) info = png_create_info_struct(png);
}

PngWriteStructs::~PngWriteStructs() {
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
}

bool WritePngChunk(png_structp png, const char* type, const std::uint8_t* data, std::size_t size) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_write_chunk(png, reinterpret_cast<png_const_bytep>(type), data, size);
    return true;
}

SaveResult Unsaved(std::string reason) { return {false, std::move(reason)}; }

std::string WhyNotOpened(int error) { return error ? SystemMessage(error) : "cannot be opened for writing"; }

}  // namespace pngbleed
