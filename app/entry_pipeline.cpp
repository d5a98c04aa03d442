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

// Loads the entry, or reports why it does not load and gives no pixmap.
LoadResult LoadEntry(const BatchEntry& entry, const EntryReporter& report) {
    // Before the first decode, so that its freed memory serves the encode.
    TuneHeapForImage(0);
    LoadResult loaded = LoadPixmapWithReason(entry.sourcePath);
    if (!loaded.pixmap) {
        report.Progress("Error loading image..." + entry.name);
        report.Problem(DescribeLoadProblem(loaded));
        return loaded;
    }
    // What a reader dropped or mended in an image it still gave (a cut JPEG, an oversized profile).
    for (const std::string& warning : loaded.warnings) report.Problem(warning);
    TuneHeapForImage(static_cast<std::size_t>(loaded.pixmap->pitch) * static_cast<std::size_t>(loaded.pixmap->height));
    return loaded;
}

EntryOutcome CheckEntry(const BatchEntry& entry, const EntrySettings& settings, const EntryReporter& report) {
    LoadResult loaded = LoadEntry(entry, report);
    if (!loaded.pixmap) return EntryOutcome::NotLoaded;
    const BleedSettings bleed{settings.rings, 0};
    if (!BleedOrPassThrough(std::move(loaded.pixmap), bleed).changed) return EntryOutcome::BledAlready;
    report.Progress("Not bled: " + entry.name);
    return EntryOutcome::NotBled;
}

EntryOutcome SaveEntry(const BatchEntry& entry, const EntrySettings& settings, const EntryReporter& report) {
    report.Progress("Loading.... " + entry.name);
    LoadResult loaded = LoadEntry(entry, report);
    if (!loaded.pixmap) return EntryOutcome::NotLoaded;
    report.Progress("Processing...");
    const BledImage output = BleedOrPassThrough(std::move(loaded.pixmap), BleedSettings{settings.rings, 0});
    const bool inPlace = settings.mode == EntryMode::InPlace ||
                         (settings.inPlaceOntoSource && entry.savePath == entry.sourcePath);
    if (inPlace && !output.changed) {
        report.Progress("Unchanged: " + entry.name);
        return EntryOutcome::Unchanged;
    }
    report.Progress("Saving.... " + (entry.savedName.empty() ? entry.name : entry.savedName));
    // A copy is only as sound as its source: a file libpng read past damage
    // in is written anew from what decoded, with its valid colour chunks.
    const bool copyable = settings.copyUnchangedPng && loaded.fromPng && !output.changed;
    const bool copy = copyable && !loaded.damaged;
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
            saved = SavePng(*output.image, entry.savePath, options);
        }
    } catch (const TStreamWriteException& writeFailure) {
        throw TEntrySaveFailure(entry.shownSavePath, writeFailure);
    }
    if (saved.saved) {
        if (copyable && !copy) report.Problem("damaged, so encoded again instead of copied");
        if (!copy && loaded.sourceBitDepth == 16) report.Problem("16-bit samples written as 8-bit");
        return copy ? EntryOutcome::Copied : EntryOutcome::Saved;
    }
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
