#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pngbleed::testing {

// Writes the bytes of a Targa file for reader tests. Pixels are given as
// 0xAARRGGBB values and stored as the bit depth lays them out: blue, green,
// red (, alpha) bytes for 24 and 32 bits; for 15 and 16 bits the low 16 bits
// of the value are stored as they are.
class TgaBuilder {
public:
    TgaBuilder(std::uint8_t imageType, std::uint8_t bitsPerPixel, std::uint16_t width, std::uint16_t height);

    TgaBuilder& ColourMapType(std::uint8_t value);
    // The image descriptor: alpha bit count in bits 0-3, right-to-left in
    // bit 4, top row first in bit 5.
    TgaBuilder& Descriptor(std::uint8_t value);
    TgaBuilder& ImageId(const std::string& id);

    // Uncompressed pixels, in file order.
    TgaBuilder& Pixels(const std::vector<std::uint32_t>& pixels);
    // Run-length packets.
    TgaBuilder& RawPacket(const std::vector<std::uint32_t>& pixels);
    TgaBuilder& RunPacket(int count, std::uint32_t pixel);
    TgaBuilder& Bytes(const std::vector<std::uint8_t>& bytes);

    std::vector<std::uint8_t> Build() const;

private:
    void PutPixel(std::uint32_t pixel);

    std::uint8_t _colourMapType = 0;
    std::uint8_t _imageType;
    std::uint8_t _bits;
    std::uint16_t _width;
    std::uint16_t _height;
    std::uint8_t _descriptor = 0;
    std::string _id;
    std::vector<std::uint8_t> _data;
};

}  // namespace pngbleed::testing
