/*
 * Generates synthetic test images in memory, with the seed and the size deciding every pixel.
 * MakeSprite paints the RGBA picture that MakeOpaqueScene flattens onto a gradient and
 * MakePaletteSprite reduces to a fixed palette. MakeFlatIcon draws on its own, and ToPaletteImage
 * turns an RGBA buffer into palette form without loss. Random numbers come from one sequential
 * TRandom stream per generator, so adding, removing or reordering a draw changes everything drawn
 * after it.
 */
#include "bench/sprites.h"

#include <algorithm>
#include <cmath>

namespace pngbleed::bench {

// The state is a plain counter stepped by an odd constant, so it passes through all 2^64 values
// before repeating, and any seed works, zero included. The shifts and multiplications only mix the
// returned copy and never feed back into the state.
std::uint64_t TRandom::Next() {
    std::uint64_t z = (_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

namespace {

// An ellipse in pixel coordinates, with its centre, its radii and a base colour on the 0 to 255
// scale.
struct TBlob {
    double cx, cy, rx, ry;
    double red, green, blue;
    double stripeX, stripeY;  // direction and frequency of a painted texture
};

// Clamping comes before the conversion, so colours pushed out of range by shading, stripes or
// grain saturate instead of wrapping round.
std::uint8_t ToByte(double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); }

}  // namespace

std::vector<std::uint8_t> MakeSprite(std::int32_t width, std::int32_t height, std::uint64_t seed) {
    TRandom random(seed);
    const std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
    std::vector<std::uint8_t> rgba(w * h * 4, 0);
    if (width <= 0 || height <= 0) return rgba;

    // Edges a little wider on bigger sprites, as a painter's brush would make them.
    const double soft = 1.0 + width / 256.0;
    // The extra soft leaves room for the fade, which reaches past a blob's radius. At a width of
    // 256, soft is 2, the margin is 25.6 + 2 = 27.6 and the inner width is 200.8.
    const double marginX = std::max(2.0, width / 10.0) + soft, marginY = std::max(2.0, height / 10.0) + soft;
    const double innerW = std::max(2.0, width - 2 * marginX), innerH = std::max(2.0, height - 2 * marginY);

    // Three to seven blobs.
    std::vector<TBlob> blobs(3 + random.Below(5));
    for (TBlob& blob : blobs) {
        // A radius is 0.12 to 0.38 of the inner size, so a blob spans at most 0.76 of it and the
        // range left for its centre below stays positive.
        blob.rx = innerW * (0.12 + 0.26 * random.Unit());
        blob.ry = innerH * (0.12 + 0.26 * random.Unit());
        blob.cx = marginX + blob.rx + (innerW - 2 * blob.rx) * random.Unit();
        blob.cy = marginY + blob.ry + (innerH - 2 * blob.ry) * random.Unit();
        blob.red = 30 + 200 * random.Unit();
        blob.green = 30 + 200 * random.Unit();
        blob.blue = 30 + 200 * random.Unit();
        const double angle = 6.283185307179586 * random.Unit();
        // The frequency is in radians per pixel: 0.05 to 0.30 gives stripes that repeat about
        // every 126 down to 21 pixels.
        const double frequency = 0.05 + 0.25 * random.Unit();
        blob.stripeX = std::cos(angle) * frequency;
        blob.stripeY = std::sin(angle) * frequency;
    }
    // Editors leave either black or white under fully transparent pixels.
    const std::uint8_t matte = random.Below(2) ? 255 : 0;

    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            // Blobs are laid one over another, premultiplied.
            double r = 0, g = 0, b = 0, a = 0;
            for (const TBlob& blob : blobs) {
                const double dx = (px - blob.cx) / blob.rx, dy = (py - blob.cy) / blob.ry;
                // q is 0 at the blob's centre and 1 on its outline.
                const double q = std::sqrt(dx * dx + dy * dy);
                // Scaling by the smaller radius turns q into a rough signed distance in pixels,
                // negative inside. It is exact for a circle and too short along the longer axis of
                // an ellipse, where the fade is therefore wider.
                const double distance = (q - 1.0) * std::min(blob.rx, blob.ry);
                // Cover is 0.5 on the outline and reaches 1 and 0 half of soft to either side.
                // With soft at 2, a pixel 0.5 outside gets 0.5 - 0.25 = 0.25.
                const double cover = std::clamp(0.5 - distance / soft, 0.0, 1.0);
                if (cover <= 0) continue;
                // Brightness falls from 1.15 at the centre to 0.70 at the outline, and stays there
                // in the outer half of the fade.
                const double shade = 1.15 - 0.45 * std::min(q, 1.0);
                const double stripe = 10.0 * std::sin(px * blob.stripeX + py * blob.stripeY);
                r = r * (1 - cover) + (blob.red * shade + stripe) * cover;
                g = g * (1 - cover) + (blob.green * shade + stripe) * cover;
                b = b * (1 - cover) + (blob.blue * shade + stripe) * cover;
                a = a * (1 - cover) + cover;
            }
            std::uint8_t* p = &rgba[(y * w + x) * 4];
            const std::uint8_t alpha = ToByte(a * 255.0);
            // The test is on the rounded byte, so faint traces of cover count as clear too. It
            // also keeps a zero a from reaching the divisions below.
            if (alpha == 0) {
                p[0] = p[1] = p[2] = matte;
                continue;
            }
            // One grain value from -3 to 3 is shared by the three channels, so it shifts
            // brightness rather than hue. Clear pixels draw no random number, partly covered ones
            // draw one and opaque ones a second for the erasure test, so a change to coverage also
            // shifts the grain of later pixels.
            const double grain = static_cast<double>(random.Below(7)) - 3.0;
            // Dividing by a undoes the premultiplication, as the buffer holds straight colour.
            p[0] = ToByte(r / a + grain);
            p[1] = ToByte(g / a + grain);
            p[2] = ToByte(b / a + grain);
            // Stray erased pixels: alpha gone, colour left behind.
            p[3] = alpha == 255 && random.Below(256) == 0 ? 0 : alpha;
        }
    }
    return rgba;
}

