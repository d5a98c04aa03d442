/*
 * Asks getrusage for this process's own peak resident size, children excluded.
 */
#include <sys/resource.h>

#include "tests/support/peak_memory.h"

namespace pngbleed::testing {

long PeakResidentKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace pngbleed::testing
