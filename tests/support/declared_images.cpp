/*
 * Builds image files in memory whose headers state any size the caller gives, whatever pixel data
 * follows. PNG and BMP are assembled field by field with the big-endian and little-endian helpers,
 * while the JPEG is a real encoded image patched afterwards.
 */
#include "tests/support/declared_images.h"

#include <zlib.h>

#include <stdexcept>

#include "tests/support/jpeg_files.h"

namespace pngbleed::testing {

namespace {

using Bytes = std::vector<std::uint8_t>;

void PutBig32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void PutLittle(Bytes& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

// The length counts the data alone, but the CRC also covers the four type characters, so an empty
// IEND still has a CRC over four bytes.
void AppendPngChunk(Bytes& png, const char* type, const Bytes& data) {
    PutBig32(png, static_cast<std::uint32_t>(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    PutBig32(png, static_cast<std::uint32_t>(::crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

Bytes PngDeclaring(std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth, std::uint8_t colourType) {
    Bytes png = {137, 80, 78, 71, 13, 10, 26, 10};
    Bytes header;
    PutBig32(header, width);
    PutBig32(header, height);
    header.insert(header.end(), {bitDepth, colourType, 0, 0, 0});
    AppendPngChunk(png, "IHDR", header);
    Bytes zeros(64, 0);
    Bytes deflated(128);
    // Holds the room available going into compress2 and the bytes used coming out.
    uLongf size = deflated.size();
    ::compress2(deflated.data(), &size, zeros.data(), zeros.size(), 9);
    deflated.resize(size);
    AppendPngChunk(png, "IDAT", deflated);
    AppendPngChunk(png, "IEND", {});
    return png;
}

Bytes BmpDeclaring(std::int32_t width, std::int32_t height, std::uint16_t bits) {
    Bytes bmp = {'B', 'M'};
    PutLittle(bmp, 54, 4);  // file size, not checked by readers
    PutLittle(bmp, 0, 4);
    PutLittle(bmp, 54, 4);  // pixel data offset
    PutLittle(bmp, 40, 4);
    PutLittle(bmp, static_cast<std::uint32_t>(width), 4);
    // The cast keeps the bit pattern, so a height of -1 is stored as FF FF FF FF and stays
    // negative for a reader.
    PutLittle(bmp, static_cast<std::uint32_t>(height), 4);
    PutLittle(bmp, 1, 2);
    PutLittle(bmp, bits, 2);
    // 30 bytes are written so far, and the 24 left of the header become zero.
    bmp.resize(54, 0);
    return bmp;
}

Bytes JpegDeclaring(std::uint16_t width, std::uint16_t height) {
    Bytes pixels(8 * 8 * 3, 128);
    Bytes jpeg = EncodeJpeg(pixels, 8, 8, 3);
    // After the marker come two length bytes and one for precision, so height starts at i + 5 and
    // width at i + 7, high byte first: 300 becomes 01 2C.
    for (std::size_t i = 0; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<std::uint8_t>(height);
            jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<std::uint8_t>(width);
            return jpeg;
        }
    }
    throw std::runtime_error("no baseline frame header");
}

}  // namespace pngbleed::testing
