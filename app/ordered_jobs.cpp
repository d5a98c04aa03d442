/*
 * Runs numbered items on several threads while their lines come out as if run one after another.
 * Workers take indices from a shared counter and buffer each item's lines; the calling thread
 * waits for the items by index and does all the delivering, so the sink is never called from two
 * threads at once.
 */
#include "app/ordered_jobs.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace pngbleed {

namespace {

struct ItemOutput {
    std::vector<OutputLine> lines;
    bool done = false;
    std::exception_ptr failure;
};

void DeliverLines(const ItemOutput& output, const LineSink& deliver) {
    for (const OutputLine& line : output.lines) deliver(line);
}

}  // namespace

int ProcessorCount() {
    const unsigned count = std::thread::hardware_concurrency();
    // The standard lets the call give 0 when the number is not known.
    return count == 0 ? 1 : static_cast<int>(count);
}

void RunOrdered(std::size_t count, int jobs, const std::function<void(std::size_t, const LineSink&)>& work,
                const LineSink& deliver) {
    // Without threads the lines go straight to the sink, and an exception leaves at once with the
    // later items not started.
    if (jobs <= 1 || count <= 1) {
        for (std::size_t i = 0; i < count; ++i) work(i, deliver);
        return;
    }

    std::vector<ItemOutput> outputs(count);
    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<std::size_t> nextItem{0};
    std::atomic<bool> stop{false};

    const auto worker = [&] {
        for (;;) {
            const std::size_t i = nextItem.fetch_add(1);
            // Checked after taking an index, so a stop prevents new items but does not interrupt
            // one already running.
            if (i >= count || stop) return;
            ItemOutput output;
            try {
                work(i, [&output](const OutputLine& line) { output.lines.push_back(line); });
            } catch (...) {
                output.failure = std::current_exception();
                stop = true;
            }
            output.done = true;
            {
                std::lock_guard lock(mutex);
                // Lines, failure and done flag are published together under the lock, so a waiter
                // that sees done also sees the rest.
                outputs[i] = std::move(output);
            }
            finished.notify_all();
        }
    };

    // With 8 jobs and 3 items, 3 threads start.
    const auto threadCount = static_cast<std::size_t>(jobs) < count ? static_cast<std::size_t>(jobs) : count;
    // Declared after the state the workers use, so that on any exit the threads are joined before
    // that state is destroyed.
    std::vector<std::jthread> threads;
    threads.reserve(threadCount);
    for (std::size_t t = 0; t < threadCount; ++t) threads.emplace_back(worker);

    // After a failure, the workers finish what they hold; then every item
    // that finished reports, in index order.
    const auto deliverFinishedAfter = [&](std::size_t failed) {
        stop = true;
        for (std::jthread& thread : threads) thread.join();
        // Earlier items were delivered already. Later ones give their lines only; a failure among
        // them is dropped in favour of the first by index.
        for (std::size_t j = failed + 1; j < count; ++j)
            if (outputs[j].done) DeliverLines(outputs[j], deliver);
    };

    for (std::size_t i = 0; i < count; ++i) {
        ItemOutput output;
        {
            std::unique_lock lock(mutex);
            finished.wait(lock, [&] { return outputs[i].done; });
            output = std::move(outputs[i]);
        }
        try {
            DeliverLines(output, deliver);
        } catch (...) {
            stop = true;
            throw;  // delivering itself failed: the jthreads finish their items and join
        }
        // Tested after delivery, so the lines a failed item produced still appear before its
        // exception.
        if (output.failure) {
            deliverFinishedAfter(i);
            std::rethrow_exception(output.failure);
        }
    }
}

}  // namespace pngbleed
