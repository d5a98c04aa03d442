#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pngbleed {

class SampleRaster;
using SampleRasterRef = std::shared_ptr<SampleRaster>;

// An image at the sample depth of its file, where a pixmap would cut 16-bit
// samples to 8 bits or turn grey into RGB: grey, grey with alpha, RGB or
// RGBA, the samples of a pixel one after another in that order (alpha
// last), rows one after another with no padding. 16-bit samples are in the
// machine's own byte order; grey of 1, 2 or 4 bits keeps one sample a byte,
// unscaled (0 to 2^depth - 1).
class SampleRaster {
public:
    // channels: 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA. bitDepth: 8 or 16, or
    // for grey alone also 1, 2 or 4. None when the sizes are invalid, the
    // rows cannot be addressed, or memory runs out. The samples are left
    // uninitialised. slackBytes of storage follow the last row: room for a
    // reader that first places data of a larger layout there.
    static SampleRasterRef Create(std::uint32_t width, std::uint32_t height, int channels, int bitDepth,
                                  std::size_t slackBytes = 0);

    std::uint32_t Width() const { return _width; }
    std::uint32_t Height() const { return _height; }
    int Channels() const { return _channels; }
    int BitDepth() const { return _bitDepth; }
    bool HasAlpha() const { return _channels == 2 || _channels == 4; }
    std::size_t SampleBytes() const { return _bitDepth == 16 ? 2 : 1; }
    // Bytes of one row, and of the whole image.
    std::size_t RowBytes() const { return _rowBytes; }
    std::size_t Bytes() const { return _rowBytes * _height; }

    std::uint8_t* Row(std::uint32_t y) { return Base() + _rowBytes * y; }
    const std::uint8_t* Row(std::uint32_t y) const { return Base() + _rowBytes * y; }
    // The samples of a 16-bit image, row after row.
    std::uint16_t* Samples16() { return _storage.get(); }

    SampleRaster(const SampleRaster&) = delete;
    SampleRaster& operator=(const SampleRaster&) = delete;

private:
    SampleRaster(std::uint32_t width, std::uint32_t height, int channels, int bitDepth, std::size_t rowBytes,
                 std::unique_ptr<std::uint16_t[]> storage);
    std::uint8_t* Base() const { return reinterpret_cast<std::uint8_t*>(_storage.get()); }

    std::uint32_t _width, _height;
    int _channels, _bitDepth;
    std::size_t _rowBytes;
    // Held as 16-bit units so that 16-bit samples are aligned; 8-bit images
    // use it as bytes.
    std::unique_ptr<std::uint16_t[]> _storage;
};

}  // namespace pngbleed
