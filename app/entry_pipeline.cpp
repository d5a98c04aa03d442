#include "app/entry_pipeline.h"

#include "app/entry_save_failure.h"
#include "host/heap_tuning.h"
#include "host/path_text.h"

namespace pngbleed {

namespace {

// Turns the stages of the entry's road into its lines, and sizes the heap
// for the image.
class EntryReporter : public FileBleedStages {
public:
    EntryReporter(const BatchEntry& entry, EntryMode mode, const LineSink& sink)
        : _entry(entry), _saving(mode != EntryMode::Check), _sink(sink) {}

    void Progress(const std::string& text) const { _sink({LineKind::Progress, text}); }
    void Problem(const std::string& reason) const { _sink({LineKind::Problem, _entry.name + ": " + reason}); }

    // Names the file that could not be written, and the entry too when that
    // is another name (a folder's entry, or a file saved elsewhere).
    void SaveProblem(const std::string& reason) const {
        const std::string& path = _entry.shownSavePath;
        if (path.empty() || path == _entry.name)
            _sink({LineKind::Problem, "cannot save " + (path.empty() ? _entry.name : path) + ": " + reason});
        else
            Problem("cannot save " + path + ": " + reason);
    }

    void Loading() override {
        if (_saving) Progress("Loading.... " + _entry.name);
        // Before the first decode, so that its freed memory serves the encode.
        TuneHeapForImage(0);
    }

    void Loaded(const LoadResult& loaded) override {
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

    void Saving() override {
        Progress("Saving.... " + (_entry.savedName.empty() ? _entry.name : _entry.savedName));
    }

private:
    const BatchEntry& _entry;
    bool _saving;
    const LineSink& _sink;
};

FileBleedSettings FileSettingsOf(const BatchEntry& entry, const EntrySettings& settings) {
    FileBleedSettings file = settings.file;
    // A save onto its own source is a replacement in place.
    if (file.mode == EntryMode::Save && settings.inPlaceOntoSource && entry.savePath == entry.sourcePath)
        file.mode = EntryMode::InPlace;
    return file;
}

}  // namespace

bool IsAcceptedEntry(const std::string& name) {
    if (name == "." || name == "..") return false;
    return AsciiLowerCase(FileExtension(name)) == "png";
}

EntryOutcome ProcessEntry(const BatchEntry& entry, const EntrySettings& settings, const LineSink& sink) {
    sink({LineKind::Started, entry.name});
    EntryReporter report(entry, settings.file.mode, sink);
    FileBleedResult result;
    try {
        result = BleedImageFile(entry.sourcePath, entry.savePath, FileSettingsOf(entry, settings), report);
    } catch (const TStreamWriteException& writeFailure) {
        throw TEntrySaveFailure(entry.shownSavePath, writeFailure);
    }
    switch (result.outcome) {
    case EntryOutcome::Unchanged: report.Progress("Unchanged: " + entry.name); break;
    case EntryOutcome::NotBled: report.Progress("Not bled: " + entry.name); break;
    case EntryOutcome::Saved:
        if (result.encodedInsteadOfCopied) report.Problem("damaged, so encoded again instead of copied");
        break;
    case EntryOutcome::NotSaved:
        if (settings.announceSaveFailures) report.Progress("Error saving image..." + entry.name);
        report.SaveProblem(result.saveProblem);
        break;
    default: break;
    }
    return result.outcome;
}

}  // namespace pngbleed
