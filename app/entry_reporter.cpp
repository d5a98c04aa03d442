#include "app/entry_reporter.h"

#include "host/heap_tuning.h"

namespace pngbleed {

void EntryReporter::SaveProblem(const std::string& reason) const {
    const std::string& path = _entry.shownSavePath;
    if (path.empty() || path == _entry.name)
        _sink({LineKind::Problem, "cannot save " + (path.empty() ? _entry.name : path) + ": " + reason});
    else
        Problem("cannot save " + path + ": " + reason);
}

void EntryReporter::Loading() {
    if (_saving) Progress("Loading.... " + _entry.name);
    // Before the first decode, so that its freed memory serves the encode.
    TuneHeapForImage(0);
}

void EntryReporter::Loaded(const LoadResult& loaded) {
    if (!loaded.Loaded()) {
        Progress("Error loading image..." + _entry.name);
        Problem(DescribeLoadProblem(loaded));
        return;
    }
    // What a reader dropped or mended in an image it still gave (a cut JPEG, an oversized profile).
    for (const std::string& warning : loaded.warnings) Problem(warning);
    TuneHeapForImage(loaded.ImageBytes());
    if (_saving) Progress("Processing...");
}

void EntryReporter::Saving() {
    Progress("Saving.... " + (_entry.savedName.empty() ? _entry.name : _entry.savedName));
}

}  // namespace pngbleed
