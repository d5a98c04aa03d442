/*
 * Checks RunOrderedWork, which makes numbered items with one callback, possibly on several
 * threads, and passes them to a second callback in index order on the calling thread. The tests
 * run it with 1, 2 and 5 jobs in both thread modes and look at the order, at the threads used, and
 * at how a run ends early, by a refusal or an exception. Sleeps inside the make callbacks slow the
 * later items down, so that a run which failed to stop would show in the count of items made.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "image/ordered_work.h"

namespace pngbleed {
namespace {

struct RunCase {
    int jobs;
    WorkThreads threads;
};

const RunCase kRuns[] = {
    {1, WorkThreads::CallerAndHelpers}, {2, WorkThreads::CallerAndHelpers}, {5, WorkThreads::CallerAndHelpers},
    {1, WorkThreads::OwnWorkers},       {2, WorkThreads::OwnWorkers},       {5, WorkThreads::OwnWorkers},
};

// Labels a failure with the run it came from, such as "5 own workers", because the tests loop over
// all runs in one body.
std::string Describe(const RunCase& run) {
    return std::to_string(run.jobs) + (run.threads == WorkThreads::OwnWorkers ? " own workers" : " with helpers");
}

TEST(RunOrderedWork, MakesEveryItemOnceAndTakesThemInOrderOnTheCallingThread) {
    for (const RunCase& run : kRuns) {
        // The counters start at zero and are atomic because several threads may make items at
        // once.
        std::vector<std::atomic<int>> made(200);
        std::vector<std::size_t> taken;
        const std::thread::id caller = std::this_thread::get_id();
        bool takenElsewhere = false;
        const bool finished = RunOrderedWork(
            made.size(), run.jobs, run.threads, [&](std::size_t i) { ++made[i]; },
            [&](std::size_t i) {
                // make(i) is visible here: its slot is done.
                EXPECT_EQ(made[i].load(), 1) << Describe(run) << ", item " << i;
                // A plain bool and a plain vector are enough here because take is expected on the
                // calling thread alone.
                takenElsewhere |= std::this_thread::get_id() != caller;
                taken.push_back(i);
                return true;
            });
        EXPECT_TRUE(finished) << Describe(run);
        std::vector<std::size_t> inOrder(made.size());
        for (std::size_t i = 0; i < inOrder.size(); ++i) inOrder[i] = i;
        EXPECT_EQ(taken, inOrder) << Describe(run);
        EXPECT_FALSE(takenElsewhere) << Describe(run);
    }
}

TEST(RunOrderedWork, OneJobStartsNoThread) {
    const std::thread::id caller = std::this_thread::get_id();
    for (const WorkThreads threads : {WorkThreads::CallerAndHelpers, WorkThreads::OwnWorkers}) {
        // Not atomic, since with one job every make call should run on the caller in either mode.
        int elsewhere = 0;
        RunOrderedWork(
            50, 1, threads, [&](std::size_t) { elsewhere += std::this_thread::get_id() != caller; },
            [](std::size_t) { return true; });
        EXPECT_EQ(elsewhere, 0);
    }
}

TEST(RunOrderedWork, StopsWhenTakeRefuses) {
    for (const RunCase& run : kRuns) {
        std::atomic<std::size_t> madeCount{0};
        std::vector<std::size_t> taken;
        const bool finished = RunOrderedWork(
            1000, run.jobs, run.threads,
            [&](std::size_t i) {
                // Items 0 to 3 are quick and the later ones slow, so only a few can be finished
                // before take refuses item 3.
                if (i > 3) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                ++madeCount;
            },
            [&](std::size_t i) {
                taken.push_back(i);
                // The item is recorded before it is refused, which is why 3 is still in the
                // expected list.
                return i != 3;
            });
        const std::size_t madeByTheEnd = madeCount;
        EXPECT_FALSE(finished) << Describe(run);
        EXPECT_EQ(taken, (std::vector<std::size_t>{0, 1, 2, 3})) << Describe(run);
        // Only the items under way when take refused are finished after it,
        // and every thread has stopped on return.
        EXPECT_LT(madeByTheEnd, 100u) << Describe(run);
        // Longer than the 20 ms an item takes, so a thread still working after the return would
        // raise the count by now.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(madeCount.load(), madeByTheEnd) << Describe(run);
    }
}

TEST(RunOrderedWork, RethrowsAFailureAfterTakingTheItemsBeforeIt) {
    for (const RunCase& run : kRuns) {
        std::vector<std::size_t> taken;
        std::atomic<std::size_t> madeCount{0};
        EXPECT_THROW(RunOrderedWork(
                         1000, run.jobs, run.threads,
                         [&](std::size_t i) {
                             // Thrown before the count goes up, so item 7 is never counted as
                             // made. With several jobs it may be thrown while earlier items still
                             // wait to be taken, yet 0 to 6 must all be taken before the exception
                             // reaches the caller.
                             if (i == 7) throw std::runtime_error("item 7");
                             // Without this pause the remaining items could all be made before the
                             // failure is noticed, and the bound of 500 would say nothing.
                             if (i > 7) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                             ++madeCount;
                         },
                         [&](std::size_t i) {
                             taken.push_back(i);
                             return true;
                         }),
                     std::runtime_error)
            << Describe(run);
        const std::size_t madeByTheEnd = madeCount;
        EXPECT_EQ(taken, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6})) << Describe(run);
        // The items after the failure that were begun before it was seen are
        // finished; no other begins, and every thread has stopped on return.
        EXPECT_LT(madeByTheEnd, 500u) << Describe(run);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(madeCount.load(), madeByTheEnd) << Describe(run);
    }
}

}  // namespace
}  // namespace pngbleed
