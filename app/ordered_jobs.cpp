#include "app/ordered_jobs.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pngbleed {

namespace {

struct ItemOutput {
    std::vector<std::string> lines;
    bool succeeded = false;
    bool done = false;
    std::exception_ptr failure;
};

}  // namespace

int ProcessorCount() {
    const unsigned count = std::thread::hardware_concurrency();
    return count == 0 ? 1 : static_cast<int>(count);
}

bool RunOrdered(std::size_t count, int jobs, const std::function<bool(std::size_t, const LineSink&)>& work,
                const LineSink& deliver) {
    bool allSucceeded = true;
    if (jobs <= 1 || count <= 1) {
        for (std::size_t i = 0; i < count; ++i) allSucceeded = work(i, deliver) && allSucceeded;
        return allSucceeded;
    }

    std::vector<ItemOutput> outputs(count);
    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<std::size_t> nextItem{0};
    std::atomic<bool> stop{false};

    const auto worker = [&] {
        for (;;) {
            const std::size_t i = nextItem.fetch_add(1);
            if (i >= count || stop) return;
            ItemOutput output;
            try {
                output.succeeded = work(i, [&output](const std::string& line) { output.lines.push_back(line); });
            } catch (...) {
                output.failure = std::current_exception();
            }
            output.done = true;
            {
                std::lock_guard lock(mutex);
                outputs[i] = std::move(output);
            }
            finished.notify_all();
        }
    };

    const auto threadCount = static_cast<std::size_t>(jobs) < count ? static_cast<std::size_t>(jobs) : count;
    std::vector<std::jthread> threads;
    threads.reserve(threadCount);
    for (std::size_t t = 0; t < threadCount; ++t) threads.emplace_back(worker);

    for (std::size_t i = 0; i < count; ++i) {
        ItemOutput output;
        {
            std::unique_lock lock(mutex);
            finished.wait(lock, [&] { return outputs[i].done; });
            output = std::move(outputs[i]);
        }
        try {
            for (const std::string& line : output.lines) deliver(line);
        } catch (...) {
            stop = true;
            throw;  // the jthreads finish their current items and join
        }
        if (output.failure) {
            stop = true;
            std::rethrow_exception(output.failure);
        }
        allSucceeded = output.succeeded && allSucceeded;
    }
    return allSucceeded;
}

}  // namespace pngbleed
