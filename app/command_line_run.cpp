#include "app/command_line_run.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "app/run_entries.h"
#include "app/command_line.h"
#include "app/command_line_output.h"
#include "app/entry_save_failure.h"
#include "app/entry_walk.h"
#include "app/ordered_jobs.h"
#include "bleed/ring_bleed.h"
#include "host/application.h"
#include "host/console.h"
#include "host/file_system.h"
#include "image/codecs/library_versions.h"
#include "image/image_limits.h"

#ifndef PNGBLEED_VERSION
#define PNGBLEED_VERSION "unknown"
#endif

namespace pngbleed {

namespace {

namespace fs = std::filesystem;

constexpr int kUsageErrorStatus = 2;
constexpr int kFatalStatus = -1;

// Ends the run: the message goes to standard error as one line.
class TCommandLineFatal : public TException {
public:
    using TException::TException;
};

[[noreturn]] void Fatal(const std::string& message) { throw TCommandLineFatal(message); }

// What a path on the command line names.
enum class PathKind { File, Folder };

PathKind KindOf(const std::string& shown, const std::string& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error) Fatal(shown + ": " + error.message());
    return fs::is_directory(status) ? PathKind::Folder : PathKind::File;
}

std::string BaseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string JoinShown(const std::string& folder, const std::string& name) {
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Entries of SOURCE SAVE, or of FILE OUTPUT.
void CollectSourceAndSave(const CommandLineOptions& options, const LineSink& sink, EntryWalk& walk) {
    const std::string& shownSource = options.paths[0];
    const std::string& shownSave = options.paths[1];
    const std::string source = MakeAbsolute(shownSource, LaunchFolder());
    const std::string save = MakeAbsolute(shownSave, LaunchFolder());
    if (KindOf(shownSource, source) == PathKind::File) {
        // A file named explicitly is bled whatever its extension.
        const bool intoFolder = IsFolder(save);
        const std::string name = BaseName(source);
        // A build rule names an output whose folder may not exist yet.
        std::error_code ignored;
        if (!intoFolder) fs::create_directories(fs::path(save).parent_path(), ignored);
        walk.entries.push_back({shownSource, source, intoFolder ? save + "/" + name : save,
                                intoFolder ? JoinShown(shownSave, name) : shownSave});
        return;
    }
    std::error_code error;
    fs::create_directories(save, error);
    if (!IsFolder(save)) Fatal("cannot create " + shownSave + ": " + (error ? error.message() : "Not a directory"));
    WalkEntries(WalkFolders{source, save, shownSave, ""}, WalkOptions{options.recursive, true}, sink, walk);
}

// Entries of --check PATH... and --in-place PATH...: a folder's entries are
// named below it when it is the only path, and below the path as written
// otherwise.
void CollectPaths(const CommandLineOptions& options, const LineSink& sink, CommandLineOutput& output, EntryWalk& walk) {
    for (const std::string& shown : options.paths) {
        const std::string path = MakeAbsolute(shown, LaunchFolder());
        const std::string save = options.inPlace ? path : std::string();
        const std::string shownSave = options.inPlace ? shown : std::string();
        if (KindOf(shown, path) == PathKind::File) {
            walk.entries.push_back({shown, path, save, shownSave});
            continue;
        }
        const std::size_t before = walk.entries.size();
        const std::string prefix = options.paths.size() == 1 ? "" : JoinShown(shown, "");
        WalkEntries(WalkFolders{path, save, shownSave, prefix}, WalkOptions{options.recursive, false}, sink, walk);
        if (walk.entries.size() == before) output.Warn(shown + ": no PNG entries");
    }
}

std::string Seconds(std::chrono::steady_clock::duration elapsed) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", std::chrono::duration<double>(elapsed).count());
    return text;
}

std::string SummaryOf(const CommandLineOptions& options, const BatchCounts& counts, std::chrono::steady_clock::duration elapsed) {
    const auto count = [](std::size_t n) { return std::to_string(n); };
    if (options.check) {
        std::string text = count(counts.Checked()) + " checked, " + count(counts.notBled) + " not bled";
        if (counts.Failed() != 0) text += ", " + count(counts.Failed()) + " failed";
        return text + " (rings " + (options.rings == kAllRings ? std::string("all") : count(options.rings)) + ")";
    }
    std::string text = count(counts.saved) + " saved, ";
    if (counts.copied != 0) text = count(counts.saved) + " saved (" + count(counts.copied) + " unchanged, copied), ";
    if (options.inPlace) text += count(counts.unchanged) + " unchanged, ";
    return text + count(counts.Failed()) + " failed in " + Seconds(elapsed);
}

int Run(const CommandLineOptions& options) {
    const auto started = std::chrono::steady_clock::now();
    if (options.maxPixels != 0) SetMaxPixels(options.maxPixels);
    CommandLineOutput output(options.quiet);
    const LineSink deliver = [&output](const OutputLine& line) { output.Deliver(line); };

    EntryWalk walk;
    if (options.check || options.inPlace)
        CollectPaths(options, deliver, output, walk);
    else
        CollectSourceAndSave(options, deliver, walk);

    EntrySettings settings;
    settings.mode = options.check ? EntryMode::Check : options.inPlace ? EntryMode::InPlace : EntryMode::Save;
    settings.rings = options.rings;
    settings.announceSaveFailures = true;
    settings.copyUnchangedPng = !options.reencode;
    settings.keepColourChunks = !options.strip;
    output.SetTotal(walk.entries.size());
    const int jobs = options.jobs == 0 ? ProcessorCount() : options.jobs;
    settings.compression = PngCompression::Default;
    settings.encodeJobs = jobs;
    BatchCounts counts;
    try {
        counts = RunEntries(walk.entries, settings, jobs, deliver);
    } catch (const TEntrySaveFailure& failure) {
        Fatal("cannot save " + failure.path + ": " + (failure.reason.empty() ? failure.ToString() : failure.reason));
    }
    if (!options.check) {
        output.Progress("");
        output.Progress("Finished...");
    }
    output.Summary(SummaryOf(options, counts, std::chrono::steady_clock::now() - started));
    const bool allGood = walk.complete && counts.Failed() == 0 && counts.notBled == 0;
    return allGood ? 0 : 1;
}

// The program's version, then one line a codec library: a build cache can key on it.
std::string VersionText() {
    std::string text = std::string("pngbleed ") + PNGBLEED_VERSION + "\n";
    for (const LibraryVersion& library : CodecLibraryVersions()) {
        text += library.name + " " + library.version;
        if (!library.note.empty()) text += " (" + library.note + ")";
        text += "\n";
    }
    return text;
}

void WriteError(const std::string& text) { WriteToDescriptor(2, "pngbleed: " + text + kNativeLineEnd); }

}  // namespace

int RunCommandLine(const std::vector<std::string>& arguments) {
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    switch (parsed.action) {
    case ParsedCommandLine::Action::Help:
        WriteToDescriptor(1, UsageText());
        return 0;
    case ParsedCommandLine::Action::Version:
        WriteToDescriptor(1, VersionText());
        return 0;
    case ParsedCommandLine::Action::UsageError:
        WriteError(parsed.error);
        WriteToDescriptor(2, std::string("Try 'pngbleed --help' for more information.") + kNativeLineEnd);
        return kUsageErrorStatus;
    case ParsedCommandLine::Action::Run:
        break;
    }
    try {
        return Run(parsed.options);
    } catch (const TException& fatal) {
        // The command line's own fatal errors and the runtime errors of the walk.
        WriteError(fatal.ToString());
    }
    return kFatalStatus;
}

}  // namespace pngbleed
