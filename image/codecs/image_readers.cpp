#include "image/codecs/image_readers.h"

namespace pngbleed {

void RegisterImageReaders() {
    static bool registered = false;
    if (registered) return;
    registered = true;
}

}  // namespace pngbleed
