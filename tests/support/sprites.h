#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pngbleed::testing {

// A 3 x 1 RGBA PNG: red, fully transparent, blue. Bled, the middle pixel
// becomes (127, 0, 127) with alpha 0.
std::vector<std::uint8_t> SpritePng();

// Expects path to hold SpritePng bled.
void ExpectBledSprite(const std::string& path);

// An RGBA PNG of width × height with transparent borders, soft edges and
// stray transparent pixels, the same for the same seed.
std::vector<std::uint8_t> RandomSpritePng(unsigned seed, int width, int height);

}  // namespace pngbleed::testing
