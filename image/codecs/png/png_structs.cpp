/*
 * Creates libpng's main structure, then the info structure that needs it, and frees both with the
 * destroy call matching their kind.
 */
#include "image/codecs/png/png_structs.h"

namespace pngbleed {

PngStructs::PngStructs(Kind kind) : _kind(kind) {
    png = kind == Kind::Read
              ? png_create_read_struct(PNG_LIBPNG_VER_STRING, &messages, PngErrorHandler, PngWarningHandler)
              : png_create_write_struct(PNG_LIBPNG_VER_STRING, &messages, PngErrorHandler, PngWarningHandler);
    if (png) info = png_create_info_struct(png);
}

PngStructs::~PngStructs() {
    // A failed info allocation still leaves png to free here.
    if (!png) return;
    if (_kind == Kind::Read)
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    else
        png_destroy_write_struct(&png, info ? &info : nullptr);
}

}  // namespace pngbleed
