#include "image/ordered_work.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "image/helper_threads.h"

namespace pngbleed {

namespace {

// Items claimed in index order by whichever thread comes first. Claims only
// grow, so every item before one that was claimed is made, and the taker
// never waits for an item nobody will make.
class OrderedItems {
public:
    OrderedItems(std::size_t count, const std::function<void(std::size_t)>& make)
        : _make(make), _ready(count, false), _failures(count) {}

    // A worker's loop: makes items until none is left or Stop.
    void Work() {
        while (MakeNext()) {
        }
    }
    void Stop() { _stopped = true; }

    // Waits until item index is made, making others meanwhile when
    // callerMakes; the exception make threw for it, if any.
    std::exception_ptr Await(std::size_t index, bool callerMakes) {
        for (;;) {
            {
                const std::lock_guard lock(_mutex);
                if (_ready[index]) return _failures[index];
            }
            if (!callerMakes || !MakeNext()) break;
        }
        std::unique_lock lock(_mutex);
        _made.wait(lock, [&] { return static_cast<bool>(_ready[index]); });
        return _failures[index];
    }

private:
    // false when no item was left to claim.
    bool MakeNext() {
        if (_stopped) return false;
        const std::size_t index = _next.fetch_add(1);
        if (index >= _ready.size()) return false;
        std::exception_ptr failure;
        try {
            _make(index);
        } catch (...) {
            failure = std::current_exception();
            _stopped = true;
        }
        {
            const std::lock_guard lock(_mutex);
            _ready[index] = true;
            _failures[index] = std::move(failure);
        }
        _made.notify_all();
        return true;
    }

    const std::function<void(std::size_t)>& _make;
    std::vector<bool> _ready;  // guarded by _mutex
    std::vector<std::exception_ptr> _failures;
    std::atomic<std::size_t> _next{0};
    std::atomic<bool> _stopped{false};
    std::mutex _mutex;
    std::condition_variable _made;
};

// The threads working on items; however the run is left, they stop after
// their current item and are joined.
class Workers {
public:
    Workers(OrderedItems& items, int count) : _items(items) {
        _threads.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            try {
                _threads.emplace_back([&items] { items.Work(); });
            } catch (const std::system_error&) {
                break;  // no thread to be had: the others, or the caller, do the work
            }
        }
    }
    ~Workers() { _items.Stop(); }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;
    bool Started() const { return !_threads.empty(); }

private:
    OrderedItems& _items;
    std::vector<std::jthread> _threads;  // joined after Stop, by their destructors
};

bool RunOnCallingThread(std::size_t count, const std::function<void(std::size_t)>& make,
                        const std::function<bool(std::size_t)>& take) {
    for (std::size_t i = 0; i < count; ++i) {
        make(i);
        if (!take(i)) return false;
    }
    return true;
}

}  // namespace

bool RunOrderedWork(std::size_t count, int jobs, WorkThreads threads, const std::function<void(std::size_t)>& make,
                    const std::function<bool(std::size_t)>& take) {
    if (jobs <= 1 || count <= 1) return RunOnCallingThread(count, make, take);
    const int wanted = static_cast<int>(std::min<std::size_t>(count, static_cast<std::size_t>(jobs)));
    const bool ownWorkers = threads == WorkThreads::OwnWorkers;
    // Helpers count against the process's share; the walk's own workers are
    // the jobs that share is measured by.
    const HelperReservation reserved(ownWorkers ? 0 : wanted - 1, jobs - 1);
    const int workerCount = ownWorkers ? wanted : reserved.Count();
    if (workerCount == 0) return RunOnCallingThread(count, make, take);

    OrderedItems items(count, make);
    const Workers workers(items, workerCount);
    const bool callerMakes = !ownWorkers || !workers.Started();
    for (std::size_t i = 0; i < count; ++i) {
        if (std::exception_ptr failure = items.Await(i, callerMakes)) std::rethrow_exception(failure);
        if (!take(i)) return false;
    }
    return true;
}

}  // namespace pngbleed
