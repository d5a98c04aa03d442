/*
 * Builds PNG fixtures in memory and takes PNG files apart again, as stored rows, as RGBA pixels,
 * as samples at the file's depth or as a list of chunks. The libpng calls that can fail on the
 * data sit in small functions that arm setjmp and return false on an error, while their callers
 * own the vectors and destroy the libpng structs on either outcome. DecodeRawPng applies no
 * transforms, so SamplesOf does the unpacking, widening and transparency itself and can serve as
 * an independent reference.
 */
#include "tests/support/png_files.h"

#include <algorithm>
#include <csetjmp>
#include <stdexcept>

#include "image/codecs/png/png_reader.h"

namespace pngbleed::testing {

namespace {

// The io pointer is the output vector that WriteFixture registered, so the file grows in the order
// libpng emits it.
void AppendToVector(png_structp png, png_bytep data, std::size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// The libpng island of EncodePng; false after a libpng error.
bool WriteFixture(png_structp png, png_infop info, int width, int height, int colourType, int bitDepth,
                  png_bytepp rows, const PngExtras* extras, std::vector<std::uint8_t>* out) {
    // A libpng error lands here from any call below. The locals of this function are plain data,
    // so the jump skips no destructor.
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
    // Writes header, rows and end in one call from what was set on info, so everything must be set
    // before it. The identity transform stores the rows' bytes just as the caller packed them.
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

// Read position over bytes owned by the caller; at never passes the size, which keeps the
// subtraction in ReadFromVector from wrapping.
struct MemoryReader {
    const std::vector<std::uint8_t>* bytes;
    std::size_t at = 0;
};

void ReadFromVector(png_structp png, png_bytep data, std::size_t length) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // png_error does not return: it jumps to the setjmp of the function now reading, so a
    // truncated file ends as a false result.
    if (reader->bytes->size() - reader->at < length) png_error(png, "Read Error");
    std::copy_n(reader->bytes->data() + reader->at, length, data);
    reader->at += length;
}

// The libpng islands of DecodeRawPng; false after a libpng error.
bool ReadRawHeader(png_structp png, png_infop info, MemoryReader* reader, RawPng* raw) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, reader, ReadFromVector);
    png_read_info(png, info);
    raw->width = png_get_image_width(png, info);
    raw->height = png_get_image_height(png, info);
    raw->colourType = png_get_color_type(png, info);
    raw->bitDepth = png_get_bit_depth(png, info);
    raw->interlace = png_get_interlace_type(png, info);
    return true;
}

bool ReadRawRows(png_structp png, png_infop info, png_bytepp rows) {
    // Armed afresh because the jump point set in ReadRawHeader died when that function returned.
    if (setjmp(png_jmpbuf(png))) return false;
    // Runs all the passes of an interlaced file, so the rows end up complete and in normal order.
    png_read_image(png, rows);
    png_read_end(png, info);
    return true;
}

}  // namespace

RawPng DecodeRawPng(const std::vector<std::uint8_t>& png) {
    RawPng raw;
    MemoryReader reader{&png};
    png_structp read = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = read ? png_create_info_struct(read) : nullptr;
    // The height comes from the file, so it is capped at 65536 before any row is allocated; a
    // taller image leaves ok false.
    if (info && ReadRawHeader(read, info, &reader, &raw) && raw.height <= (1u << 16)) {
        png_colorp colours = nullptr;
        int count = 0;
        // The palette returned belongs to info, so it is copied before the structs are destroyed.
        if (png_get_PLTE(read, info, &colours, &count) && colours) raw.palette.assign(colours, colours + count);
        png_bytep alphas = nullptr;
        int alphaCount = 0;
        png_color_16p key = nullptr;
        if (png_get_tRNS(read, info, &alphas, &alphaCount, &key)) {
            // tRNS means different things by colour type: a list of alphas for palette entries, or
            // one colour to treat as transparent.
            if (raw.colourType == PNG_COLOR_TYPE_PALETTE && alphas) {
                raw.paletteAlpha.assign(alphas, alphas + alphaCount);
            } else if (raw.colourType != PNG_COLOR_TYPE_PALETTE && key) {
                raw.hasKey = true;
                raw.key = *key;
            }
        }
        // With no transforms set this is the packed size: five 2-bit grey pixels take 10 bits, so
        // 2 bytes.
        raw.rows.assign(raw.height, std::vector<std::uint8_t>(png_get_rowbytes(read, info)));
        std::vector<png_bytep> pointers;
        for (auto& row : raw.rows) pointers.push_back(row.data());
        raw.ok = ReadRawRows(read, info, pointers.data());
    }
    png_destroy_read_struct(&read, info ? &info : nullptr, nullptr);
    // An error part-way leaves half-filled rows, which are dropped; the header fields already read
    // stay.
    if (!raw.ok) raw.rows.clear();
    return raw;
}

std::vector<std::uint8_t> DecodePngAsRgba(const std::vector<std::uint8_t>& png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
    // Set after the header is read, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which depends on it: four bytes per pixel here.
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) pixels.clear();
    png_image_free(&image);
    return pixels;
}

