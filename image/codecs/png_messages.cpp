#include "image/codecs/png_messages.h"

#include <cstdio>

namespace pngbleed {

namespace {

PngMessages* MessagesOf(png_structp png) { return static_cast<PngMessages*>(png_get_error_ptr(png)); }

// A damaged file can warn on every chunk; a handful says what is wrong.
constexpr std::size_t kWarningsKept = 8;

}  // namespace

void PngErrorHandler(png_structp png, png_const_charp message) {
    if (PngMessages* messages = MessagesOf(png))
        std::snprintf(messages->error, sizeof messages->error, "%s", message ? message : "");
    png_longjmp(png, 1);
}

void PngWarningHandler(png_structp png, png_const_charp message) {
    PngMessages* messages = MessagesOf(png);
    if (!messages || messages->warnings.size() >= kWarningsKept) return;
    // No exception may cross libpng's C frames; a warning lost is no harm.
    try {
        messages->warnings.emplace_back(message ? message : "");
    } catch (...) {
    }
}

}  // namespace pngbleed
