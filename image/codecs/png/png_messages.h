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
    // A warning said the file is damaged (see PngWarningReportsDamage); set
    // even when the warning itself is no longer kept.
    bool damaged = false;
};

// True for a libpng warning that reports damage in the file read: a CRC
// error, an invalid, empty, wrongly sized, duplicate or misplaced chunk, or
// image data of the wrong length. False for advisories (a known-incorrect or
// out-of-date sRGB profile) and for limits of the reader's own (memory, the
// chunk cache), which say nothing about the file's soundness. A message it
// does not know counts as damage.
bool PngWarningReportsDamage(const char* message);

// Keeps the message, then leaves libpng through png_longjmp, as libpng's own
// handler does.
[[noreturn]] void PngErrorHandler(png_structp png, png_const_charp message);
void PngWarningHandler(png_structp png, png_const_charp message);

}  // namespace pngbleed
