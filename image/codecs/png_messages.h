#pragma once

#include <png.h>

#include <string>
#include <vector>

namespace pngbleed {

// libpng's errors and warnings, kept instead of printed: libpng's default
// handlers write to standard error, which would interleave between decodes on
// several threads. Handed to png_create_read_struct or png_create_write_struct
// as the error pointer with the two handlers below.
struct PngMessages {
    char error[160] = {};
    std::vector<std::string> warnings;
};

// Keeps the message, then leaves libpng through png_longjmp, as libpng's own
// handler does.
[[noreturn]] void PngErrorHandler(png_structp png, png_const_charp message);
void PngWarningHandler(png_structp png, png_const_charp message);

}  // namespace pngbleed
