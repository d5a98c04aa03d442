/*
 * Feeds the input to the BMP loader as a memory stream; getting no pixmap is an accepted outcome,
 * but a returned one must pass the shared checks and be BGR888 or BGRA8888.
 */
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_targets.h"
#include "image/codecs/bmp_reader.h"

namespace pngbleed::fuzz {

int FuzzBmpReader(const std::uint8_t* data, std::size_t size) {
    TPixmapLoaderBMP reader;
    auto stream = MemoryStreamOf(data, size);
    if (PixmapRef pixmap = FuzzLoad("bmp_reader", reader, *stream).pixmap) {
        CheckLoadedPixmap("bmp_reader", *pixmap);
        PNGBLEED_FUZZ_CHECK("bmp_reader", pixmap->format == FORMAT_BGR888 || pixmap->format == FORMAT_BGRA8888);
    }
    return 0;
}

}  // namespace pngbleed::fuzz
