#include "image/helper_threads.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace pngbleed {

namespace {

std::atomic<int> gHelpersRunning{0};

}  // namespace

HelperReservation::HelperReservation(int wanted, int limit) {
    int running = gHelpersRunning.load();
    do {
        _count = std::clamp(limit - running, 0, std::max(wanted, 0));
    } while (_count > 0 && !gHelpersRunning.compare_exchange_weak(running, running + _count));
}

HelperReservation::~HelperReservation() { gHelpersRunning -= _count; }

void RunTasks(std::size_t count, int jobs, const std::function<void(std::size_t)>& task) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex errorMutex;
    std::exception_ptr error;
    const auto work = [&] {
        for (std::size_t i = next++; i < count && !failed; i = next++) {
            try {
                task(i);
            } catch (...) {
                const std::lock_guard lock(errorMutex);
                if (!error) error = std::current_exception();
                failed = true;
            }
        }
    };
    const int wanted = static_cast<int>(std::min<std::size_t>(count, static_cast<std::size_t>(std::max(jobs, 1))));
    const HelperReservation reserved(wanted - 1, jobs - 1);
    {
        std::vector<std::jthread> helpers;
        helpers.reserve(static_cast<std::size_t>(reserved.Count()));
        for (int i = 0; i < reserved.Count(); ++i) {
            try {
                helpers.emplace_back(work);
            } catch (const std::system_error&) {
                break;  // no thread to be had: the others do the work
            }
        }
        work();
    }  // the helpers are joined here
    if (error) std::rethrow_exception(error);
}

}  // namespace pngbleed