std::vector<std::uint8_t> MakeOpaqueScene(std::int32_t width, std::int32_t height, std::uint64_t seed) {
    const std::vector<std::uint8_t> sprite = MakeSprite(width, height, seed);
    // MakeSprite starts its stream from the plain seed. The changed seed keeps the gradient from
    // repeating the numbers that shaped the blobs.
    TRandom random(seed ^ 0x5CE4E5B9ull);
    const double top[3] = {255 * random.Unit(), 255 * random.Unit(), 255 * random.Unit()};
    const double bottom[3] = {255 * random.Unit(), 255 * random.Unit(), 255 * random.Unit()};
    const std::size_t pixels = sprite.size() / 4;
    std::vector<std::uint8_t> rgb(pixels * 3);
    for (std::size_t i = 0; i < pixels; ++i) {
        // The integer division gives the row, so t runs from 0 on the top row to 1 on the bottom
        // one. A single row takes 0, which avoids dividing by zero.
        const double t = height > 1 ? static_cast<double>(i / static_cast<std::size_t>(width)) / (height - 1) : 0.0;
        const double a = sprite[i * 4 + 3] / 255.0;
        const double grain = static_cast<double>(random.Below(5)) - 2.0;
        for (int c = 0; c < 3; ++c) {
            const double background = top[c] + (bottom[c] - top[c]) * t + grain;
            // The sprite's colour is straight, so it is weighted by alpha here. Erased pixels have
            // alpha 0 and show the background, whatever colour they kept.
            rgb[i * 3 + c] = ToByte(sprite[i * 4 + c] * a + background * (1 - a));
        }
    }
    return rgb;
}

