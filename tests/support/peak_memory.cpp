/*
 * Reads the peak resident size of the process itself through getrusage.
 */
#include "tests/support/peak_memory.h"

#include <sys/resource.h>

namespace pngbleed::testing {

long PeakResidentKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace pngbleed::testing
