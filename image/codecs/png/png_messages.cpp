#include "image/codecs/png/png_messages.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

namespace pngbleed {

namespace {

PngMessages* MessagesOf(png_structp png) { return static_cast<PngMessages*>(png_get_error_ptr(png)); }

// A damaged file can warn on every chunk; a handful says what is wrong.
constexpr std::size_t kWarningsKept = 8;

// libpng's texts (lower-cased) for what is not damage. Some come as errors
// that libpng turns into warnings (an sRGB profile known to be wrong), yet
// the file holds what its writer meant.
constexpr const char* kNotDamage[] = {
    // Advisories about a well-formed file.
    "known incorrect srgb profile",
    "out-of-date srgb profile with no signature",
    "not recognizing known srgb profile that has been edited",
    "gamma value does not match libpng estimate",
    // The reader's own limits.
    "out of memory",
    "insufficient memory",
    "too large to fit in memory",
    "requires too much memory",
    "exceeds memory limits",
    "no space in chunk cache",
};

}  // namespace

bool PngWarningReportsDamage(const char* message) {
    std::string text = message ? message : "";
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::none_of(std::begin(kNotDamage), std::end(kNotDamage),
                        [&text](const char* known) { return text.find(known) != std::string::npos; });
}

void PngErrorHandler(png_structp png, png_const_charp message) {
    if (PngMessages* messages = MessagesOf(png))
        std::snprintf(messages->error, sizeof messages->error, "%s", message ? message : "");
    png_longjmp(png, 1);
}

void PngWarningHandler(png_structp png, png_const_charp message) {
    PngMessages* messages = MessagesOf(png);
    if (!messages) return;
    // No exception may cross libpng's C frames. A text that cannot be looked
    // at counts as damage; a warning lost is no harm.
    bool damaged = true;
    try {
        damaged = PngWarningReportsDamage(message);
    } catch (...) {
    }
    messages->damaged = messages->damaged || damaged;
    if (messages->warnings.size() >= kWarningsKept) return;
    try {
        messages->warnings.emplace_back(message ? message : "");
    } catch (...) {
    }
}

}  // namespace pngbleed
