#include "image/large_buffer.h"

#include <sys/mman.h>

#include <cstdint>

namespace pngbleed {

namespace {

// The huge page size of x86-64 and of most other systems that have them.
constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
// Below this a buffer holds too few whole huge pages to matter.
constexpr std::size_t kLargeBuffer = std::size_t{8} << 20;

}  // namespace

void AdviseLargeBuffer(void* start, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    if (bytes < kLargeBuffer) return;
    const auto first = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t begin = (first + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (first + bytes) & ~(kHugePage - 1);
    // Only advice: where the system declines, the buffer keeps small pages.
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)start;
    (void)bytes;
#endif
}

}  // namespace pngbleed
