#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "pipeline/image_file_bleed.h"

namespace pngbleed {

// What one entry reports, in the order it happens. Each mode decides where
// each kind goes: progress lines are the tool's own output, problem lines
// say why an entry failed ("NAME: REASON"), and the start names the entry
// before any work on it.
enum class LineKind { Started, Progress, Problem };
struct OutputLine {
    LineKind kind;
    std::string text;
};
using LineSink = std::function<void(const OutputLine&)>;

struct BatchEntry {
    std::string name;        // as printed: the bare name, or the path below the folder walked
    std::string sourcePath;
    std::string savePath;    // empty when checking; the source itself when bleeding in place
    std::string shownSavePath;  // the save path as the user wrote it, for messages
    std::string savedName;   // what the "Saving.... " line names, when not the name: the file written
};

using EntryMode = FileBleedMode;

struct EntrySettings {
    EntryMode mode = EntryMode::Save;
    int rings = 1;
    // A pixel is hidden when its alpha is at most this, given for 8-bit
    // samples (0 to 255); 257 times as much for 16-bit samples.
    std::uint32_t alphaThreshold = 0;
    // PNG sources of 16-bit samples or of grey are bled and written at their
    // own depth (grey with a tRNS key as grey with alpha); without it every
    // image is bled and written with 8-bit samples, as the interactive tool
    // does.
    bool keepSampleDepth = false;
    // The command line prints "Error saving image..." for an output that
    // cannot be created; the interactive tool prints nothing more.
    bool announceSaveFailures = false;
    // Saving: a PNG source whose pixels the bleed leaves as they are is
    // copied byte for byte instead of being encoded again, unless libpng
    // reported damage while reading it.
    bool copyUnchangedPng = false;
    // Saving: how an image is encoded; Libpng is the interactive tool's.
    PngCompression compression = PngCompression::Libpng;
    // Threads one image's bleed and encode may use; the pixels and files
    // are the same for every count.
    int imageJobs = 1;
    // Saving: an encoded PNG keeps the colour chunks (gAMA, cHRM, sRGB, iCCP,
    // pHYs) of a PNG source.
    bool keepColourChunks = false;
    // Saving: an entry whose save path is its source path is bled in place
    // instead, so nothing is copied or encoded onto itself unchanged.
    bool inPlaceOntoSource = false;
};

using EntryOutcome = FileBleedOutcome;

// True for the entries a folder walk works on: not "." or "..", and an
// extension of "png" in any letter case.
bool IsAcceptedEntry(const std::string& name);

// Loads the entry, bleeds it (or passes an image without alpha through) and
// saves, replaces or checks it as settings say, reporting to sink.
// Everything held for the entry is released before it returns. A stream
// write failure while saving leaves as TEntrySaveFailure.
EntryOutcome ProcessEntry(const BatchEntry& entry, const EntrySettings& settings, const LineSink& sink);

}  // namespace pngbleed
