#include "tests/support/png_files.h"

#include <algorithm>
#include <csetjmp>
#include <stdexcept>

#include "image/codecs/png_reader.h"

namespace pngbleed::testing {

namespace {

void AppendToVector(png_structp png, png_bytep data, std::size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// The libpng island of EncodePng; false after a libpng error.
bool WriteFixture(png_structp png, png_infop info, int width, int height, int colourType, int bitDepth,
                  png_bytepp rows, const PngExtras* extras, std::vector<std::uint8_t>* out) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, out, AppendToVector, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bitDepth, colourType,
                 extras->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!extras->palette.empty())
        png_set_PLTE(png, info, extras->palette.data(), static_cast<int>(extras->palette.size()));
    if (!extras->paletteAlpha.empty() || extras->hasTransparentColour) {
        png_color_16 colour = extras->transparentColour;
        png_set_tRNS(png, info, extras->paletteAlpha.empty() ? nullptr : extras->paletteAlpha.data(),
                     static_cast<int>(extras->paletteAlpha.size()), extras->hasTransparentColour ? &colour : nullptr);
    }
    png_set_rows(png, info, rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

}  // namespace

std::vector<std::uint8_t> EncodePng(int width, int height, int colourType, int bitDepth,
                                    const std::vector<std::vector<std::uint8_t>>& rows, const PngExtras& extras) {
    std::vector<std::vector<std::uint8_t>> copies = rows;
    std::vector<png_bytep> pointers;
    for (auto& row : copies) pointers.push_back(row.data());
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const bool written =
        info && WriteFixture(png, info, width, height, colourType, bitDepth, pointers.data(), &extras, &out);
    png_destroy_write_struct(&png, info ? &info : nullptr);
    if (!written) throw std::runtime_error("libpng refused the fixture");
    return out;
}

PixmapRef ReadPngFile(const std::string& path) { return DecodePngStream(path); }

std::vector<std::string> PngChunkTypes(const std::vector<std::uint8_t>& png) {
    static const std::uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    std::vector<std::string> types;
    if (png.size() < 8 || !std::equal(kSignature, kSignature + 8, png.begin())) return types;
    std::size_t at = 8;
    while (at + 8 <= png.size()) {
        const std::size_t length = std::size_t{png[at]} << 24 | std::size_t{png[at + 1]} << 16 |
                                   std::size_t{png[at + 2]} << 8 | png[at + 3];
        types.emplace_back(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                           png.begin() + static_cast<std::ptrdiff_t>(at + 8));
        at += 12 + length;
    }
    return types;
}

}  // namespace pngbleed::testing
