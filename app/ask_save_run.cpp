#include "app/ask_save_run.h"

#include <functional>
#include <map>
#include <vector>

#include "app/command_line_output.h"
#include "app/entry_walk.h"
#include "app/folder_question.h"
#include "app/run_entries.h"
#include "host/application.h"
#include "host/console.h"
#include "host/fatal_error.h"
#include "host/file_system.h"
#include "host/path_text.h"

namespace pngbleed {

namespace {

constexpr int kCancelStatus = -1;

using ProblemSink = std::function<void(const std::string&)>;

struct DroppedItem {
    std::string shown;  // as the system passed it
    std::string path;   // absolute
    bool folder = false;
};

// The items that exist; each other one is a problem.
std::vector<DroppedItem> FindItems(const std::vector<std::string>& paths, const ProblemSink& problem) {
    std::vector<DroppedItem> items;
    for (const std::string& shown : paths) {
        const std::string path = MakeAbsolute(shown, LaunchFolder());
        if (const std::string reason = PathProblem(path); !reason.empty()) {
            problem(shown + ": " + reason);
            continue;
        }
        items.push_back({shown, path, IsFolder(path)});
    }
    return items;
}

// A file goes into chosen under its own name, made a .png name; in its own
// folder, under an unchanged name, it is its own output.
BatchEntry FileEntry(const DroppedItem& item, const std::string& chosen) {
    const std::string name = PathBaseName(item.path);
    const std::string output = WithPngExtension(name);
    const bool ownFile = output == name && SameFolder(chosen, ParentPath(item.path));
    const std::string save = ownFile ? item.path : AppendPath(chosen, output);
    return {name, item.path, save, save, output};
}

// A folder's PNG entries go into a folder of its name in chosen (made when
// missing), or, for the source folder that was asked for, straight into
// chosen. In its own folder, the folder is its own output.
void AddFolderEntries(const DroppedItem& item, const std::string& chosen, bool asked, const CommandLineOptions& options,
                      const LineSink& deliver, const ProblemSink& problem, EntryWalk& walk) {
    const std::string name = asked ? std::string() : PathBaseName(item.path);
    if (!asked && name.empty()) {
        problem(item.shown + ": a root folder has no name to save its images under");
        return;
    }
    const bool own = asked ? SameFolder(chosen, item.path) : SameFolder(chosen, ParentPath(item.path));
    const std::string save = own ? item.path : asked ? chosen : AppendPath(chosen, name);
    if (const std::string reason = MakeFolders(save); !reason.empty()) {
        problem("cannot create " + save + ": " + reason);
        return;
    }
    const std::size_t before = walk.entries.size();
    const std::size_t notReadBefore = walk.foldersNotRead;
    const std::string prefix = asked ? std::string() : FolderPrefix(name);
    WalkEntries(WalkFolders{item.path, save, save, prefix, item.shown}, WalkOptions{options.recursive, true, false},
                deliver, walk);
    if (walk.entries.size() == before && walk.foldersNotRead == notReadBefore)
        WriteProblemLine(item.shown + ": no PNG entries");
}

// Two entries that would write one file: the later one is left out with a
// problem naming both sources, so it never overwrites the first. Entries
// bled in place claim their file first: no dropped file is ever written
// over by another item.
void LeaveOutClashes(std::vector<BatchEntry>& entries, const ProblemSink& problem) {
    std::map<std::string, std::string> writers;  // the save path's key, the source that writes it
    std::vector<bool> kept(entries.size(), false);
    for (const bool inPlace : {true, false}) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const BatchEntry& entry = entries[i];
            if ((entry.savePath == entry.sourcePath) != inPlace) continue;
            const auto [writer, fresh] = writers.emplace(PathNameKey(entry.savePath), entry.sourcePath);
            if (fresh)
                kept[i] = true;
            else
                problem(entry.sourcePath + ": not saved: " + writer->second + " is saved as " + entry.savePath +
                        " already");
        }
    }
    std::vector<BatchEntry> left;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (kept[i]) left.push_back(std::move(entries[i]));
    entries = std::move(left);
}

}  // namespace

int RunAskSave(const CommandLineOptions& options, EntrySettings settings, int jobs) {
    bool anyProblem = false;
    const ProblemSink problem = [&anyProblem](const std::string& text) {
        WriteProblemLine(text);
        anyProblem = true;
    };
    const bool asked = options.paths.empty();
    std::vector<DroppedItem> items;
    std::string chosen;
    try {
        const std::vector<std::string> paths =
            asked ? std::vector<std::string>{AskForFolder(kSourceFolderQuestion, LaunchFolder())} : options.paths;
        items = FindItems(paths, problem);
        if (items.empty()) return 1;
        chosen = AskForFolder(kSaveFolderQuestion, asked ? items[0].path : ParentPath(items[0].path));
    } catch (const TRuntimeException& cancel) {
        // The interactive tool's cancel, after its notification: the text alone.
        WriteToDescriptor(2, cancel.error);
        return kCancelStatus;
    }

    // The interactive tool's lines; the reasons as the command line gives them.
    const LineSink deliver = [&options](const OutputLine& line) {
        if (line.kind == LineKind::Progress && !options.quiet) PrintLine(line.text);
        if (line.kind == LineKind::Problem) WriteProblemLine(line.text);
    };
    EntryWalk walk;
    for (const DroppedItem& item : items) {
        if (item.folder)
            AddFolderEntries(item, chosen, asked, options, deliver, problem, walk);
        else
            walk.entries.push_back(FileEntry(item, chosen));
    }
    LeaveOutClashes(walk.entries, problem);

    settings.file.mode = EntryMode::Save;
    settings.inPlaceOntoSource = true;
    settings.announceSaveFailures = false;
    const BatchCounts counts = RunEntries(walk.entries, settings, jobs, deliver);
    if (!options.quiet) {
        PrintLine("");
        PrintLine("Finished...");
    }
    return anyProblem || !walk.Complete() || counts.Failed() != 0 ? 1 : 0;
}

}  // namespace pngbleed
