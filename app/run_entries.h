#pragma once

#include <cstddef>
#include <vector>

#include "app/entry_pipeline.h"

namespace pngbleed {

// How the entries of a run ended.
struct BatchCounts {
    std::size_t saved = 0;   // copies included
    std::size_t copied = 0;  // PNG sources the bleed left as they were, copied byte for byte
    std::size_t notLoaded = 0;
    std::size_t notSaved = 0;
    std::size_t unchanged = 0;  // in place: left as they were
    std::size_t bledAlready = 0;
    std::size_t notBled = 0;

    std::size_t Failed() const { return notLoaded + notSaved; }
    std::size_t Checked() const { return bledAlready + notBled; }
};

// The walk both modes share: every entry through ProcessEntry, on up to
// jobs threads, its lines given to deliver in the order of the entries.
BatchCounts RunEntries(const std::vector<BatchEntry>& entries, const EntrySettings& settings, int jobs,
                       const LineSink& deliver);

}  // namespace pngbleed
