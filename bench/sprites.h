#pragma once

#include <cstdint>
#include <vector>

namespace pngbleed::bench {

// splitmix64: the same numbers on every machine and compiler, which the
// standard library's distributions do not promise.
class TRandom {
public:
    explicit TRandom(std::uint64_t seed) : _state(seed) {}
    std::uint64_t Next();
    // Uniform in [0, n).
    std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(Next() % n); }
    // Uniform in [0, 1).
    double Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }

private:
    std::uint64_t _state;
};

// An RGBA sprite, 4 bytes per pixel, rows packed: a clump of shaded blobs
// inside a fully transparent border, anti-aliased edges, and a sprinkle of
// stray fully transparent pixels inside the shape.
std::vector<std::uint8_t> MakeSprite(std::int32_t width, std::int32_t height, std::uint64_t seed);

// The sprite laid over a soft background gradient: RGB, 3 bytes per pixel.
std::vector<std::uint8_t> MakeOpaqueScene(std::int32_t width, std::int32_t height, std::uint64_t seed);

// A palette image made from a sprite: 256 entries, the first ones
// translucent, so the tRNS chunk covers only them.
struct TPaletteImage {
    std::vector<std::uint8_t> indices;  // one byte per pixel, rows packed
    std::vector<std::uint8_t> palette;  // 256 × (R, G, B)
    std::vector<std::uint8_t> alpha;    // tRNS entries, shorter than 256
};
TPaletteImage MakePaletteSprite(std::int32_t width, std::int32_t height, std::uint64_t seed);

// A small flat-colour sprite as UI icons and pixel art are drawn: two to
// five hard-edged shapes (rectangles, discs, diamonds) in a few opaque
// colours on full transparency, with a dark one-pixel outline. RGBA, 4
// bytes per pixel, rows packed.
std::vector<std::uint8_t> MakeFlatIcon(std::int32_t side, std::uint64_t seed);

// The same pixels as a palette image, when they hold at most 256 colours:
// the translucent entries first, so that tRNS covers only them.
bool ToPaletteImage(const std::vector<std::uint8_t>& rgba, TPaletteImage& image);

}  // namespace pngbleed::bench
