#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_targets.h"
#include "image/codecs/png_reader.h"

namespace pngbleed::fuzz {

int FuzzPngReader(const std::uint8_t* data, std::size_t size) {
    UseFuzzLimits();
    TPixmapLoaderPNG reader;
    auto stream = MemoryStreamOf(data, size);
    if (PixmapRef pixmap = reader.LoadPixmap(*stream)) {
        CheckLoadedPixmap("png_reader", *pixmap);
        const std::int32_t f = pixmap->format;
        PNGBLEED_FUZZ_CHECK("png_reader", f == FORMAT_I8 || f == FORMAT_RGB888 || f == FORMAT_RGBA8888);
    }
    return 0;
}

}  // namespace pngbleed::fuzz
