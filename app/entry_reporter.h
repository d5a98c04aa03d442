#pragma once

#include <string>

#include "app/entry_pipeline.h"

namespace pngbleed {

// Turns the stages of an entry's road into its lines (progress, and the
// problems as "NAME: REASON"), and sizes the heap for the image.
class EntryReporter : public FileBleedStages {
public:
    EntryReporter(const BatchEntry& entry, EntryMode mode, const LineSink& sink)
        : _entry(entry), _saving(mode != EntryMode::Check), _sink(sink) {}

    void Progress(const std::string& text) const { _sink({LineKind::Progress, text}); }
    void Problem(const std::string& reason) const { _sink({LineKind::Problem, _entry.name + ": " + reason}); }

    // Names the file that could not be written, and the entry too when that
    // is another name (a folder's entry, or a file saved elsewhere).
    void SaveProblem(const std::string& reason) const;

    void Loading() override;
    void Loaded(const LoadResult& loaded) override;
    void Saving() override;

private:
    const BatchEntry& _entry;
    bool _saving;
    const LineSink& _sink;
};

}  // namespace pngbleed
