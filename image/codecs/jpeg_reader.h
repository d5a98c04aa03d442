#pragma once

#include <cstdint>
#include <memory>

#include "image/pixmap_loader.h"
#include "image/stream.h"

namespace pngbleed {

// Reads JPEG content through libjpeg with its default output settings:
// greyscale files give FORMAT_I8 pixmaps, colour files FORMAT_RGB888; CMYK
// and YCCK files give none. Prints nothing.
class TPixmapLoaderJPG : public TPixmapLoader {
public:
    PixmapRef LoadPixmap(TStream& stream) override;
    void LoadPixels(TStream& stream, const LoadOptions& options, LoadResult& result) override;
};

// Delivers up to count bytes from stream into buffer, 0 at end of data.
using JpegReadFunction = std::int32_t (*)(void* buffer, std::int32_t count, TStream& stream);

// The stream's own Read.
std::int32_t JpegReadCallback(void* buffer, std::int32_t count, TStream& stream);

// A whole decoded image: rows top to bottom, width × components bytes each,
// nothing between rows.
struct JpegDecodedImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t components = 0;
    std::unique_ptr<std::uint8_t[]> pixels;
};

// Cap on libjpeg's own working memory; only progressive and multi-scan files,
// which hold every coefficient of the image at once, come near it.
inline constexpr long kJpegMaxWorkingMemory = 512L << 20;

// Decodes the JPEG data read through read from stream. Gives 0 and fills
// image on success, -1 on any failure (image then stays empty). Reads forward
// in blocks of 4096 bytes and may read past the end of the JPEG data. An
// image above options' size limit is a failure found before any pixel
// memory is allocated. Why a decode of JPEG data failed, and the warnings of
// one that did not, go to result. An exception raised by read ends the
// decode cleanly and is then raised again.
std::int32_t DecodeJpegStream(TStream& stream, JpegReadFunction read, JpegDecodedImage& image,
                              const LoadOptions& options, LoadResult& result);
// The same with the default options, the reasons left unsaid.
std::int32_t DecodeJpegStream(TStream& stream, JpegReadFunction read, JpegDecodedImage& image);

}  // namespace pngbleed
