/*
 * Takes the peak working set of the current process, which Windows reports in bytes, as KiB.
 */
#include <windows.h>
#include <psapi.h>

#include "tests/support/peak_memory.h"

namespace pngbleed::testing {

long PeakResidentKilobytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
    return static_cast<long>(counters.PeakWorkingSetSize / 1024);
}

}  // namespace pngbleed::testing