TPaletteImage MakePaletteSprite(std::int32_t width, std::int32_t height, std::uint64_t seed) {
    // Entry 0 is clear; entries 1 to 39 are 13 alpha steps in 3 greys;
    // entries 40 to 255 are a 6 × 6 × 6 colour cube, opaque.
    constexpr int kSteps = 13, kTints = 3, kCube = 40;
    TPaletteImage image;
    image.palette.assign(256 * 3, 0);
    // Only the first 40 entries get an alpha value; in a PNG, palette entries beyond the end of
    // tRNS are opaque.
    image.alpha.assign(kCube, 0);
    for (int step = 1; step <= kSteps; ++step) {
        for (int tint = 0; tint < kTints; ++tint) {
            // Steps count from 1 and tints from 0. The last pair, step 13 and tint 2, gives 1 + 36
            // + 2 = 39, just below the cube.
            const int index = 1 + (step - 1) * kTints + tint;
            image.palette[index * 3] = image.palette[index * 3 + 1] = image.palette[index * 3 + 2] =
                static_cast<std::uint8_t>(64 * (tint + 1));
            // Alpha runs from 255 / 14 = 18 to 13 × 255 / 14 = 236, so no translucent entry is
            // fully clear or fully opaque.
            image.alpha[index] = static_cast<std::uint8_t>(step * 255 / (kSteps + 1));
        }
    }
    for (int index = kCube; index < 256; ++index) {
        // The cube number is read as three base-6 digits, red first, each scaled by 51 to cover 0
        // to 255. Entry 255 is cube 215, digits 5, 5, 5, which is white.
        const int cube = index - kCube;
        image.palette[index * 3] = static_cast<std::uint8_t>(cube / 36 * 51);
        image.palette[index * 3 + 1] = static_cast<std::uint8_t>(cube / 6 % 6 * 51);
        image.palette[index * 3 + 2] = static_cast<std::uint8_t>(cube % 6 * 51);
    }

    const std::vector<std::uint8_t> sprite = MakeSprite(width, height, seed);
    const std::size_t pixels = sprite.size() / 4;
    image.indices.resize(pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* p = &sprite[i * 4];
        const int alpha = p[3];
        if (alpha == 0) {
            // All clear pixels share entry 0, which is black, so the colour hidden under them is
            // not kept.
            image.indices[i] = 0;
        } else if (alpha == 255) {
            // Adding 25 before dividing by 51 rounds to the nearest level: 127 gives 152 / 51 = 2,
            // stored as 102. The largest index is 40 + 180 + 30 + 5 = 255.
            image.indices[i] = static_cast<std::uint8_t>(kCube + (p[0] + 25) / 51 * 36 + (p[1] + 25) / 51 * 6 +
                                                         (p[2] + 25) / 51);
        } else {
            // The inverse of the alpha table, rounded: 18 gives 379 / 255 = 1. The clamp matters
            // at both ends, since alpha 1 would come out as 0, the clear entry, and 254 as 14,
            // inside the cube.
            const int step = std::clamp((alpha * (kSteps + 1) + 127) / 255, 1, kSteps);
            // The mean of the three channels picks the grey: below 86 the first, below 172 the
            // second, otherwise the third.
            const int tint = std::min(kTints - 1, (p[0] + p[1] + p[2]) / (3 * 86));
            image.indices[i] = static_cast<std::uint8_t>(1 + (step - 1) * kTints + tint);
        }
    }
    return image;
}

