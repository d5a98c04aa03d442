#pragma once

#include <string>

#include "app/output_line.h"
#include "pipeline/image_file_bleed.h"

namespace pngbleed {

struct BatchEntry {
    std::string name;        // as printed: the bare name, or the path below the folder walked
    std::string sourcePath;
    std::string savePath;    // empty when checking; the source itself when bleeding in place
    std::string shownSavePath;  // the save path as the user wrote it, for messages
    std::string savedName;   // what the "Saving.... " line names, when not the name: the file written
};

using EntryMode = FileBleedMode;

struct EntrySettings {
    // What is done with each file: the mode, the bleed, the depths, copies,
    // colour chunks, compression and the threads of one image. By default
    // the interactive tool's: saved, one ring, 8 bits, encoded by libpng.
    FileBleedSettings file;
    // The command line prints "Error saving image..." for an output that
    // cannot be created; the interactive tool prints nothing more.
    bool announceSaveFailures = false;
    // Saving: an entry whose save path is its source path is bled in place
    // instead, so nothing is copied or encoded onto itself unchanged.
    bool inPlaceOntoSource = false;
};

using EntryOutcome = FileBleedOutcome;

// Loads the entry, bleeds it (or passes an image without alpha through) and
// saves, replaces or checks it as settings say, reporting to sink.
// Everything held for the entry is released before it returns. A stream
// write failure while saving leaves as TEntrySaveFailure.
EntryOutcome ProcessEntry(const BatchEntry& entry, const EntrySettings& settings, const LineSink& sink);

}  // namespace pngbleed
