#include <malloc.h>

#include <atomic>

#include "host/heap_tuning.h"

namespace pngbleed {

namespace {

constexpr std::size_t kLargeImageBytes = 512 * 1024;

}  // namespace

void TuneHeapForImage(std::size_t imageBytes) {
    static std::atomic<bool> tuned{false};
    if (imageBytes < kLargeImageBytes || tuned.exchange(true)) return;
#ifdef M_MMAP_THRESHOLD
    // Blocks up to 32 MiB (a 2048 × 2048 RGBA image is 16 MiB) come from the
    // heap, and up to 256 MiB of freed heap stays mapped for reuse.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
}

}  // namespace pngbleed
