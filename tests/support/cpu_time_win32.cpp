/*
 * Adds the kernel and user time Windows has counted for the calling thread and returns the sum in
 * nanoseconds, or zero if the query fails.
 */
#include "tests/support/cpu_time.h"

#include <windows.h>

namespace pngbleed::testing {

std::chrono::nanoseconds ThreadCpuTime() {
    FILETIME created, exited, kernel, user;
    if (!::GetThreadTimes(::GetCurrentThread(), &created, &exited, &kernel, &user)) return {};
    const auto ticks = [](const FILETIME& time) {
        return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    // In units of 100 ns.
    return std::chrono::nanoseconds((ticks(kernel) + ticks(user)) * 100);
}

}  // namespace pngbleed::testing
