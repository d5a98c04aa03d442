#pragma once

#include <cstdint>
#include <vector>

namespace pngbleed::testing {

// Small files whose headers declare an image of any size, with little or no
// pixel data behind them: what a hostile or damaged file looks like to a
// reader that sizes its memory by the header.

// A well-formed PNG whose header declares width × height but whose image
// data is a few bytes of deflate.
std::vector<std::uint8_t> PngDeclaring(std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth = 8,
                                       std::uint8_t colourType = 6);

// A BMP file and 40-byte info header declaring width × height, with no pixel data.
std::vector<std::uint8_t> BmpDeclaring(std::int32_t width, std::int32_t height, std::uint16_t bits = 24);

// A baseline colour JPEG of 8 × 8 pixels whose frame header is changed to
// declare width × height.
std::vector<std::uint8_t> JpegDeclaring(std::uint16_t width, std::uint16_t height);

// Appends a chunk with its length and CRC.
void AppendPngChunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data);

}  // namespace pngbleed::testing