// The side must be at least 2, because Below takes a remainder by side / 2.
std::vector<std::uint8_t> MakeFlatIcon(std::int32_t side, std::uint64_t seed) {
    TRandom random(seed);
    const auto at = [side](int x, int y) { return (static_cast<std::size_t>(y) * side + x) * 4; };
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side) * side * 4, 0);
    const int shapes = 2 + static_cast<int>(random.Below(4));
    for (int shape = 0; shape < shapes; ++shape) {
        const int kind = static_cast<int>(random.Below(3));
        // Centres fall in the middle half of the icon. With a side of 32 they lie in 8 to 23 and r
        // in 2 to 9, so a shape can reach past the edge; the loops visit only cells of the icon,
        // which clips it.
        const int cx = static_cast<int>(random.Below(side / 2)) + side / 4;
        const int cy = static_cast<int>(random.Below(side / 2)) + side / 4;
        const int r = 2 + static_cast<int>(random.Below(std::max(1, side / 4)));
        // Saturated colours from a small set, as a hand-picked palette has.
        const std::uint8_t colour[3] = {static_cast<std::uint8_t>(random.Below(5) * 63),
                                        static_cast<std::uint8_t>(random.Below(5) * 63),
                                        static_cast<std::uint8_t>(random.Below(5) * 63)};
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const int dx = std::abs(x - cx), dy = std::abs(y - cy);
                // Kind 0 is a rectangle wider than it is high: r = 9 gives 19 × 13 pixels. Kind 1
                // is a disc and kind 2 a diamond.
                const bool inside = kind == 0 ? dx <= r && dy <= r * 2 / 3 : kind == 1 ? dx * dx + dy * dy <= r * r
                                                                                       : dx + dy <= r;
                if (!inside) continue;
                // Later shapes overwrite earlier ones completely, so no blended colours arise.
                std::copy_n(colour, 3, &pixels[at(x, y)]);
                pixels[at(x, y) + 3] = 255;
            }
    }
    // The outline: every clear pixel beside a drawn one.
    std::vector<std::uint8_t> outlined = pixels;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // The tests read pixels while the outline goes into the copy. Testing the copy would
            // let fresh outline pixels count as drawn and spread the outline across the icon.
            if (pixels[at(x, y) + 3] != 0) continue;
            // Only the four direct neighbours count, and each bounds test must come before its
            // lookup.
            const bool touches = (x > 0 && pixels[at(x - 1, y) + 3]) || (x + 1 < side && pixels[at(x + 1, y) + 3]) ||
                                 (y > 0 && pixels[at(x, y - 1) + 3]) || (y + 1 < side && pixels[at(x, y + 1) + 3]);
            if (!touches) continue;
            const std::size_t i = at(x, y);
            outlined[i] = outlined[i + 1] = outlined[i + 2] = 24;
            outlined[i + 3] = 255;
        }
    return outlined;
}

// Returns false before touching image when there are too many colours. The key includes alpha, so
// clear pixels with different hidden colours take separate entries and survive the conversion.
bool ToPaletteImage(const std::vector<std::uint8_t>& rgba, TPaletteImage& image) {
    std::vector<std::uint32_t> colours;  // ARGB, translucent ones first
    const std::size_t pixels = rgba.size() / 4;
    const auto argb = [&rgba](std::size_t i) {
        return std::uint32_t{rgba[i * 4 + 3]} << 24 | std::uint32_t{rgba[i * 4]} << 16 |
               std::uint32_t{rgba[i * 4 + 1]} << 8 | rgba[i * 4 + 2];
    };
    // Every pixel is looked up by a linear search, so the cost grows with pixels times distinct
    // colours.
    for (std::size_t i = 0; i < pixels; ++i)
        if (std::find(colours.begin(), colours.end(), argb(i)) == colours.end()) colours.push_back(argb(i));
    if (colours.size() > 256) return false;
    // The stable form keeps first-seen order within both groups, so the entry order follows from
    // the pixels alone.
    std::stable_partition(colours.begin(), colours.end(), [](std::uint32_t c) { return c >> 24 != 255; });
    image.palette.assign(256 * 3, 0);
    image.alpha.clear();
    for (std::size_t index = 0; index < colours.size(); ++index) {
        image.palette[index * 3] = static_cast<std::uint8_t>(colours[index] >> 16);
        image.palette[index * 3 + 1] = static_cast<std::uint8_t>(colours[index] >> 8);
        image.palette[index * 3 + 2] = static_cast<std::uint8_t>(colours[index]);
        // Because the translucent colours come first, alpha[i] belongs to palette entry i. One
        // clear and two opaque colours give an alpha list of a single 0.
        if (colours[index] >> 24 != 255) image.alpha.push_back(static_cast<std::uint8_t>(colours[index] >> 24));
    }
    if (image.alpha.empty()) image.alpha.push_back(255);  // tRNS needs an entry
    image.indices.resize(pixels);
    // The search runs again because the partition moved the entries. It always finds a match, and
    // with at most 256 colours the position fits in a byte.
    for (std::size_t i = 0; i < pixels; ++i)
        image.indices[i] = static_cast<std::uint8_t>(std::find(colours.begin(), colours.end(), argb(i)) - colours.begin());
    return true;
}

}  // namespace pngbleed::bench
