#include "app/entry_pipeline.h"

#include "bleed/bleed_choice.h"
#include "app/entry_save_failure.h"
#include "host/heap_tuning.h"
#include "host/path_text.h"
#include "image/codecs/png_writer.h"
#include "image/pixmap_loader.h"
#include "image/stream_copy.h"

namespace pngbleed {

namespace {

constexpr int kCompressionLevel = 9;

class EntryReporter {
public:
    EntryReporter(const BatchEntry& entry, const LineSink& sink) : _entry(entry), _sink(sink) {}
    void Progress(const std::string& text) const { _sink({LineKind::Progress, text}); }
    void Problem(const std::string& reason) const { _sink({LineKind::Problem, _entry.name + ": " + reason}); }

private:
    const BatchEntry& _entry;
    const LineSink& _sink;
};

BleedSettings BleedSettingsOf(const EntrySettings& settings) { return {settings.rings, settings.alphaThreshold}; }

// Loads the entry, or reports why it does not load and gives no pixmap.
LoadResult LoadEntry(const BatchEntry& entry, const EntrySettings& settings, const EntryReporter& report) {
    // Before the first decode, so that its freed memory serves the encode.
    TuneHeapForImage(0);
    LoadResult loaded = LoadPixmapWithReason(entry.sourcePath, LoadOptions{settings.keepSampleDepth});
    if (!loaded.Loaded()) {
        report.Progress("Error loading image..." + entry.name);
        report.Problem(DescribeLoadProblem(loaded));
        return loaded;
    }
    // What a reader dropped or mended in an image it still gave (a cut JPEG, an oversized profile).
    for (const std::string& warning : loaded.warnings) report.Problem(warning);
    TuneHeapForImage(loaded.ImageBytes());
    return loaded;
}

EntryOutcome CheckEntry(const BatchEntry& entry, const EntrySettings& settings, const EntryReporter& report) {
    LoadResult loaded = LoadEntry(entry, settings, report);
    if (!loaded.Loaded()) return EntryOutcome::NotLoaded;
    if (!BleedOrPassThrough(loaded, BleedSettingsOf(settings)).changed) return EntryOutcome::BledAlready;
    report.Progress("Not bled: " + entry.name);
    return EntryOutcome::NotBled;
}

EntryOutcome SaveEntry(const BatchEntry& entry, const EntrySettings& settings, const EntryReporter& report) {
    report.Progress("Loading.... " + entry.name);
    LoadResult loaded = LoadEntry(entry, settings, report);
    if (!loaded.Loaded()) return EntryOutcome::NotLoaded;
    report.Progress("Processing...");
    const BledImage output = BleedOrPassThrough(loaded, BleedSettingsOf(settings));
    const bool inPlace = settings.mode == EntryMode::InPlace ||
                         (settings.inPlaceOntoSource && entry.savePath == entry.sourcePath);
    if (inPlace && !output.changed) {
        report.Progress("Unchanged: " + entry.name);
        return EntryOutcome::Unchanged;
    }
    report.Progress("Saving.... " + (entry.savedName.empty() ? entry.name : entry.savedName));
    const bool copy = settings.copyUnchangedPng && loaded.fromPng && !output.changed;
    const PngColourChunks* colour = settings.keepColourChunks ? loaded.colour.get() : nullptr;
    SaveResult saved;
    try {
        if (copy) {
            saved.reason = CopyFileReplacing(entry.sourcePath, entry.savePath);
            saved.saved = saved.reason.empty();
        } else {
            PngSaveOptions options;
            options.compression = settings.compression;
            options.level = kCompressionLevel;
            options.jobs = settings.encodeJobs;
            options.colour = colour;
            saved = output.samples ? SavePng(*output.samples, entry.savePath, options)
                                   : SavePng(*output.image, entry.savePath, options);
        }
    } catch (const TStreamWriteException& writeFailure) {
        throw TEntrySaveFailure(entry.shownSavePath, writeFailure);
    }
    if (saved.saved) return copy ? EntryOutcome::Copied : EntryOutcome::Saved;
    if (settings.announceSaveFailures) report.Progress("Error saving image..." + entry.name);
    report.Problem("cannot save: " + saved.reason);
    return EntryOutcome::NotSaved;
}

}  // namespace

bool IsAcceptedEntry(const std::string& name) {
    if (name == "." || name == "..") return false;
    return AsciiLowerCase(FileExtension(name)) == "png";
}

EntryOutcome ProcessEntry(const BatchEntry& entry, const EntrySettings& settings, const LineSink& sink) {
    sink({LineKind::Started, entry.name});
    const EntryReporter report(entry, sink);
    if (settings.mode == EntryMode::Check) return CheckEntry(entry, settings, report);
    return SaveEntry(entry, settings, report);
}

}  // namespace pngbleed
