#include "app/run_entries.h"

#include <atomic>
#include <exception>

#include "image/ordered_work.h"

namespace pngbleed {

namespace {

// What one entry said, kept until the entries before it have said theirs.
struct EntryLines {
    std::vector<OutputLine> lines;
    std::exception_ptr failure;
};

// Every entry through work on up to jobs threads, its lines given to deliver
// in the order of the entries, so the output does not depend on the number
// of jobs; with one job the lines reach deliver as they are sent.
//
// An exception from an entry stops the walk: entries not yet started are
// never started, those under way are finished, and the lines of every entry
// that finished before it in order, then its own, then those of the entries
// after it that finished, are delivered before the exception reaches the
// caller. So every entry that did its work has its lines delivered.
void RunInEntryOrder(std::size_t count, int jobs, const std::function<void(std::size_t, const LineSink&)>& work,
                     const LineSink& deliver) {
    if (jobs <= 1 || count <= 1) {
        for (std::size_t i = 0; i < count; ++i) work(i, deliver);
        return;
    }
    std::vector<EntryLines> said(count);
    std::atomic<bool> failed{false};
    std::exception_ptr firstFailure;
    RunOrderedWork(
        count, jobs, WorkThreads::OwnWorkers,
        [&](std::size_t i) {
            if (failed) return;
            try {
                work(i, [&lines = said[i].lines](const OutputLine& line) { lines.push_back(line); });
            } catch (...) {
                said[i].failure = std::current_exception();
                failed = true;
            }
        },
        [&](std::size_t i) {
            EntryLines entry = std::move(said[i]);
            for (const OutputLine& line : entry.lines) deliver(line);
            if (entry.failure && !firstFailure) firstFailure = entry.failure;
            return true;
        });
    if (firstFailure) std::rethrow_exception(firstFailure);
}

}  // namespace

BatchCounts RunEntries(const std::vector<BatchEntry>& entries, const EntrySettings& settings, int jobs,
                       const LineSink& deliver) {
    // Each worker writes only its own entry's slot.
    std::vector<EntryOutcome> outcomes(entries.size(), EntryOutcome::NotLoaded);
    RunInEntryOrder(
        entries.size(), jobs,
        [&](std::size_t i, const LineSink& sink) { outcomes[i] = ProcessEntry(entries[i], settings, sink); },
        deliver);
    BatchCounts counts;
    for (const EntryOutcome outcome : outcomes) {
        switch (outcome) {
        case EntryOutcome::NotLoaded: ++counts.notLoaded; break;
        case EntryOutcome::Saved: ++counts.saved; break;
        case EntryOutcome::Copied:
            ++counts.saved;
            ++counts.copied;
            break;
        case EntryOutcome::NotSaved: ++counts.notSaved; break;
        case EntryOutcome::Unchanged: ++counts.unchanged; break;
        case EntryOutcome::BledAlready: ++counts.bledAlready; break;
        case EntryOutcome::NotBled: ++counts.notBled; break;
        }
    }
    return counts;
}

}  // namespace pngbleed
