/*
 * Carries out a run from its arguments: it answers help, version and usage errors directly, and
 * otherwise collects the entries of a source folder and checks or saves each one through
 * RunOrdered. Both kinds of work are a function for one entry that gives true on success and hands
 * its lines to the print function it was given instead of writing them itself. The results are
 * joined into the exit status.
 */
#include "app/command_line_batch.h"

#include <vector>

#include "app/colour_bleed.h"
#include "app/command_line.h"
#include "app/entry_walk.h"
#include "app/ordered_jobs.h"
#include "app/ring_bleed.h"
#include "host/application.h"
#include "host/console.h"
#include "host/file_system.h"
#include "image/pixel_rows.h"
#include "image/pixmap_loader.h"

#ifndef PNGBLEED_VERSION
#define PNGBLEED_VERSION "unknown"
#endif

namespace pngbleed {

namespace {

constexpr int kUsageErrorStatus = 2;
// Where the system keeps only the low 8 bits of a status, -1 shows as 255, the number the usage
// text gives.
constexpr int kFatalStatus = -1;

void WriteError(const std::string& text) { WriteToDescriptor(2, text); }

// Both pixmaps must have the same size: the buffers and the loop use the first one's width and
// height. Stops at the first row that differs.
bool SamePixels(const TPixmap& first, const TPixmap& second) {
    std::vector<ArgbPixel> a(static_cast<std::size_t>(first.width)), b(a.size());
    for (std::int32_t y = 0; y < first.height; ++y) {
        ReadPixelRow(first, y, a.data());
        ReadPixelRow(second, y, b.data());
        if (a != b) return false;
    }
    return true;
}

// True when the entry loads and is bled already.
bool CheckEntry(const BatchEntry& entry, int rings, const LineSink& print) {
    PixmapRef loaded = LoadPixmapFromPath(entry.sourcePath);
    if (!loaded) {
        print("Error loading image..." + entry.name);
        return false;
    }
    // An entry counts as bled when bleeding it again changes no pixel, so the answer depends on
    // rings. The bled pixmap is only compared, not written.
    PixmapRef bled = BleedPixmapWith(*loaded, RingPass(rings));
    if (SamePixels(*loaded, *bled)) return true;
    print("Not bled: " + entry.name);
    return false;
}

// Adds a line of its own only when the image loaded but was not saved; a load failure just gives
// false here.
bool SaveEntry(const BatchEntry& entry, int rings, int jobs, const LineSink& print) {
    const EntryResult result = ProcessEntry(entry.name, entry.sourcePath, entry.savePath, print, rings, jobs);
    if (result.loaded && !result.saved) print("Error saving image..." + entry.name);
    return result.loaded && result.saved;
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& arguments) {
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    switch (parsed.action) {
    case ParsedCommandLine::Action::Help:
        WriteToDescriptor(1, UsageText());
        return 0;
    case ParsedCommandLine::Action::Version:
        WriteToDescriptor(1, std::string("pngbleed ") + PNGBLEED_VERSION + "\n");
        return 0;
    case ParsedCommandLine::Action::UsageError:
        // The same text as for help, but on standard error, so standard output stays empty when
        // the arguments were wrong.
        WriteError("pngbleed: " + parsed.error + "\n" + UsageText());
        return kUsageErrorStatus;
    case ParsedCommandLine::Action::Run:
        break;
    }
    const BatchOptions& options = parsed.options;
    // Folders on the command line are taken from the folder the tool was started in.
    const std::string source = MakeAbsolute(options.source, LaunchFolder());
    const std::string save = options.check ? std::string() : MakeAbsolute(options.save, LaunchFolder());
    for (const auto& [label, folder, given] : {std::tuple{"SOURCE", source, options.source},
                                                std::tuple{"SAVE", save, options.save}}) {
        if (folder.empty() && options.check) continue;
        if (!IsFolder(folder)) {
            WriteError(std::string("pngbleed: ") + label + " is not an existing folder: " + given + "\n");
            return kFatalStatus;
        }
    }

    const EntryWalk walk = WalkEntries(source, save, options.recursive, !options.check, PrintLine);
    // The 0 of --jobs is replaced here, once; RunOrdered and SaveEntry both get the resulting
    // number.
    const int jobs = options.jobs == 0 ? ProcessorCount() : options.jobs;
    // The function refers to walk, options and jobs by reference, so the entries must not change
    // while the jobs run.
    const bool allGood = RunOrdered(
        walk.entries.size(), jobs,
        [&](std::size_t i, const LineSink& print) {
            return options.check ? CheckEntry(walk.entries[i], options.rings, print)
                                 : SaveEntry(walk.entries[i], options.rings, jobs, print);
        },
        PrintLine);
    if (!options.check) {
        PrintLine("");
        PrintLine("Finished...");
    }
    // An incomplete walk gives 1 even when every entry that was found went well.
    return allGood && walk.complete ? 0 : 1;
}

}  // namespace pngbleed
