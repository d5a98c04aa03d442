/*
 * Assembles a Targa file in memory: the setters fill header fields, the pixel and packet calls
 * append to one data buffer in call order, and Build joins header, image ID and data. The pixels
 * given are not compared with the width and height, so a test can also build files that are too
 * short or too long.
 */
#include "tests/support/tga_builder.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace pngbleed::testing {

TgaBuilder::TgaBuilder(std::uint8_t imageType, std::uint8_t bitsPerPixel, std::uint16_t width,
                       std::uint16_t height)
    : _imageType(imageType), _bits(bitsPerPixel), _width(width), _height(height) {}

TgaBuilder& TgaBuilder::ColourMapType(std::uint8_t value) {
    _colourMapType = value;
    return *this;
}

TgaBuilder& TgaBuilder::Descriptor(std::uint8_t value) {
    _descriptor = value;
    return *this;
}

TgaBuilder& TgaBuilder::ImageId(const std::string& id) {
    if (id.size() > 255) throw std::invalid_argument("an image ID holds at most 255 bytes");
    _id = id;
    return *this;
}

// The low byte goes first: 0x80302010 becomes 10 20 30 80 at 32 bits. Depths other than 24 and 32
// take the two-byte branch, even 8 or 31.
void TgaBuilder::PutPixel(std::uint32_t pixel) {
    const auto byte = [pixel](int shift) { return static_cast<std::uint8_t>(pixel >> shift); };
    if (_bits == 24 || _bits == 32) {
        _data.insert(_data.end(), {byte(0), byte(8), byte(16)});
        if (_bits == 32) _data.push_back(byte(24));
    } else {
        _data.insert(_data.end(), {byte(0), byte(8)});
    }
}

TgaBuilder& TgaBuilder::Pixels(const std::vector<std::uint32_t>& pixels) {
    for (std::uint32_t pixel : pixels) PutPixel(pixel);
    return *this;
}

TgaBuilder& TgaBuilder::RawPacket(const std::vector<std::uint32_t>& pixels) {
    if (pixels.empty() || pixels.size() > 128) throw std::invalid_argument("a raw packet holds 1 to 128 pixels");
    // The count is stored less one and the top bit stays clear for a raw packet: 3 pixels give
    // 0x02.
    _data.push_back(static_cast<std::uint8_t>(pixels.size() - 1));
    return Pixels(pixels);
}

TgaBuilder& TgaBuilder::RunPacket(int count, std::uint32_t pixel) {
    if (count < 1 || count > 128) throw std::invalid_argument("a run packet repeats 1 to 128 times");
    // The set top bit marks a run: 4 repeats give 0x83 and 128 give 0xFF.
    _data.push_back(static_cast<std::uint8_t>(0x80 | (count - 1)));
    PutPixel(pixel);
    return *this;
}

TgaBuilder& TgaBuilder::Bytes(const std::vector<std::uint8_t>& bytes) {
    _data.insert(_data.end(), bytes.begin(), bytes.end());
    return *this;
}

std::vector<std::uint8_t> TgaBuilder::Build() const {
    const auto lo = [](std::uint16_t v) { return static_cast<std::uint8_t>(v); };
    const auto hi = [](std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); };
    // The five zeros after the image type are the colour map's fields. Width starts at byte 12,
    // low byte first, so 300 is stored as 2C 01.
    const std::uint8_t header[18] = {
        static_cast<std::uint8_t>(_id.size()), _colourMapType, _imageType, 0, 0, 0, 0, 0,
        0, 0, 0, 0,  // x and y origin
        lo(_width), hi(_width), lo(_height), hi(_height), _bits, _descriptor,
    };
    std::vector<std::uint8_t> out(sizeof header + _id.size() + _data.size());
    auto at = std::copy(std::begin(header), std::end(header), out.begin());
    at = std::copy(_id.begin(), _id.end(), at);
    std::copy(_data.begin(), _data.end(), at);
    return out;
}

}  // namespace pngbleed::testing
