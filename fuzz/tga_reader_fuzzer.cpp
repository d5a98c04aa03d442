#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_targets.h"
#include "image/codecs/tga_reader.h"

namespace pngbleed::fuzz {

int FuzzTgaReader(const std::uint8_t* data, std::size_t size) {
    // A reader of its own per input: constructing one registers it, and the
    // registry harness must see only the tool's own readers.
    TPixmapLoaderTGA reader;
    auto stream = MemoryStreamOf(data, size);
    if (PixmapRef pixmap = FuzzLoad("tga_reader", reader, *stream).pixmap) {
        CheckLoadedPixmap("tga_reader", *pixmap);
        PNGBLEED_FUZZ_CHECK("tga_reader", pixmap->width >= 1 && pixmap->height >= 1);
    }
    return 0;
}

}  // namespace pngbleed::fuzz
