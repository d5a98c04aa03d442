#include "image/helper_threads.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace pngbleed {

namespace {

// Process-wide by design: the helpers of every image at once count against one share.
std::atomic<int> gHelpersRunning{0};

}  // namespace

HelperReservation::HelperReservation(int wanted, int limit) {
    int running = gHelpersRunning.load();
    do {
        _count = std::clamp(limit - running, 0, std::max(wanted, 0));
    } while (_count > 0 && !gHelpersRunning.compare_exchange_weak(running, running + _count));
}

HelperReservation::~HelperReservation() { gHelpersRunning -= _count; }

int ProcessorCount() {
    const unsigned count = std::thread::hardware_concurrency();
    return count == 0 ? 1 : static_cast<int>(count);
}

}  // namespace pngbleed
