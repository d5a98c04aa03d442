#include "image/codecs/image_readers.h"

#include <mutex>

#include "image/codecs/bmp_reader.h"
#include "image/codecs/jpeg_reader.h"
#include "image/codecs/png/png_reader.h"
#include "image/codecs/tga_reader.h"

namespace pngbleed {

void RegisterImageReaders() {
    // A library's callers may load on several threads from the start: the
    // first call registers, and every other waits until it has.
    static std::once_flag registered;
    std::call_once(registered, [] {
        static TPixmapLoaderBMP bmpReader;
        static TPixmapLoaderJPG jpegReader;
        static TPixmapLoaderPNG pngReader;
        static TPixmapLoaderTGA tgaReader;
    });
}

}  // namespace pngbleed
