#include "app/run_entries.h"

#include "app/ordered_jobs.h"

namespace pngbleed {

BatchCounts RunEntries(const std::vector<BatchEntry>& entries, const EntrySettings& settings, int jobs,
                       const LineSink& deliver) {
    // Each worker writes only its own entry's slot.
    std::vector<EntryOutcome> outcomes(entries.size(), EntryOutcome::NotLoaded);
    RunOrdered(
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
