#include "image/codecs/image_readers.h"

#include "image/codecs/bmp_reader.h"
#include "image/codecs/jpeg_reader.h"
#include "image/codecs/png_reader.h"
#include "image/codecs/tga_reader.h"

namespace pngbleed {

void RegisterImageReaders() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    static TPixmapLoaderBMP bmpReader;
    static TPixmapLoaderJPG jpegReader;
    static TPixmapLoaderPNG pngReader;
    static TPixmapLoaderTGA tgaReader;
}

}  // namespace pngbleed
