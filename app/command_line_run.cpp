#include "app/command_line_run.h"

#include <chrono>
#include <cstdio>
#include <new>
#include <vector>

#include "app/ask_save_run.h"
#include "app/command_line_output.h"
#include "app/run_entries.h"
#include "app/entry_save_failure.h"
#include "app/entry_walk.h"
#include "bleed/ring_bleed.h"
#include "host/application.h"
#include "host/console.h"
#include "host/file_system.h"
#include "host/key_wait.h"
#include "host/launch_context.h"
#include "host/path_text.h"
#include "image/codecs/library_versions.h"
#include "image/helper_threads.h"
#include "image/image_limits.h"

#ifndef PNGBLEED_VERSION
#define PNGBLEED_VERSION "unknown"
#endif

namespace pngbleed {

namespace {

constexpr int kUsageErrorStatus = 2;
constexpr int kFatalStatus = -1;

// Ends the run: the message goes to standard error as one line.
class TCommandLineFatal : public TException {
public:
    using TException::TException;
};

[[noreturn]] void Fatal(const std::string& message) { throw TCommandLineFatal(message); }

// What the paths on the command line gave: the entries, and how many of
// the paths named nothing.
struct CollectedEntries {
    EntryWalk walk;
    std::size_t pathsNotFound = 0;
    // FILE OUTPUT whose OUTPUT is this process's standard output: the image
    // goes there, so the progress lines do not.
    bool outputIsStandardOutput = false;
};

// What a path on the command line names. One that does not exist is a
// problem, as an entry that does not load is: the other paths are still
// worked on.
enum class PathKind { Missing, File, Folder };

PathKind KindOf(const std::string& shown, const std::string& path, const LineSink& sink, CollectedEntries& collected) {
    if (const std::string problem = PathProblem(path); !problem.empty()) {
        sink({LineKind::Problem, shown + ": " + problem});
        ++collected.pathsNotFound;
        return PathKind::Missing;
    }
    return IsFolder(path) ? PathKind::Folder : PathKind::File;
}

// Entries of SOURCE SAVE, or of FILE OUTPUT.
void CollectSourceAndSave(const CommandLineOptions& options, const LineSink& sink, CollectedEntries& collected) {
    const std::string& shownSource = options.paths[0];
    const std::string& shownSave = options.paths[1];
    const std::string source = MakeAbsolute(shownSource, LaunchFolder());
    const std::string save = MakeAbsolute(shownSave, LaunchFolder());
    EntryWalk& walk = collected.walk;
    const PathKind kind = KindOf(shownSource, source, sink, collected);
    if (kind == PathKind::Missing) return;
    // SAVE, and an OUTPUT that ends in a separator, are folders, made when missing.
    const bool namesFolder = !shownSave.empty() && IsPathSeparator(shownSave.back());
    if (kind == PathKind::Folder || namesFolder) {
        if (const std::string problem = MakeFolders(save); !problem.empty())
            Fatal("cannot create " + shownSave + ": " + problem);
    }
    if (kind == PathKind::File) {
        // A file named explicitly is bled whatever its extension.
        const bool intoFolder = namesFolder || IsFolder(save);
        const std::string name = PathBaseName(source);
        // A build rule names an output whose folder may not exist yet; when
        // it cannot be made, the save says why.
        if (!intoFolder) {
            MakeFolders(ParentPath(save));
            collected.outputIsStandardOutput = IsStandardOutput(save);
        }
        const std::string shownOutput = intoFolder ? AppendPath(shownSave, name) : shownSave;
        walk.entries.push_back(
            {shownSource, source, intoFolder ? AppendPath(save, name) : save, shownOutput, shownOutput});
        return;
    }
    WalkEntries(WalkFolders{source, save, shownSave, "", shownSource}, WalkOptions{options.recursive, true, false},
                sink, walk);
}

// Entries of --check PATH... and --in-place PATH...: a folder's entries are
// named below it when it is the only path, and below the path as written
// otherwise.
void CollectPaths(const CommandLineOptions& options, const LineSink& sink, CommandLineOutput& output,
                  CollectedEntries& collected) {
    EntryWalk& walk = collected.walk;
    for (const std::string& shown : options.paths) {
        const std::string path = MakeAbsolute(shown, LaunchFolder());
        const std::string save = options.inPlace ? path : std::string();
        const std::string shownSave = options.inPlace ? shown : std::string();
        const PathKind kind = KindOf(shown, path, sink, collected);
        if (kind == PathKind::Missing) continue;
        if (kind == PathKind::File) {
            walk.entries.push_back({shown, path, save, shownSave, ""});
            continue;
        }
        const std::size_t before = walk.entries.size();
        const std::size_t notReadBefore = walk.foldersNotRead;
        const std::string prefix = options.paths.size() == 1 ? "" : FolderPrefix(shown);
        WalkEntries(WalkFolders{path, save, shownSave, prefix, shown}, WalkOptions{options.recursive, false, false},
                    sink, walk);
        if (walk.entries.size() == before && walk.foldersNotRead == notReadBefore)
            output.Warn(shown + ": no PNG entries");
    }
}

std::string Seconds(std::chrono::steady_clock::duration elapsed) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", std::chrono::duration<double>(elapsed).count());
    return text;
}

// ", 1 folder not read", ", 2 paths not found": what kept entries from
// the run, so that the summary accounts for an exit status of 1.
std::string NotReachedText(const CollectedEntries& collected) {
    const auto part = [](std::size_t n, const char* one, const char* many, const char* what) {
        return n == 0 ? std::string() : ", " + std::to_string(n) + " " + (n == 1 ? one : many) + " " + what;
    };
    return part(collected.walk.foldersNotRead, "folder", "folders", "not read") +
           part(collected.pathsNotFound, "path", "paths", "not found");
}

std::string SummaryOf(const CommandLineOptions& options, const BatchCounts& counts, const CollectedEntries& collected,
                      std::chrono::steady_clock::duration elapsed) {
    const auto count = [](std::size_t n) { return std::to_string(n); };
    if (options.check) {
        std::string text = count(counts.Checked()) + " checked, " + count(counts.notBled) + " not bled";
        if (counts.Failed() != 0) text += ", " + count(counts.Failed()) + " failed";
        text += NotReachedText(collected);
        text += " (rings " + (options.rings == kAllRings ? std::string("all") : count(options.rings));
        if (options.alphaThreshold != 0) text += ", alpha threshold " + std::to_string(options.alphaThreshold);
        return text + ")";
    }
    std::string text = count(counts.saved) + " saved, ";
    if (counts.copied != 0) text = count(counts.saved) + " saved (" + count(counts.copied) + " unchanged, copied), ";
    if (options.inPlace) text += count(counts.unchanged) + " unchanged, ";
    return text + count(counts.Failed()) + " failed" + NotReachedText(collected) + " in " + Seconds(elapsed);
}

EntrySettings SettingsFor(const CommandLineOptions& options, int jobs) {
    EntrySettings settings;
    const BleedSettings bleed{options.rings, static_cast<std::uint32_t>(options.alphaThreshold)};
    settings.file = CommandLineFileSettings(bleed, options.maxPixels != 0 ? options.maxPixels : kDefaultMaxPixels);
    FileBleedSettings& file = settings.file;
    file.mode = options.check ? EntryMode::Check : options.inPlace ? EntryMode::InPlace : EntryMode::Save;
    file.copyUnchangedPng = !options.reencode;
    file.keepColourChunks = !options.strip;
    file.compression = options.compression;
    file.imageJobs = jobs;
    settings.announceSaveFailures = true;
    return settings;
}

[[noreturn]] void SaveFailureIsFatal(const TEntrySaveFailure& failure) {
    Fatal("cannot save " + failure.path + ": " + (failure.reason.empty() ? failure.ToString() : failure.reason));
}

int Run(const CommandLineOptions& options) {
    const auto started = std::chrono::steady_clock::now();
    const int jobs = options.jobs == 0 ? ProcessorCount() : options.jobs;
    if (options.askSave) {
        try {
            return RunAskSave(options, SettingsFor(options, jobs), jobs);
        } catch (const TEntrySaveFailure& failure) {
            SaveFailureIsFatal(failure);
        }
    }
    CommandLineOutput output(options.quiet);
    const LineSink deliver = [&output](const OutputLine& line) { output.Deliver(line); };

    CollectedEntries collected;
    if (options.check || options.inPlace)
        CollectPaths(options, deliver, output, collected);
    else
        CollectSourceAndSave(options, deliver, collected);
    const EntryWalk& walk = collected.walk;

    output.SetTotal(walk.entries.size());
    if (collected.outputIsStandardOutput) output.LeaveStandardOutputToImages();
    BatchCounts counts;
    try {
        counts = RunEntries(walk.entries, SettingsFor(options, jobs), jobs, deliver);
    } catch (const TEntrySaveFailure& failure) {
        SaveFailureIsFatal(failure);
    }
    if (!options.check) {
        output.Progress("");
        output.Progress("Finished...");
    }
    output.Summary(SummaryOf(options, counts, collected, std::chrono::steady_clock::now() - started));
    const bool allGood =
        walk.Complete() && collected.pathsNotFound == 0 && counts.Failed() == 0 && counts.notBled == 0;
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

int RunParsed(const ParsedCommandLine& parsed) {
    switch (parsed.action) {
    case ParsedCommandLine::Action::Help:
        WriteToDescriptor(1, UsageText());
        return 0;
    case ParsedCommandLine::Action::Version:
        WriteToDescriptor(1, VersionText());
        return 0;
    case ParsedCommandLine::Action::UsageError:
        WriteProblemLine(parsed.error);
        WriteToDescriptor(2, std::string("Try 'pngbleed --help' for more information.") + kNativeLineEnd);
        return kUsageErrorStatus;
    case ParsedCommandLine::Action::Run:
        break;
    }
    try {
        return Run(parsed.options);
    } catch (const TException& fatal) {
        // The command line's own fatal errors and the runtime errors of the walk.
        WriteProblemLine(fatal.ToString());
    } catch (const std::bad_alloc&) {
        // Here, and not at the top, so that a window kept open shows it.
        WriteProblemLine("Out of memory");
    }
    return kFatalStatus;
}

}  // namespace

bool WantsPause(const CommandLineOptions& options, const TLaunchContext& context) {
    if (context.UnderCi() || !context.InputIsConsole()) return false;
    switch (options.pause) {
    case PauseChoice::Always: return true;
    case PauseChoice::Never: return false;
    case PauseChoice::Default: break;
    }
    return options.askSave || context.OpenedFromDesktop();
}

int RunCommandLine(const std::vector<std::string>& arguments) {
    const TLaunchContext& context = LaunchContext();
    const ParsedCommandLine parsed = ParseCommandLine(arguments, context.OpenedFromDesktop());
    const int status = RunParsed(parsed);
    if (WantsPause(parsed.options, context)) {
        // On a line of its own, also after a fatal text that ends without one.
        WriteToDescriptor(2, std::string(kNativeLineEnd) + "Press any key to close this window...");
        WaitForKeyPress();
        WriteToDescriptor(2, kNativeLineEnd);
    }
    return status;
}

}  // namespace pngbleed
