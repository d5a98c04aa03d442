#include <malloc.h>

#include <atomic>

#include "host/heap_tuning.h"

namespace pngbleed {

namespace {

constexpr std::size_t kLargeImageBytes = 512 * 1024;

enum HeapTuning { kUntuned, kSmallImages, kLargeImages };

void Apply(HeapTuning tuning) {
#ifdef M_MMAP_THRESHOLD
    if (tuning == kSmallImages) {
        // Blocks up to 16 MiB come from the heap, and as much freed heap
        // stays mapped: a small image's buffers and the encoder's state
        // (libdeflate's near-optimal levels take several MiB) fit, instead of
        // going back to the system at the end of each image and being
        // faulted in again by the next.
        mallopt(M_MMAP_THRESHOLD, 16 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 16 * 1024 * 1024);
    } else {
        // Blocks up to 32 MiB (a 2048 × 2048 RGBA image is 16 MiB) come from
        // the heap, and up to 256 MiB of freed heap stays mapped for reuse.
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    }
#else
    (void)tuning;
#endif
}

}  // namespace

void TuneHeapForImage(std::size_t imageBytes) {
    static std::atomic<int> current{kUntuned};
    const int wanted = imageBytes < kLargeImageBytes ? kSmallImages : kLargeImages;
    int seen = current.load();
    while (seen < wanted) {
        if (current.compare_exchange_weak(seen, wanted)) {
            Apply(static_cast<HeapTuning>(wanted));
            return;
        }
    }
}

}  // namespace pngbleed
