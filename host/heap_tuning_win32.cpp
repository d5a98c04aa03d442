#include "host/heap_tuning.h"

namespace pngbleed {

// The Windows heap keeps freed blocks of large images for reuse by itself.
void TuneHeapForImage(std::size_t) {}

}  // namespace pngbleed
