/*
 * Takes one entry from its announcement to its outcome. The file bleed is handed the reporter for
 * its loading and saving stages; what only its result can tell is reported here afterwards.
 */
#include "app/entry_pipeline.h"

#include "app/entry_reporter.h"
#include "app/entry_save_failure.h"

namespace pngbleed {

namespace {

// Compares the two paths as plain text, so two spellings of one file do not count as the same.
FileBleedSettings FileSettingsOf(const BatchEntry& entry, const EntrySettings& settings) {
    FileBleedSettings file = settings.file;
    // A save onto its own source is a replacement in place.
    if (file.mode == EntryMode::Save && settings.inPlaceOntoSource && entry.savePath == entry.sourcePath)
        file.mode = EntryMode::InPlace;
    return file;
}

}  // namespace

EntryOutcome ProcessEntry(const BatchEntry& entry, const EntrySettings& settings, const LineSink& sink) {
    sink({LineKind::Started, entry.name});
    // The unadjusted mode serves here: the reporter only tells Check from the rest, so a switch
    // from Save to InPlace makes no difference to it.
    EntryReporter report(entry, settings.file.mode, sink);
    FileBleedResult result;
    try {
        result = BleedImageFile(entry.sourcePath, entry.savePath, FileSettingsOf(entry, settings), report);
    } catch (const TStreamWriteException& writeFailure) {
        // Only stream write failures are renamed; other exceptions pass through as they are.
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
