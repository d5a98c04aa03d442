#include "image/codecs/image_readers.h"

#include "image/codecs/jpeg_reader.h"

namespace pngbleed {

void RegisterImageReaders() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    static TPixmapLoaderJPG jpegReader;
}

}  // namespace pngbleed
