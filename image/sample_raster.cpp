/*
 * Checks the layout and size of a sample image, then allocates its rows and slack as one block.
 * Every size is tested by division or subtraction before it is multiplied or added, and a refused
 * size gives nullptr just as exhausted memory does.
 */
#include "image/sample_raster.h"

#include <limits>
#include <new>

#include "image/large_buffer.h"

namespace pngbleed {

namespace {

bool ValidLayout(int channels, int bitDepth) {
    if (channels < 1 || channels > 4) return false;
    if (bitDepth == 8 || bitDepth == 16) return true;
    return channels == 1 && (bitDepth == 1 || bitDepth == 2 || bitDepth == 4);
}

}  // namespace

SampleRaster::SampleRaster(std::uint32_t width, std::uint32_t height, int channels, int bitDepth,
                           std::size_t rowBytes, std::unique_ptr<std::uint16_t[]> storage)
    : _width(width), _height(height), _channels(channels), _bitDepth(bitDepth), _rowBytes(rowBytes),
      _storage(std::move(storage)) {}

SampleRasterRef SampleRaster::Create(std::uint32_t width, std::uint32_t height, int channels, int bitDepth,
                                     std::size_t slackBytes) {
    // The bleed addresses pixels with 32-bit signed sides.
    constexpr std::uint32_t kLargestSide = std::numeric_limits<std::int32_t>::max();
    if (!ValidLayout(channels, bitDepth) || width > kLargestSide || height > kLargestSide) return nullptr;
    constexpr std::size_t kMaxBytes = static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max());
    // Depths below 8 still take a whole byte per sample; 16-bit RGB takes 3 * 2 = 6.
    const std::size_t pixelBytes = static_cast<std::size_t>(channels) * (bitDepth == 16 ? 2 : 1);
    if (width != 0 && pixelBytes > kMaxBytes / width) return nullptr;
    const std::size_t rowBytes = pixelBytes * width;
    if (height != 0 && rowBytes > kMaxBytes / height) return nullptr;
    if (slackBytes > kMaxBytes - rowBytes * height - 1) return nullptr;
    // Rounds up to whole 16-bit units: 3 bytes of grey without slack need (3 + 1) / 2 = 2 units.
    const std::size_t units = (rowBytes * height + slackBytes + 1) / 2;
    try {
        std::unique_ptr<std::uint16_t[]> storage(new std::uint16_t[units > 0 ? units : 1]);
        AdviseLargeBuffer(storage.get(), units * 2);
        // The constructor is private, which rules out make_shared. If allocating the reference
        // count fails, shared_ptr deletes the raster before the catch below runs.
        return SampleRasterRef(new SampleRaster(width, height, channels, bitDepth, rowBytes, std::move(storage)));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace pngbleed
