#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace pngbleed::testing {

// One pixel's samples, at any depth.
struct Samples {
    std::uint32_t red = 0, green = 0, blue = 0, alpha = 0;
    bool operator==(const Samples&) const = default;
};

// Pixels row after row, width × height of them.
struct SampleImage {
    std::int32_t width = 0, height = 0;
    std::vector<Samples> pixels;
    bool operator==(const SampleImage&) const = default;
};

// The bleed rule read plainly, at any depth and threshold: a pixel is hidden
// when its alpha is at most threshold; each ring is a full pass over an
// untouched copy of the state before it, giving every hidden pixel not yet
// coloured the floor average of its coloured 4-neighbours; a hidden pixel no
// ring reached ends black when its alpha is 0 and as it was otherwise.
SampleImage ReferenceBleed(SampleImage image, int rings, std::uint32_t threshold);

// Samples up to top, the same for the same seed: one pixel in visibleOneIn
// visible, one as many faint (alpha 1 to faintTop), the others fully
// transparent.
SampleImage RandomSampleImage(unsigned seed, int width, int height, std::uint32_t top, int visibleOneIn,
                              std::uint32_t faintTop);

// An image in a caller's buffer of 8- or 16-bit samples: rows of R, G, B, A
// stride bytes apart, the bytes after each row's pixels set to 0xA5.
template <class Sample>
class PaddedRows {
public:
    PaddedRows(const SampleImage& image, std::size_t padBytes)
        : _width(image.width), _height(image.height),
          _stride(static_cast<std::size_t>(image.width) * 4 * sizeof(Sample) + padBytes),
          _samples((_stride * static_cast<std::size_t>(image.height) + sizeof(Sample) - 1) / sizeof(Sample)) {
        std::memset(_samples.data(), 0xA5, _stride * static_cast<std::size_t>(_height));
        for (int i = 0; i < _width * _height; ++i) {
            Sample* s = Pixel(i);
            const Samples& p = image.pixels[static_cast<std::size_t>(i)];
            s[0] = static_cast<Sample>(p.red), s[1] = static_cast<Sample>(p.green);
            s[2] = static_cast<Sample>(p.blue), s[3] = static_cast<Sample>(p.alpha);
        }
    }

    Sample* Data() { return _samples.data(); }
    std::size_t Stride() const { return _stride; }

    SampleImage Image() {
        SampleImage image{_width, _height, {}};
        for (int i = 0; i < _width * _height; ++i) {
            const Sample* s = Pixel(i);
            image.pixels.push_back({s[0], s[1], s[2], s[3]});
        }
        return image;
    }

    bool PaddingIntact() const {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(_samples.data());
        for (std::size_t y = 0; y < static_cast<std::size_t>(_height); ++y)
            for (std::size_t i = static_cast<std::size_t>(_width) * 4 * sizeof(Sample); i < _stride; ++i)
                if (bytes[y * _stride + i] != 0xA5) return false;
        return true;
    }

private:
    Sample* Pixel(int i) {
        auto* row = reinterpret_cast<std::uint8_t*>(_samples.data()) + static_cast<std::size_t>(i / _width) * _stride;
        return reinterpret_cast<Sample*>(row) + static_cast<std::size_t>(i % _width) * 4;
    }

    int _width, _height;
    std::size_t _stride;
    std::vector<Sample> _samples;
};

}  // namespace pngbleed::testing
