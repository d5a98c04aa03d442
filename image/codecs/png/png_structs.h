#pragma once

#include <png.h>

#include "image/codecs/png/png_messages.h"

namespace pngbleed {

// libpng's read or write structure with its info structure, and the
// messages libpng gave; created together, freed together on every way out.
// Our error and warning functions keep libpng's messages instead of
// printing them.
class PngStructs {
public:
    enum class Kind { Read, Write };

    explicit PngStructs(Kind kind);
    ~PngStructs();
    PngStructs(const PngStructs&) = delete;
    PngStructs& operator=(const PngStructs&) = delete;

    // Both structures exist: false when memory ran out.
    bool Created() const { return png && info; }

    PngMessages messages;
    png_structp png = nullptr;
    png_infop info = nullptr;

private:
    Kind _kind;
};

}  // namespace pngbleed
