#pragma once

#include <cstddef>
#include <functional>

namespace pngbleed {

// Which threads make the items of an ordered run.
enum class WorkThreads {
    // The calling thread, which makes items itself while it waits for the
    // next in order, and up to jobs - 1 helpers borrowed from the count the
    // process shares (helper_threads.h): one image's bands and segments.
    CallerAndHelpers,
    // jobs threads of the run's own, the -j workers; the calling thread
    // only takes, so each result is handed over as soon as it is ready: the
    // folder walk, whose lines reach the console entry by entry.
    OwnWorkers,
};

// Runs make(i) for i from 0 to count - 1 on up to jobs threads, and take(i)
// on the calling thread in index order, each as soon as make(i) is done, so
// that finished results leave memory early. make(i) leaves its result where
// take(i) finds it, each in a slot of its own; the run orders the two. With
// one job or one item, or no helper to be had, everything runs on the
// calling thread, make(i) then take(i), and no thread is started.
//
// take returns false to stop the run: no item begins after that, those
// under way are finished, and false is returned. When make(i) throws, the
// same happens once take has had every item before i, and the exception is
// then rethrown. Either way every thread has stopped when the call returns.
bool RunOrderedWork(std::size_t count, int jobs, WorkThreads threads, const std::function<void(std::size_t)>& make,
                    const std::function<bool(std::size_t)>& take);

}  // namespace pngbleed
