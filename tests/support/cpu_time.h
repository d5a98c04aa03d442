#pragma once

#include <chrono>

namespace pngbleed::testing {

// Processor time the calling thread has used. A bound on work measured in it
// holds on a loaded machine, where wall time also counts the time the thread
// waited for a core.
std::chrono::nanoseconds ThreadCpuTime();

}  // namespace pngbleed::testing