std::vector<std::uint8_t> EncodePng(int width, int height, int colourType, int bitDepth,
                                    const std::vector<std::vector<std::uint8_t>>& rows, const PngExtras& extras) {
    // libpng takes pointers to writable rows, so it gets copies and the caller's rows stay const.
    // The copies must outlive WriteFixture.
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

unsigned RawSample(const std::vector<std::uint8_t>& row, std::size_t i, int depth) {
    if (depth == 16) return static_cast<unsigned>(row[2 * i] << 8 | row[2 * i + 1]);
    if (depth == 8) return row[i];
    const std::size_t bit = i * static_cast<std::size_t>(depth);
    // Samples are packed from the high bits down. At depth 2, sample 5 starts at bit 10: byte 1,
    // shifted right by 8 - 2 - 2 = 4 and masked with 3.
    return row[bit / 8] >> (8 - depth - static_cast<int>(bit % 8)) & ((1u << depth) - 1);
}

DepthSamples SamplesOf(const RawPng& raw) {
    const int d = raw.bitDepth;
    DepthSamples out;
    out.depth = d == 16 ? 16 : 8;
    const std::uint32_t full = d == 16 ? 65535 : 255;
    // Below 8 bits, a sample widens to 8 bits by scaling.
    const auto widen = [d](unsigned v) { return d < 8 ? v * 255 / ((1u << d) - 1) : v; };
    out.image.width = static_cast<std::int32_t>(raw.width);
    out.image.height = static_cast<std::int32_t>(raw.height);
    // A failed decode has no rows, so it yields no pixels even when the width and height are
    // known.
    for (const auto& row : raw.rows) {
        for (std::size_t x = 0; x < raw.width; ++x) {
            Samples p{0, 0, 0, full};
            switch (raw.colourType) {
            case PNG_COLOR_TYPE_GRAY: {
                const unsigned v = RawSample(row, x, d);
                p.red = p.green = p.blue = widen(v);
                // The key is stored at the file's depth, so it is compared with the sample before
                // widening: a 2-bit key of 2 would never equal 170.
                if (raw.hasKey && v == raw.key.gray) p.alpha = 0;
                break;
            }
            case PNG_COLOR_TYPE_GRAY_ALPHA:
                p.red = p.green = p.blue = RawSample(row, 2 * x, d);
                p.alpha = RawSample(row, 2 * x + 1, d);
                break;
            case PNG_COLOR_TYPE_RGB:
                p.red = RawSample(row, 3 * x, d), p.green = RawSample(row, 3 * x + 1, d);
                p.blue = RawSample(row, 3 * x + 2, d);
                if (raw.hasKey && p.red == raw.key.red && p.green == raw.key.green && p.blue == raw.key.blue)
                    p.alpha = 0;
                break;
            case PNG_COLOR_TYPE_RGB_ALPHA:
                p.red = RawSample(row, 4 * x, d), p.green = RawSample(row, 4 * x + 1, d);
                p.blue = RawSample(row, 4 * x + 2, d), p.alpha = RawSample(row, 4 * x + 3, d);
                break;
            case PNG_COLOR_TYPE_PALETTE: {
                const unsigned i = RawSample(row, x, d);
                // at() throws for an index beyond the palette instead of reading past it.
                p.red = raw.palette.at(i).red, p.green = raw.palette.at(i).green, p.blue = raw.palette.at(i).blue;
                // tRNS may list fewer alphas than the palette has entries; the rest stay opaque.
                if (i < raw.paletteAlpha.size()) p.alpha = raw.paletteAlpha[i];
                break;
            }
            }
            out.image.pixels.push_back(p);
        }
    }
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
        // Length, type and CRC take 4 bytes each around the data: a 13-byte IHDR at 8 puts the
        // next chunk at 33. The CRC is not checked, and a last chunk cut short after its type is
        // still listed.
        at += 12 + length;
    }
    return types;
}

std::map<std::string, std::vector<std::uint8_t>> PngImagesOf(
    const std::map<std::string, std::vector<std::uint8_t>>& files) {
    // The IHDR data follows the 8-byte signature, a 4-byte length and a 4-byte type.
    constexpr std::size_t kHeaderData = 16, kHeaderSize = 13;
    std::map<std::string, std::vector<std::uint8_t>> images;
    for (const auto& [name, bytes] : files) {
        // Creates the entry even for a file too short or refused, so both sides of a comparison
        // keep the same names.
        std::vector<std::uint8_t>& image = images[name];
        if (bytes.size() >= kHeaderData + kHeaderSize)
            image.assign(bytes.begin() + kHeaderData, bytes.begin() + kHeaderData + kHeaderSize);
        const std::vector<std::uint8_t> pixels = DecodePngAsRgba(bytes);
        image.insert(image.end(), pixels.begin(), pixels.end());
    }
    return images;
}

}  // namespace pngbleed::testing
