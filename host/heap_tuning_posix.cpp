#include <malloc.h>

#include <atomic>

#include "host/heap_tuning.h"

namespace pngbleed {

namespace {

constexpr std::size_t kLargeImageBytes = 512 * 1024;
constexpr std::size_t kReleasedAfterLoadBytes = std::size_t{16} << 20;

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
#ifdef M_TRIM_THRESHOLD
    // A large image's decode leaves freed buffers the size of the file's
    // image data (11 MB for a 4096 x 4096 sprite sheet) that the heap would
    // keep mapped beside the image while it is bled and encoded: handed back
    // at once, the encode faults in the little it needs instead of the run's
    // peak growing by the whole file.
    if (imageBytes >= kReleasedAfterLoadBytes) malloc_trim(0);
#endif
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
