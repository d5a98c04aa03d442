/*
 * Feeds the input to the JPEG loader and checks any pixmap it returns: grey or RGB888 only, and at
 * least one pixel each way, where the shared check accepts empty sides.
 */
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_targets.h"
#include "image/codecs/jpeg_reader.h"

namespace pngbleed::fuzz {

int FuzzJpegReader(const std::uint8_t* data, std::size_t size) {
    TPixmapLoaderJPG reader;
    auto stream = MemoryStreamOf(data, size);
    if (PixmapRef pixmap = FuzzLoad("jpeg_reader", reader, *stream).pixmap) {
        CheckLoadedPixmap("jpeg_reader", *pixmap);
        PNGBLEED_FUZZ_CHECK("jpeg_reader", pixmap->format == FORMAT_I8 || pixmap->format == FORMAT_RGB888);
        PNGBLEED_FUZZ_CHECK("jpeg_reader", pixmap->width >= 1 && pixmap->height >= 1);
    }
    return 0;
}

}  // namespace pngbleed::fuzz
